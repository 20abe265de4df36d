/*
 * Prepares one throwaway device folder for a test and boots the home screen on it. The constructor
 * puts everything on disk that the boot has to find: the sample device, the optional IconSupport
 * library and the settings file. The boot then points springboard at that folder, and the
 * destructor deletes it, so a Device has to outlive whatever still reads its files.
 */
#include "tests/spine/Device.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "platform/foundation/plist.h"
#include "sim/SampleDevice.h"

namespace fs = std::filesystem;

namespace spine {

Device::Device(const DeviceOptions& options) {
    std::string templ = (fs::temp_directory_path() / "cairn-spine-XXXXXX").string();
    m_path = mkdtemp(templ.data());
    sim::ExtensionSources sources = sim::builtExtension();
    if (options.prefix == "/var/jb") sources.library = CAIRN_RELOCATED_EXTENSION_PATH;
    sources.prefix = options.prefix;
    std::string error;
    // mkdtemp served to claim a unique name; the folder goes away again so that writeSampleDevice
    // starts from a path that does not exist.
    fs::remove(m_path);
    if (!sim::writeSampleDevice(m_path, sources, &error)) ADD_FAILURE() << error;
    if (options.iconSupport) {
        // The prefix loses its leading slash because joining an absolute path would discard
        // m_path; "/var/jb" becomes var/jb below the device folder.
        fs::path libraries = fs::path(m_path) / (options.prefix.empty() ? "" : options.prefix.substr(1)) /
                             "Library/MobileSubstrate/DynamicLibraries";
        fs::copy_file(CAIRN_ICONSUPPORT_PATH, libraries / "IconSupport.dylib", fs::copy_options::overwrite_existing);
    }
    fs::create_directories(fs::path(domainFile()).parent_path());
    if (!options.settings.empty() && !ns::writePropertyList(domainFile(), ns::dictionary(options.settings), &error))
        ADD_FAILURE() << error;
}

Device::~Device() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string Device::domainFile() const { return m_path + "/var/mobile/Library/Preferences/com.hollowpine.cairn.plist"; }

void Device::boot(springboard::Generation generation) {
    springboard::BootOptions options;
    options.device = m_path;
    options.generation = generation;
    std::string error;
    ASSERT_TRUE(springboard::boot(options, &error)) << error;
}

std::string Device::readDomainWithOtherReader() const {
    // Sorted keys and trimmed newlines give tests one stable line to compare whole.
    std::string command =
        "python3 -c 'import plistlib,json,sys; print(json.dumps(plistlib.load(open(sys.argv[1],\"rb\")), "
        "sort_keys=True))' '" +
        domainFile() + "'";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

void* exportedSymbol(const char* name) {
    void* symbol = dlsym(RTLD_DEFAULT, name);
    EXPECT_NE(symbol, nullptr) << name << " is not exported by a loaded library";
    return symbol;
}

}  // namespace spine
