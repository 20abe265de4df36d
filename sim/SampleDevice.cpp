/*
 * Builds a device folder on disk from fixed tables: an Info.plist for each app, the icon layout,
 * the badges, and the extension with its images under the install prefix. The layout and the
 * badges refer to apps by the bundle IDs in sampleApps(). Both forms of writeSampleDevice take the
 * same path: writeDevice fills a staging folder beside the target, and a single rename puts it in
 * place. The first step that fails sets the message and ends the work, and the staging folder is
 * then deleted.
 */
#include "sim/SampleDevice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/foundation/plist.h"

namespace fs = std::filesystem;

namespace sim {

namespace {

std::string category(const char* name) { return std::string("public.app-category.") + name; }

// The layout, by bundle ID. A folder entry is written as "folder:<name>".
const std::vector<std::string> kDock = {"com.apple.mobilephone", "com.apple.mobilesafari", "com.apple.MobileSMS",
                                        "com.apple.Music"};
// Each inner list becomes one element of iconLists. Between the dock, these pages and the folder,
// every app of sampleApps() has one place, except the hidden com.example.helper, which is left
// out.
const std::vector<std::vector<std::string>> kPages = {
    {"com.apple.mobilecal", "com.apple.mobileslideshow", "com.apple.camera", "com.apple.mobilemail",
     "com.apple.mobilenotes", "com.apple.reminders", "com.apple.Maps", "com.apple.weather", "com.apple.news",
     "com.apple.podcasts", "com.apple.AppStore", "com.apple.Preferences", "com.apple.DocumentsApp",
     "com.apple.facetime", "folder:Utilities", "com.apple.Health", "com.example.pages", "com.example.garageband"},
    {"com.example.chess", "com.example.tilepuzzle", "com.example.runner", "com.example.recipes", "com.example.clips",
     "com.example.books", "com.example.translate"},
};
// The contents of any folder entry: iconStateList does not choose by the folder's name, so a
// second folder in kPages would hold these same four apps.
const std::vector<std::string> kUtilities = {"com.apple.calculator", "com.apple.compass", "com.apple.VoiceMemos",
                                             "com.apple.measure"};

// The values are of two types, integers and a string, so a reader of the written plist has to
// accept both.
id badges() {
    return ns::dictionary({
        {"com.apple.MobileSMS", ns::integer(3)},
        {"com.apple.mobilemail", ns::integer(12)},
        {"com.apple.Preferences", ns::integer(1)},
        {"com.example.chess", ns::str("!")},
    });
}

// Returns false so that a failing step can set its message and return in one statement. A null
// error is allowed and drops the message.
bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// Makes the parent folders first, so a caller can name a path deep in the device without preparing
// it. Folders that are already there are no error.
bool writePlist(const std::string& path, const id& value, std::string* error) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) return fail(error, fs::path(path).parent_path().string() + ": " + ec.message());
    return ns::writePropertyList(path, value, error);
}

// Turns one list of entries into a property list array: a plain entry becomes a string, a folder
// entry a dictionary with a single inner page. For "folder:Utilities", substr(7) drops the prefix
// and leaves the display name "Utilities".
id iconStateList(const std::vector<std::string>& ids) {
    std::vector<id> items;
    for (const std::string& entry : ids) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (entry.rfind("folder:", 0) == 0) {
            items.push_back(ns::dictionary({
                {"displayName", ns::str(entry.substr(7))},
                {"listType", ns::str("folder")},
                {"iconLists", ns::array({ns::strings(kUtilities)})},
            }));
        } else {
            items.push_back(ns::str(entry));
        }
    }
    return ns::array(std::move(items));
}

