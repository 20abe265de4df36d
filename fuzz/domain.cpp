// The extension's settings domain at start-up: any file in its place is loaded, the stacks list
// cleaned and written back, and every setting read, without a stop; a readable domain stays
// readable and holds what the extension holds.
#include <fcntl.h>
#include <unistd.h>

#include "core/Settings.h"
#include "fuzz/FuzzDevice.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/plist.h"

using namespace objc;

namespace cairn {
void loadState();  // the first initialiser's work (core/Startup.cpp)
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::device();
    std::string path = fuzz::put("/var/mobile/Library/Preferences/com.hollowpine.cairn.plist", data, size);
    defaults::noteFileWritten(path);
    bool readable = ns::asDictionary(ns::readPropertyList(path)) != nullptr;

    // A refused write says so on stderr: quiet here, but not a sanitizer's report after it.
    std::fflush(stderr);
    int saved = ::dup(2), null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    cairn::loadState();
    for (const char* key : {"enabled", "tapToClose", "closeOnLaunch", "collapseOnPress", "hideLabelsInDock",
                            "disableInDock", "allowNew", "aggregateBadges", "cairnFolders"})
        PreferencesBool(ns::str(key).get(), true);
    for (const char* key : {"subappAccess", "visualIndicator", "spotlightAccess", "cairnFolders"})
        PreferencesString(ns::str(key).get(), ns::str("default").get());
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(null);

    if (!readable) return 0;
    std::string error;
    id file = ns::readPropertyList(path, &error);
    auto* onDisk = ns::asDictionary(file);
    if (!onDisk) fuzz::broken("a readable domain stays readable", error);
    id held = send<id>(send<id>(objc_getClass("CairnIconController"), "sharedInstance"_sel), "cairnFolders"_sel);
    if (!ns::equal(onDisk->get("cairnFolders"), held, ns::Kinds::Same))
        fuzz::broken("the domain holds the stacks list the extension holds");
    return 0;
}
