// A small device folder for the home screen's tests: a few apps, a dock, a page with a folder.
#pragma once

#include <string>
#include <vector>

namespace springboard::controllertest {

struct TestApp {
    std::string bundleID;
    std::string name;
};

// The apps of the default device, all installed.
const std::vector<TestApp>& defaultApps();

// Makes a fresh device folder under the temporary folder: Applications/<Name>.app/Info.plist for
// every app, IconState.plist with the dock [Phone, Safari] and one page [Mail, Notes, folder
// "Utilities" [Maps, Clock]]; Music is left for the boot to place. Returns its path.
std::string makeTestDevice();

}  // namespace springboard::controllertest