// Stops at the first failure and leaves what it has written so far, so root must be a staging
// folder that the caller can throw away.
bool writeDevice(const std::string& root, const ExtensionSources& sources, std::string* error) {
    for (const SampleApp& app : sampleApps()) {
        std::map<std::string, id> info = {
            {"CFBundleIdentifier", ns::str(app.bundleID)},
            {"CFBundleDisplayName", ns::str(app.name)},
            {"CFBundleName", ns::str(app.name)},
            {"LSApplicationCategoryType", ns::str(app.category)},
        };
        if (app.hidden) info["SBAppTags"] = ns::strings({"hidden"});
        // The display name is also the folder name, so names in sampleApps() must be unique and
        // hold no slash: two apps of one name would write to the same Info.plist.
        if (!writePlist(root + "/Applications/" + app.name + ".app/Info.plist", ns::dictionary(info), error))
            return false;
    }

    std::vector<id> pages;
    for (const auto& page : kPages) pages.push_back(iconStateList(page));
    id iconState = ns::dictionary({{"buttonBar", ns::strings(kDock)}, {"iconLists", ns::array(pages)}});
    if (!writePlist(root + "/var/mobile/Library/SpringBoard/IconState.plist", iconState, error)) return false;
    if (!writePlist(root + "/var/mobile/Library/SpringBoard/Badges.plist", badges(), error)) return false;

    // The extension, as its package installs it.
    std::string base = root + sources.prefix + "/Library";
    // With the prefix "/var/jb" this is <root>/var/jb/Library/MobileSubstrate/DynamicLibraries;
    // with an empty prefix, Library lies directly under root.
    std::string libraries = base + "/MobileSubstrate/DynamicLibraries";
    std::error_code ec;
    fs::create_directories(libraries, ec);
    if (ec) return fail(error, libraries + ": " + ec.message());
    // Tested ahead of the copy so that the message can name the target to build; copy_file would
    // report only a missing file.
    if (!fs::is_regular_file(sources.library, ec))
        return fail(error, "the extension library is missing: " + sources.library + " (build the target cairn)");
    fs::copy_file(sources.library, libraries + "/Cairn.dylib", ec);
    if (ec) return fail(error, libraries + "/Cairn.dylib: " + ec.message());
    // MobileSubstrate pairs a library with the plist of the same base name, so Cairn.dylib and
    // Cairn.plist must be renamed together. The filter limits loading to the process with this
    // bundle ID.
    id filter = ns::dictionary({{"Filter", ns::dictionary({{"Bundles", ns::strings({"com.apple.springboard"})}})}});
    if (!writePlist(libraries + "/Cairn.plist", filter, error)) return false;

    std::string bundle = base + "/Application Support/Cairn.bundle";
    fs::create_directories(bundle, ec);
    if (ec) return fail(error, bundle + ": " + ec.message());
    // The copying loop below takes whatever PNG files it finds and would not notice that one of
    // these is missing.
    for (const char* image : {"plus", "edit_overlay", "selected_overlay"}) {
        std::string source = sources.resources + "/" + image + ".png";
        if (!fs::is_regular_file(source, ec)) return fail(error, "the image is missing: " + source);
    }
    for (const auto& entry : fs::directory_iterator(sources.resources, ec)) {
        if (entry.path().extension() != ".png") continue;
        fs::copy_file(entry.path(), bundle + "/" + entry.path().filename().string(), ec);
        if (ec) return fail(error, bundle + "/" + entry.path().filename().string() + ": " + ec.message());
    }
    // Set when the folder could not be opened: the loop then runs zero times and leaves ec as it
    // was.
    if (ec) return fail(error, sources.resources + ": " + ec.message());
    id bundleInfo = ns::dictionary({
        {"CFBundleIdentifier", ns::str("com.hollowpine.cairn.resources")},
        {"CFBundleName", ns::str("Cairn")},
    });
    return writePlist(bundle + "/Info.plist", bundleInfo, error);
}

}  // namespace

