// A device for the extension's tests: the sample device with the extension installed as the
// simulator installs it, settings written to the domain file before boot as the settings tool
// would, and the home screen booted in this process (each test case runs in a process of its
// own).
#pragma once

#include <map>
#include <string>

#include "platform/foundation/values.h"
#include "springboard/SpringBoard.h"

namespace spine {

struct DeviceOptions {
    std::string prefix;                  // install prefix of the extension: "" or "/var/jb"
    bool iconSupport = true;             // install IconSupport.dylib beside the extension
    std::map<std::string, id> settings;  // keys of the extension's domain, written before boot
};

inline DeviceOptions withSettings(std::map<std::string, id> settings) {
    DeviceOptions o;
    o.settings = std::move(settings);
    return o;
}
inline DeviceOptions withPrefix(std::string prefix) {
    DeviceOptions o;
    o.prefix = std::move(prefix);
    return o;
}
inline DeviceOptions withoutIconSupport() {
    DeviceOptions o;
    o.iconSupport = false;
    return o;
}

class Device {
public:
    explicit Device(const DeviceOptions& options = {});
    ~Device();

    const std::string& path() const { return m_path; }
    std::string domainFile() const;  // the extension's settings file on disk

    // Boots the home screen on it; fails the test on an error.
    void boot(springboard::Generation generation);

    // The domain file as another property-list reader (python3's plistlib) reads it, as JSON.
    std::string readDomainWithOtherReader() const;

private:
    std::string m_path;
};

// An exported function of the loaded extension.
template <class F>
F* exported(const char* name);
void* exportedSymbol(const char* name);
template <class F>
F* exported(const char* name) {
    return reinterpret_cast<F*>(exportedSymbol(name));
}

}  // namespace spine
