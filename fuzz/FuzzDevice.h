// What every harness shares: a device folder made once per process (removed at its end), and a
// stop that names the broken promise.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/device.h"
#include "platform/platform.h"

namespace fuzz {

inline const std::string& device() {
    static const std::string root = [] {
        platform::load();
        char templ[] = "/tmp/cairn-fuzz-XXXXXX";
        if (!::mkdtemp(templ)) std::abort();
        std::string r = templ;
        static const std::string removed = r;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removed, ec);
        });
        device::setRoot(r);
        return r;
    }();
    return root;
}

// The file at a phone path of the device, made with its folders.
inline std::string put(const std::string& phonePath, const uint8_t* data, size_t size) {
    std::string path = device() + phonePath;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

[[noreturn]] inline void broken(const std::string& promise, const std::string& detail = "") {
    std::fprintf(stderr, "broken: %s%s%s\n", promise.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

}  // namespace fuzz
