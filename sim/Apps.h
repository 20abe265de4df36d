// `cairn-sim apps`: the installed apps of a device and where each stands, read from its files
// without booting the home screen, so that a user can find the bundle IDs a script names.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct AppEntry {
    std::string bundleID, name, category;  // category as `install` takes it ("games"), "-" for none
    std::string place;                     // "page 0", "dock", "folder Utilities on page 0", ...
};

// Every installed app in folder-name order. False with a message naming the file that cannot
// be read.
bool listApps(const std::string& device, std::vector<AppEntry>* apps, std::string* error);

// Prints them one a line, tab-separated; answers the exit status (0, or 1 for a missing device
// or an unreadable file).
int appsCommand(const std::string& device);

}  // namespace sim
