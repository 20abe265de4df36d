#include "springboard/SpringBoard.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/device.h"
#include "platform/foundation/plist.h"
#include "platform/platform.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIView.h"
#include "springboard/IconState.h"
#include "springboard/controllers/SpringBoardApplication.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/model/SBNotificationDefaults.h"
#include "springboard/views/SBIconView.h"

using namespace objc;

namespace springboard {

namespace {

constexpr const char* kSpringBoardBundle = "com.apple.springboard";

Generation runningGeneration = Generation::Modern;
BootOptions options;
bool booted = false;
std::vector<std::string> extensions;
std::function<void()> beforeModelHook;

// A filter plist names the home screen when its Filter -> Bundles array holds our bundle ID.
bool filterNamesSpringBoard(const std::string& plistPath) {
    std::string message;
    id value = ns::readPropertyList(plistPath, &message);
    auto* dict = ns::asDictionary(value);
    if (!dict) {
        std::cerr << "SpringBoard: skipping extension filter " << plistPath << ": "
                  << (value ? "not a dictionary" : message) << "\n";
        return false;
    }
    auto* filter = ns::asDictionary(dict->get("Filter"));
    auto* bundles = filter ? ns::asArray(filter->get("Bundles")) : nullptr;
    if (!bundles) return false;
    return std::any_of(bundles->begin(), bundles->end(),
                       [](const id& b) { return ns::asString(b) && ns::text(b) == kSpringBoardBundle; });
}

// The extensions under each install prefix, in name order, loaded as the phone's loader does.
void loadExtensions() {
    namespace fs = std::filesystem;
    std::set<std::string> loaded;
    for (const std::string prefix : {"", "/var/jb"}) {
        std::string phoneFolder = prefix + "/Library/MobileSubstrate/DynamicLibraries";
        std::string folder = device::resolve(phoneFolder);
        std::error_code ec;
        if (folder.empty() || !fs::is_directory(folder, ec)) continue;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().extension() == ".plist" && entry.is_regular_file(ec))
                names.push_back(entry.path().stem().string());
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (!filterNamesSpringBoard(folder + "/" + name + ".plist")) continue;
            std::string phonePath = phoneFolder + "/" + name + ".dylib";
            std::string real = fs::weakly_canonical(device::resolve(phonePath), ec).string();
            if (!loaded.insert(real).second) continue;  // one library, loaded once
            if (!dlopen(phonePath.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
                const char* why = ::dlerror();
                std::cerr << "SpringBoard: cannot load " << phonePath << ": " << (why ? why : "missing") << "\n";
                continue;
            }
            extensions.push_back(phonePath);
        }
    }
}

bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

}  // namespace

Generation generation() { return runningGeneration; }

const BootOptions& bootOptions() { return options; }
std::vector<std::string> loadedExtensions() { return extensions; }
void setBeforeModelHook(std::function<void()> hook) { beforeModelHook = std::move(hook); }

bool boot(const BootOptions& bootWith, std::string* error) {
    if (booted) return fail(error, "the home screen has already booted in this process");
    std::error_code ec;
    if (bootWith.device.empty() || !std::filesystem::is_directory(bootWith.device, ec))
        return fail(error, "cannot read " + bootWith.device + ": no such device folder");

    platform::load();
    options = bootWith;
    device::setRoot(std::filesystem::absolute(bootWith.device, ec).string());
    setMainBundleIdentifier(kSpringBoardBundle);
    configureMainScreen(CGSize{375, 667}, 2);
    setUserInterfaceLayoutDirection(bootWith.rightToLeft ? UIUserInterfaceLayoutDirectionRightToLeft
                                                         : UIUserInterfaceLayoutDirectionLeftToRight);

    // Every device file is read before anything runs, so that a bad one fails the boot with
    // nothing written.
    std::vector<SBApplicationRef> apps;
    IconState layout;
    bool layoutPresent = false;
    std::map<std::string, id> badges;
    std::string message;
    if (!readInstalledApplications(&apps, &message) || !readIconState(&layout, &layoutPresent, &message) ||
        !readBadges(&badges, &message))
        return fail(error, message);
    booted = true;
    // What writers stopped midway left behind, now that nothing is being read.
    removeUnfinishedInstalls();
    for (const char* folder : {"/var/mobile/Library/Preferences", "/var/mobile/Library/SpringBoard"})
        ns::removeLeftoverTemporaryFiles(device::resolve(folder));

    runningGeneration = bootWith.generation;
    {
        // The launch is the main run loop's first turn, as on the phone.
        runloop::TurnScope launch;
        registerModelClasses(runningGeneration);
        registerIconViewClasses(runningGeneration);
        registerControllerClasses(runningGeneration);
        springBoardApp();  // the shared application is the SpringBoard object from here on
        setApplicationIconImageProvider(views::applicationIconImage);

        loadExtensions();
        if (beforeModelHook) beforeModelHook();

        buildIconModel(apps, layout, badges);
        // Work the model's construction queued in the background (an extension's, say) has
        // finished before the views are configured, as on the phone, where it is done long before.
        runloop::waitForBackground();
        writeIconState(*iconModel()->rootFolder());

        id notificationDefaults = make(SBNotificationDefaultsClass());
        send(notificationDefaults, "_bindAndRegisterDefaults"_sel);

        buildHomeScreen();
        id application = sharedApplication();
        send(application, "applicationDidFinishLaunching:"_sel, application);
    }
    runloop::settle();
    return true;
}

}  // namespace springboard
