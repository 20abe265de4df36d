#include "platform/foundation/device.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <vector>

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
    // Normalise the components so that ".." can never climb above the device's own root.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= phonePath.size()) {
        size_t j = phonePath.find('/', i);
        if (j == std::string::npos) j = phonePath.size();
        std::string part = phonePath.substr(i, j - i);
        if (part == "..") {
            if (parts.empty()) return "";
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::string out = base == "/" ? "" : base;
    for (auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

void* dlopen(const std::string& phonePath, int flags) {
    std::string path = resolve(phonePath);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return ::dlopen(path.c_str(), flags);
}

}  // namespace device
