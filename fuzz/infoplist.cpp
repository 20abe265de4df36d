// An app's Info.plist at boot: any file gives the app or a message, and the folder of apps is
// read with the bad one passed by.
#include <iostream>

#include "fuzz/FuzzDevice.h"
#include "platform/foundation/values.h"
#include "springboard/model/SBApplication.h"
#include "springboard/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = (fuzz::device(), springboard::registerModelClasses(springboard::Generation::Modern), true);
    (void)registered;
    fuzz::put("/Applications/Fuzzed.app/Info.plist", data, size);
    std::string error;
    SBApplicationRef app = springboard::readApplicationBundle("/Applications/Fuzzed.app", &error);
    if (!app && error.find("/Applications/Fuzzed.app/Info.plist") == std::string::npos)
        fuzz::broken("an unreadable Info.plist is named", error);
    if (app &&
        (app->bundleIdentifier().empty() || !ns::isUTF8(app->bundleIdentifier()) || !ns::isUTF8(app->displayName())))
        fuzz::broken("an app has a bundle identifier and its texts are UTF-8");
    std::vector<SBApplicationRef> apps;
    std::streambuf* quiet = std::cerr.rdbuf(nullptr);  // the skipped app's message
    bool read = springboard::readInstalledApplications(&apps, &error);
    std::cerr.rdbuf(quiet);
    if (!read || apps.size() != (app ? 1u : 0u)) fuzz::broken("the folder of apps is read, the bad one skipped");
    return 0;
}