// Built at the first call and kept until the process ends, so the reference stays valid. An entry
// without a fourth value takes the default and is not hidden.
const std::vector<SampleApp>& sampleApps() {
    static const std::vector<SampleApp> apps = {
        {"com.apple.mobilephone", "Phone", category("social-networking")},
        {"com.apple.mobilesafari", "Safari", category("reference")},
        {"com.apple.MobileSMS", "Messages", category("social-networking")},
        {"com.apple.Music", "Music", category("music")},
        {"com.apple.mobilecal", "Calendar", category("productivity")},
        {"com.apple.mobileslideshow", "Photos", category("photography")},
        {"com.apple.camera", "Camera", category("photography")},
        {"com.apple.mobilemail", "Mail", category("productivity")},
        {"com.apple.mobilenotes", "Notes", category("productivity")},
        {"com.apple.reminders", "Reminders", category("productivity")},
        {"com.apple.Maps", "Maps", category("navigation")},
        {"com.apple.weather", "Weather", category("weather")},
        {"com.apple.news", "News", category("news")},
        {"com.apple.podcasts", "Podcasts", category("music")},
        {"com.apple.AppStore", "App Store", category("utilities")},
        {"com.apple.Preferences", "Settings", category("utilities")},
        {"com.apple.DocumentsApp", "Files", category("productivity")},
        {"com.apple.facetime", "FaceTime", category("social-networking")},
        {"com.apple.Health", "Health", category("healthcare-fitness")},
        {"com.example.pages", "Pages", category("productivity")},
        {"com.example.garageband", "GarageBand", category("music")},
        {"com.apple.calculator", "Calculator", category("utilities")},
        {"com.apple.compass", "Compass", category("navigation")},
        {"com.apple.VoiceMemos", "Voice Memos", category("utilities")},
        {"com.apple.measure", "Measure", category("utilities")},
        {"com.example.chess", "Chess", category("games")},
        {"com.example.tilepuzzle", "Tile Puzzle", category("games")},
        {"com.example.runner", "Runner", category("healthcare-fitness")},
        {"com.example.recipes", "Recipes", category("lifestyle")},
        {"com.example.clips", "Clips", category("photography")},
        {"com.example.books", "Books", category("books")},
        {"com.example.translate", "Translate", category("reference")},
        {"com.example.helper", "Helper", category("utilities"), true},
    };
    return apps;
}

// The values are macros fixed at compile time. If the library or the images have gone since,
// writeDevice finds that out when it looks for them.
ExtensionSources builtExtension() { return {CAIRN_EXTENSION_PATH, CAIRN_RESOURCES_DIR, CAIRN_INSTALL_PREFIX}; }

bool writeSampleDevice(const std::string& folder, std::string* error) {
    return writeSampleDevice(folder, builtExtension(), error);
}

bool writeSampleDevice(const std::string& folder, const ExtensionSources& sources, std::string* error) {
    if (folder.empty()) return fail(error, "no folder given");
    std::error_code ec;
    // Gives a bare name a parent: "device" in /work becomes /work/device, and the staging folder
    // goes into /work.
    fs::path target = fs::absolute(folder, ec);
    if (ec) return fail(error, folder + ": " + ec.message());
    // symlink_status looks at the link itself, so a link that leads nowhere counts as existing and
    // is refused as not being a folder.
    if (fs::exists(fs::symlink_status(target, ec))) {
        if (!fs::is_directory(target, ec)) return fail(error, folder + " exists and is not a folder");
        if (!fs::is_empty(target, ec)) return fail(error, folder + " is not empty; give a new or empty folder");
        if (ec) return fail(error, folder + ": " + ec.message());
    }
    fs::path parent = target.parent_path();
    fs::create_directories(parent, ec);
    if (ec) return fail(error, parent.string() + ": " + ec.message());

    // Built beside the target and moved into place in one rename.
    std::string name = ".";  // appended, not "." + ...: GCC 12 warns falsely on that at -O3
    // For /work/device the pattern is /work/.device.init-XXXXXX. As a sibling it is normally on
    // the target's file system, which rename requires.
    name += target.filename().string();
    name += ".init-XXXXXX";
    std::string pattern = (parent / name).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return fail(error, parent.string() + ": " + std::strerror(errno));
    // mkdtemp gives the folder mode 0700, and the rename carries the mode over to the device, so
    // it is widened to 0755.
    std::string staging = buffer.data();
    ::chmod(staging.c_str(), 0755);

    // A local string, so that writeDevice has somewhere to put its message even when the caller
    // passes a null error.
    std::string why;
    bool ok = writeDevice(staging, sources, &why);
    // rename may replace an empty folder, which is why an existing empty target is accepted above.
    // If something has been put into it meanwhile, the rename fails and the target stays as it is.
    if (ok && std::rename(staging.c_str(), target.c_str()) != 0) {
        why = folder + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        fs::remove_all(staging, ec);
        return fail(error, why);
    }
    return true;
}

}  // namespace sim
