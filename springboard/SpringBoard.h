// Booting the modeled home-screen process from a device folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "springboard/registry.h"

namespace springboard {

enum class DockStyle { Classic, Floating };

struct BootOptions {
    std::string device;  // the device folder
    Generation generation = Generation::Modern;
    bool rightToLeft = false;
    DockStyle dock = DockStyle::Classic;
};

// Boots as the phone does: the platform and the home screen's classes are registered; the
// extension libraries whose filter plist names "com.apple.springboard" are loaded from the
// device's DynamicLibraries folder (under "" and "/var/jb") with the platform's loader; the model
// and views are built from the device; applicationDidFinishLaunching: is sent; the main queue
// settles. Once per process. False, with a message naming the file, when a device file is
// missing or unreadable; nothing is written then.
bool boot(const BootOptions& options, std::string* error);

const BootOptions& bootOptions();
std::vector<std::string> loadedExtensions();  // phone paths of the libraries loaded at boot

// For tests: runs during boot after the extensions are loaded and before the icon model is
// built, so that a replacement installed there is seen by the model's construction.
void setBeforeModelHook(std::function<void()> hook);

}  // namespace springboard
