#include "springboard/SpringBoard.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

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

using FileID = std::pair<dev_t, ino_t>;  // a file's device and inode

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

// The names of a folder's filter plists (without ".plist"): regular files, or links to them.
// False when the folder cannot be read.
bool filterPlistNames(const std::string& folder, std::vector<std::string>* names) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    constexpr std::string_view kSuffix = ".plist";
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        // ".plist" alone names no library.
        if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) continue;
        bool regular = entry->d_type == DT_REG;
        struct stat st {};
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            regular = ::stat((folder + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (regular) names->emplace_back(name.substr(0, name.size() - kSuffix.size()));
    }
    ::closedir(dir);
    return true;
}

// A file's device and inode, or nothing when it is missing.
std::optional<FileID> fileID(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileID{st.st_dev, st.st_ino};
}

// The extensions under each install prefix, in name order, loaded as the phone's loader does.
// A folder or a library reached twice (the relocated prefix linked to the classic one, say) is
// read or loaded once: each is known by its device and inode, which one stat gives whatever
// path leads to it. Names come from the folder itself and hold no "/", so a library's path stays
// inside the folder; the platform's loader refuses phone paths that would leave the device.
void loadExtensions() {
    std::set<FileID> folders, loaded;
    for (const std::string prefix : {"", "/var/jb"}) {
        std::string phoneFolder = prefix + "/Library/MobileSubstrate/DynamicLibraries";
        std::string folder = device::resolve(phoneFolder);
        std::optional<FileID> folderID = folder.empty() ? std::nullopt : fileID(folder);
        std::vector<std::string> names;
        if (!folderID || !folders.insert(*folderID).second || !filterPlistNames(folder, &names)) continue;
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (!filterNamesSpringBoard(folder + "/" + name + ".plist")) continue;
            std::string phonePath = phoneFolder + "/" + name + ".dylib";
            // A missing library has no identity: the loader reports it below.
            std::optional<FileID> library = fileID(folder + "/" + name + ".dylib");
            if (library && !loaded.insert(*library).second) continue;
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
