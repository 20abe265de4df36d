#include "platform/foundation/device.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <string_view>

namespace device {

namespace {
std::string& rootFolder() {
    static std::string folder;
    return folder;
}
std::atomic<unsigned> generation{0};
}  // namespace

void setRoot(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    rootFolder() = f;
    generation.fetch_add(1, std::memory_order_acq_rel);
}

const std::string& root() { return rootFolder(); }

unsigned rootGeneration() { return generation.load(std::memory_order_acquire); }

std::string resolve(const std::string& phonePath) {
    const std::string& base = rootFolder();
    if (base.empty() || phonePath.empty()) return "";
    // Normalise the components so that ".." can never climb above the device's own root. One
    // pass: each component is appended as it comes, and ".." cuts the last one appended off again
    // (a component holds no "/", so the last "/" starts it).
    std::string out = base == "/" ? "" : base;
    out.reserve(out.size() + phonePath.size() + 1);
    size_t depth = 0;
    size_t i = 0;
    while (i <= phonePath.size()) {
        size_t j = phonePath.find('/', i);
        if (j == std::string::npos) j = phonePath.size();
        std::string_view part(phonePath.data() + i, j - i);
        if (part == "..") {
            if (depth == 0) return "";
            out.resize(out.rfind('/'));
            depth--;
        } else if (!part.empty() && part != ".") {
            out += '/';
            out += part;
            depth++;
        }
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

}  // namespace device

// The platform's loader, by its name: while a device is booted an absolute path is a phone path
// and opens the file inside the device folder (null when it is missing or would leave the
// folder); anything else goes to the system's loader unchanged.
extern "C" void* dlopen(const char* file, int mode) noexcept {
    static const auto systemLoader = reinterpret_cast<void* (*)(const char*, int)>(dlsym(RTLD_NEXT, "dlopen"));
    if (!file || file[0] != '/' || device::root().empty()) return systemLoader(file, mode);
    std::string path = device::resolve(file);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return systemLoader(path.c_str(), mode);
}
