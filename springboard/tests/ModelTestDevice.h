// Device folders for the model and boot tests, written as the phone lays them out.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/plist.h"
#include "springboard/SpringBoard.h"
#include "springboard/model/SBFolder.h"
#include "springboard/model/SBIconModel.h"

namespace springboard::modeltest {

namespace fs = std::filesystem;

// Uses EXPECT because the fatal ASSERT macros can only return from void functions; a failure is
// recorded and the caller gets an empty path.
inline std::string makeDeviceFolder() {
    std::string pattern = (fs::temp_directory_path() / "sbmodel-device-XXXXXX").string();
    // mkdtemp edits a writable, zero-terminated buffer, and copying the string's characters leaves
    // the terminator out, so it is added by hand.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    EXPECT_TRUE(made);
    return made ? std::string(made) : std::string();
}

// A failed assertion leaves only this helper: the test is marked as failed, but its caller carries
// on.
inline void writePlist(const std::string& path, const id& value) {
    fs::create_directories(fs::path(path).parent_path());
    std::string error;
    ASSERT_TRUE(ns::writePropertyList(path, value, &error)) << error;
}

// The name serves both as display name and as folder name, so two apps of one name would share an
// Info.plist, while one bundle ID under two names gives two folders.
struct App {
    std::string bundleID, name, category;
    bool hidden = false;
};

inline void installApp(const std::string& device, const App& app) {
    std::map<std::string, id> info{{"CFBundleIdentifier", ns::str(app.bundleID)},
                                   {"CFBundleDisplayName", ns::str(app.name)}};
    // The optional keys are left out altogether when unset, rather than written empty.
    if (!app.category.empty()) info["LSApplicationCategoryType"] = ns::str(app.category);
    if (app.hidden) info["SBAppTags"] = ns::strings({"hidden"});
    writePlist(device + "/Applications/" + app.name + ".app/Info.plist", ns::dictionary(info));
}

inline std::string iconStatePath(const std::string& device) {
    return device + "/var/mobile/Library/SpringBoard/IconState.plist";
}

// Each inner vector becomes one page of the folder: {{"a", "b"}, {"c"}} gives two pages, the first
// with two apps.
inline id folderEntry(const std::string& name, std::vector<std::vector<std::string>> pages) {
    std::vector<id> lists;
    for (const auto& page : pages) lists.push_back(ns::strings(page));
    return ns::dictionary(
        {{"displayName", ns::str(name)}, {"listType", ns::str("folder")}, {"iconLists", ns::array(lists)}});
}

// Bundle IDs of a list's icons; a folder icon reads as "[Name]".
inline std::vector<std::string> idsOf(const SBIconListModelRef& list) {
    // A null list reads the same as an empty one, so a comparison with expected IDs reports a
    // mismatch instead of crashing.
    std::vector<std::string> out;
    if (!list) return out;
    for (const id& icon : list->icons()) {
        if (auto app = objc::cast<SBApplicationIcon>(icon))
            out.push_back(app->bundleID());
        else if (auto folder = objc::cast<SBFolderIcon>(icon))
            out.push_back("[" + folder->folder()->displayName() + "]");
        else
            out.push_back("?");
    }
    return out;
}

// The text becomes the suffix of the test's name, where the test library accepts only letters,
// digits and underscores.
inline std::string generationName(const testing::TestParamInfo<Generation>& info) {
    return info.param == Generation::Legacy ? "Legacy" : "Modern";
}

}  // namespace springboard::modeltest
