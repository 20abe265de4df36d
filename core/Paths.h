// Absolute paths of the extension, formed from the install prefix it was built with: empty for
// the classic layout, "/var/jb" for the relocated one.
#pragma once

#include <string>
#include <string_view>

#ifndef CAIRN_INSTALL_PREFIX
#define CAIRN_INSTALL_PREFIX ""
#endif

namespace cairn {

inline constexpr std::string_view kInstallPrefix = CAIRN_INSTALL_PREFIX;

inline std::string installPath(std::string_view path) { return std::string(kInstallPrefix).append(path); }

inline constexpr std::string_view kIconSupportPath = "/Library/MobileSubstrate/DynamicLibraries/IconSupport.dylib";
inline constexpr std::string_view kExtensionLibraryPath = "/Library/MobileSubstrate/DynamicLibraries/%@.dylib";
inline constexpr std::string_view kResourceBundlePath = "/Library/Application Support/Cairn.bundle";

}  // namespace cairn
