// Booting the home screen from a device folder: the layout read and written back, extensions
// loaded by their filters, device files that fail the boot, and insertions a replacement refuses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/foundation/device.h"
#include "platform/uikit/UIApplication.h"
#include "springboard/IconState.h"
#include "springboard/SpringBoard.h"
#include "springboard/model/SBApplication.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/model/SBNotificationDefaults.h"
#include "springboard/tests/ModelTestDevice.h"

using namespace objc;
using namespace springboard;
using namespace springboard::modeltest;

namespace {

// Apps A..F installed (F hidden), G installed but named nowhere; the layout names a missing app
// on the page and inside the folder.
std::string makeSmallDevice() {
    // The apps go in first and the layout second, so the two can disagree on purpose: the layout
    // names IDs that have no app folder, and one app has no place in the layout.
    std::string device = makeDeviceFolder();
    for (const App& app : std::vector<App>{{"com.test.a", "Alpha", "public.app-category.productivity"},
                                           {"com.test.b", "Bravo", ""},
                                           {"com.test.c", "Charlie", ""},
                                           {"com.test.d", "Delta", ""},
                                           {"com.test.e", "Echo", ""},
                                           {"com.test.f", "Foxtrot", "", true},
                                           {"com.test.g", "Golf", ""}})
        installApp(device, app);
    // The layout reads: dock [a, f], first page [b, Work [c, gone.x, d], gone.y], second page [e].
    // The hidden f sits in the dock, and the missing apps sit in the middle of the folder and at
    // the end of a page, so closing up the gaps is tested in both places.
    writePlist(iconStatePath(device),
               ns::dictionary({{"buttonBar", ns::strings({"com.test.a", "com.test.f"})},
                               {"iconLists",
                                ns::array({ns::array({ns::str("com.test.b"),
                                                      folderEntry("Work", {{"com.test.c", "com.gone.x", "com.test.d"}}),
                                                      ns::str("com.gone.y")}),
                                           ns::array({ns::str("com.test.e")})})}}));
    return device;
}

// The parameter is the generation, so each TEST_P of this suite boots once as Legacy and once as
// Modern.
class Boot : public testing::TestWithParam<Generation> {};

TEST_P(Boot, BuildsTheLayoutAndWritesItBackWithoutMissingAppsAndWithNewOnes) {
    std::string device = makeSmallDevice();
    std::string error;
    // A failed boot ends the test here, since everything below reads the model that the boot
    // builds.
    ASSERT_TRUE(boot({device, GetParam()}, &error)) << error;
    EXPECT_EQ(generation(), GetParam());

    auto model = iconModel();
    ASSERT_TRUE(model);
    SBRootFolderRef root = model->rootFolder();
    // The layout file names f in the dock as well; being hidden, it is left out and the dock keeps
    // one icon.
    EXPECT_EQ(idsOf(root->dock()), (std::vector<std::string>{"com.test.a"}));
    ASSERT_EQ(root->lists().size(), 2u);
    EXPECT_EQ(idsOf(root->lists()[0]), (std::vector<std::string>{"com.test.b", "[Work]"}));
    EXPECT_EQ(idsOf(root->lists()[1]),
              (std::vector<std::string>{"com.test.e", "com.test.g"}));  // the last page with room
    // The folder stands at index 1 of the first page, as in the file, because the missing app came
    // after it and not before.
    auto folderIcon = cast<SBFolderIcon>(root->lists()[0]->icons()[1]);
    ASSERT_TRUE(folderIcon);
    ASSERT_EQ(folderIcon->folder()->lists().size(), 1u);
    EXPECT_EQ(idsOf(folderIcon->folder()->lists()[0]), (std::vector<std::string>{"com.test.c", "com.test.d"}));

    // The hidden app is installed and has an icon, which no list shows.
    id controller = send<id>(objc_getClass("SBApplicationController"), "sharedInstance"_sel);
    EXPECT_TRUE(send<id>(controller, "applicationWithBundleIdentifier:"_sel, ns::str("com.test.f")));
    // Seven are a to g: the hidden app counts as installed, and the two missing ones named in the
    // layout do not.
    EXPECT_EQ(ns::asArray(send<id>(controller, "allApplications"_sel))->count(), 7u);
    EXPECT_TRUE(model->icon("com.test.f"));
    EXPECT_FALSE(send<bool>(root, "containsIcon:"_sel, model->icon("com.test.f")));

    // The generation's own lookup, and only that one.
    SEL lookup =
        GetParam() == Generation::Modern ? "leafIconForIdentifier:"_sel : "applicationIconForBundleIdentifier:"_sel;
    SEL other =
        GetParam() == Generation::Modern ? "applicationIconForBundleIdentifier:"_sel : "leafIconForIdentifier:"_sel;
    // The lookup must return the very icon the model holds for c, which itself lies inside a
    // folder, so the search is not limited to the pages.
    EXPECT_EQ(send<id>(model, lookup, ns::str("com.test.c")), id(model->icon("com.test.c")));
    EXPECT_FALSE(send<id>(model, lookup, ns::str("com.gone.x")));
    EXPECT_FALSE(respondsToSelector(model, other));
    // The folder's removal selector differs by generation too: the form without options belongs to
    // Legacy, the form with options to Modern.
    EXPECT_EQ(respondsToSelector(folderIcon->folder(), "removeIconAtIndexPath:"_sel), GetParam() == Generation::Legacy);
    EXPECT_EQ(respondsToSelector(folderIcon->folder(), "removeIconAtIndexPath:options:"_sel),
              GetParam() == Generation::Modern);

    // Written back in IconState order: the missing apps dropped, the unnamed one placed.
    id written = ns::readPropertyList(iconStatePath(device), &error);
    ASSERT_TRUE(written) << error;
    // Compared with the file made above, f has left the dock, gone.x has left the folder, gone.y
    // has left the first page, and g has joined e on the second.
    id expected = ns::dictionary(
        {{"buttonBar", ns::strings({"com.test.a"})},
         {"iconLists",
          ns::array({ns::array({ns::str("com.test.b"), folderEntry("Work", {{"com.test.c", "com.test.d"}})}),
                     ns::strings({"com.test.e", "com.test.g"})})}});
    EXPECT_TRUE(ns::equal(written, expected)) << ns::xmlPropertyList(written);

    // The shared application is the home screen's, told that launching finished; the defaults registered.
    EXPECT_TRUE(isKindOfClass(sharedApplication(), objc_getClass("SpringBoard")));
    EXPECT_TRUE(notificationDefaults());
    // The same method that fills the slot behind notificationDefaults() sets this flag, so the two
    // checks together show that the message was received.
    EXPECT_TRUE(notificationDefaults()->m_registered);
}

TEST_P(Boot, WithoutALayoutEveryAppGoesToTheFirstFreePlace) {
    std::string device = makeDeviceFolder();
    for (int i = 0; i < 30; i++) {
        char name[16];
        // Two digits keep the alphabetical order of the folders equal to the numeric one: App02
        // comes before App10, whereas App2 would come after it.
        snprintf(name, sizeof name, "App%02d", i);
        // The IDs run from com.test.app100 to com.test.app129, all of one length, so they sort in
        // the same order as the names.
        installApp(device, {"com.test.app" + std::to_string(100 + i), name, ""});
    }
    std::string error;
    ASSERT_TRUE(boot({device, GetParam()}, &error)) << error;
    SBRootFolderRef root = iconModel()->rootFolder();
    EXPECT_TRUE(root->dock()->icons().empty());
    // Thirty apps fill one page of 24 and leave 6 for the next. The dock stays empty, since
    // without a layout nothing is placed there.
    ASSERT_EQ(root->lists().size(), 2u);
    EXPECT_EQ(root->lists()[0]->count(), 24u);
    EXPECT_EQ(root->lists()[1]->count(), 6u);
    EXPECT_EQ(idsOf(root->lists()[0]).front(), "com.test.app100");  // folder-name order
    EXPECT_TRUE(fs::exists(iconStatePath(device)));
}

// A replacement installed before the model is built refuses one icon: the host's own insertion
// goes through it, so the icon stays off the pages and out of the written layout.
Original<id(id, uint64_t)> insertOriginal;
// One slot for each selector, because the calls differ in their arguments; each replacement passes
// self and the selector on explicitly.
Original<id(id, uint64_t, uint64_t)> insertOptionsOriginal;
// Matches a single bundle ID, so every other icon, the folder's included, reaches the original
// insertion.
bool refused(Object* icon) { return ns::text(send<id>(icon, "applicationBundleID"_sel)) == "com.test.b"; }

TEST_P(Boot, AnInsertionTheReplacementRefusesKeepsTheIconOffThePages) {
    std::string device = makeSmallDevice();
    // Has to be set before boot is called, because the boot runs it. By then SBIconListModel must
    // be registered, or the lookup by name would find nothing to replace.
    setBeforeModelHook([] {
        Class list = objc_getClass("SBIconListModel");
        // Both insertion selectors are replaced, so the refusal holds whichever of them the host
        // sends in the generation under test.
        MSHookMessageEx(list, "insertIcon:atIndex:"_sel,
                        imp([](Object* self, SEL cmd, Object* icon, uint64_t index) -> id {
                            // Returning null without calling the original leaves the list as it
                            // was; the host has to cope with an insertion that did not happen.
                            return refused(icon) ? id() : insertOriginal(self, cmd, icon, index);
                        }),
                        &insertOriginal);
        MSHookMessageEx(list, "insertIcon:atIndex:options:"_sel,
                        imp([](Object* self, SEL cmd, Object* icon, uint64_t index, uint64_t options) -> id {
                            return refused(icon) ? id() : insertOptionsOriginal(self, cmd, icon, index, options);
                        }),
                        &insertOptionsOriginal);
    });
    std::string error;
    ASSERT_TRUE(boot({device, GetParam()}, &error)) << error;
    SBRootFolderRef root = iconModel()->rootFolder();
    // The first page loses b to the refusal and gone.y to the missing app, which leaves the folder
    // alone on it.
    EXPECT_EQ(idsOf(root->lists()[0]), (std::vector<std::string>{"[Work]"}));
    EXPECT_TRUE(iconModel()->icon("com.test.b"));  // installed, just not placed
    id written = ns::readPropertyList(iconStatePath(device), &error);
    // Searching the whole file as text covers the dock, the pages and the folders in one check.
    EXPECT_EQ(ns::xmlPropertyList(written).find("com.test.b"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Generations, Boot, testing::Values(Generation::Legacy, Generation::Modern), generationName);

TEST(BootFailure, AMissingOrUnreadableDeviceFileFailsNamingItAndWritesNothing) {
    // One row per spoiled file: a label for the failure trace, the damage to do, and the file name
    // that the error has to contain.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;
        const char* named;
    };
    // The first case is XML cut off before its closing tags, so it does not parse. The second
    // parses, but holds a string where the list of pages belongs, so the shape has to be checked
    // as well as the syntax.
    std::vector<Case> cases = {
        {"unreadable IconState.plist", [](const std::string& d) { std::ofstream(iconStatePath(d)) << "<plist><dict>"; },
         "IconState.plist"},
        {"IconState.plist of the wrong shape",
         [](const std::string& d) {
             writePlist(iconStatePath(d), ns::dictionary({{"iconLists", ns::str("x")}}));
         },
         "IconState.plist"},
        {"unreadable Badges.plist",
         [](const std::string& d) { std::ofstream(d + "/var/mobile/Library/SpringBoard/Badges.plist") << "\x01\x02"; },
         "Badges.plist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device for each case, so that the damage of one cannot cause the failure expected
        // of the next.
        std::string device = makeSmallDevice();
        std::string before = ns::xmlPropertyList(ns::readPropertyList(iconStatePath(device)));
        c.spoil(device);
        // Taken after the file is spoiled, so that only a write by the boot itself can change it.
        auto stamp = fs::last_write_time(iconStatePath(device));
        std::string error;
        EXPECT_FALSE(boot({device, Generation::Modern}, &error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_EQ(fs::last_write_time(iconStatePath(device)), stamp);
        // The test device has no Preferences folder, so finding one would mean that the failed
        // boot had begun to write settings.
        EXPECT_FALSE(fs::exists(device + "/var/mobile/Library/Preferences"));
        (void)before;
    }
}

// As the phone shows no app it cannot read: a missing or unreadable Info.plist, or a second
// folder of one bundle identifier, is skipped with a message and the rest boots.
TEST(BootSkipping, AnAppFolderThatCannotBeReadIsSkippedWithAMessage) {
    std::string device = makeSmallDevice();
    // Two ways of being unreadable: Empty.app has no Info.plist at all, while Junk.app has one
    // that does not parse.
    fs::create_directories(device + "/Applications/Empty.app");
    fs::create_directories(device + "/Applications/Junk.app");
    std::ofstream(device + "/Applications/Junk.app/Info.plist") << "not a property list";
    // A second folder for the ID that Alpha already has. Zulu sorts last, so Alpha is met first
    // and keeps the ID.
    installApp(device, {"com.test.a", "Zulu", ""});
    testing::internal::CaptureStderr();
    std::string error;
    bool booted = boot({device, Generation::Modern}, &error);
    // The capture ends before the assertion on the boot, which may leave the test early and would
    // otherwise leave stderr redirected.
    std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(booted) << error;
    for (const char* named : {"/Applications/Empty.app/Info.plist", "/Applications/Junk.app/Info.plist",
                              "/Applications/Zulu.app: bundle identifier com.test.a is installed already"})
        EXPECT_NE(messages.find(named), std::string::npos) << messages;
    // Still the seven of the small device: the three added folders contribute no app.
    EXPECT_EQ(ns::asArray(send<id>(applicationController(), "allApplications"_sel))->count(), 7u);
    // The count alone would not tell which of the two folders won; the display name does.
    EXPECT_EQ(applicationController()->application("com.test.a")->displayName(), "Alpha");
}

// Folders inside folders inside folders: their apps are flattened into the outer folder.
TEST(BootSkipping, FoldersNestedThreeDeepAreFlattened) {
    std::string device = makeSmallDevice();
    id inner = folderEntry("Inner", {{"com.test.d"}});
    // Written out by hand because folderEntry takes only bundle IDs for its pages, and this page
    // holds another folder.
    id middle = ns::dictionary({{"displayName", ns::str("Middle")},
                                {"listType", ns::str("folder")},
                                {"iconLists", ns::array({ns::array({ns::str("com.test.c"), inner})})}});
    id outer = ns::dictionary({{"displayName", ns::str("Outer")},
                               {"listType", ns::str("folder")},
                               {"iconLists", ns::array({ns::array({middle, ns::str("com.test.e")})})}});
    // Replaces the small device's layout with a single folder, Outer [Middle [c, Inner [d]], e],
    // and no dock.
    writePlist(iconStatePath(device), ns::dictionary({{"iconLists", ns::array({ns::array({outer})})}}));
    std::string error;
    ASSERT_TRUE(boot({device, Generation::Modern}, &error)) << error;
    auto folderIcon = cast<SBFolderIcon>(iconModel()->rootFolder()->lists()[0]->icons()[0]);
    ASSERT_TRUE(folderIcon);
    // Each inner folder is replaced on the spot by its apps, depth first: Middle gives c and then
    // d from Inner, and e follows as it did in the file.
    EXPECT_EQ(idsOf(folderIcon->folder()->lists()[0]),
              (std::vector<std::string>{"com.test.c", "com.test.d", "com.test.e"}));
}

// What writers stopped midway left (a temporary file beside a domain or the layout, an install's
// temporary folder) is gone after the next boot; the files beside it are untouched.
TEST(BootSkipping, TemporaryFilesOfStoppedWritersAreRemoved) {
    std::string device = makeSmallDevice();
    std::string prefs = device + "/var/mobile/Library/Preferences", board = device + "/var/mobile/Library/SpringBoard";
    // The small device has a SpringBoard folder but no Preferences folder, so this one is made
    // before files go into it.
    fs::create_directories(prefs);
    // The leftovers share one form: a dot, the name of the file or folder being written, a dot and
    // six characters. The file .keep-me starts with a dot too but lacks the ending, so it must
    // survive.
    std::ofstream(prefs + "/.com.example.plist.a1B2c3") << "half";
    std::ofstream(prefs + "/.keep-me") << "not a temporary file";
    std::ofstream(board + "/.IconState.plist.Zz9Yy8") << "half";
    fs::create_directories(device + "/Applications/.Half.app.x1Y2z3");
    std::ofstream(device + "/Applications/.Half.app.x1Y2z3/Info.plist") << "half";
    testing::internal::CaptureStderr();
    std::string error;
    bool booted = boot({device, Generation::Modern}, &error);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(booted) << error;
    EXPECT_FALSE(fs::exists(prefs + "/.com.example.plist.a1B2c3"));
    EXPECT_FALSE(fs::exists(board + "/.IconState.plist.Zz9Yy8"));
    EXPECT_FALSE(fs::exists(device + "/Applications/.Half.app.x1Y2z3"));
    EXPECT_TRUE(fs::exists(prefs + "/.keep-me"));
    // The half-written app folder held an Info.plist, yet it adds nothing to the seven installed
    // apps.
    EXPECT_EQ(ns::asArray(send<id>(applicationController(), "allApplications"_sel))->count(), 7u);
}

TEST(BootExtensions, LibrariesWhoseFilterNamesTheHomeScreenLoadInNameOrder) {
#ifndef SB_MARKER_EXTENSION
    // SB_MARKER_EXTENSION is the path of a library that the tests copy into the device. A build
    // without it reports the test as skipped, not as passed.
    GTEST_SKIP() << "the marker extension is not built";
#else
    // The environment outlasts a single test in the process, so a value left by an earlier one is
    // cleared before the boot.
    unsetenv("SB_MARKER_LOADED");
    std::string device = makeSmallDevice();
    // An extension is a pair of files with one base name: a property list whose filter names the
    // bundles to load into, and the library. The prefix is empty for the classic folder or /var/jb
    // for the relocated one.
    auto addExtension = [&](const std::string& prefix, const std::string& name, std::vector<std::string> bundles) {
        std::string folder = device + prefix + "/Library/MobileSubstrate/DynamicLibraries/";
        writePlist(folder + name + ".plist",
                   ns::dictionary({{"Filter", ns::dictionary({{"Bundles", ns::strings(bundles)}})}}));
        fs::copy_file(SB_MARKER_EXTENSION, folder + name + ".dylib");
    };
    // Beta is added before Alpha, so an order that merely followed creation would fail the check
    // below.
    addExtension("", "Beta", {"com.apple.springboard"});
    // Two bundles in one filter: a single match is enough to load the library, wherever it stands
    // in the list.
    addExtension("", "Alpha", {"com.apple.mobilesafari", "com.apple.springboard"});
    // Its filter does not name the home screen, so Other must be missing from both results.
    addExtension("", "Other", {"com.apple.mobilesafari"});
    addExtension("/var/jb", "Jailed", {"com.apple.springboard"});
    std::string error;
    ASSERT_TRUE(boot({device, Generation::Modern}, &error)) << error;
    const char* loaded = getenv("SB_MARKER_LOADED");
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(loaded, "Alpha.dylib;Beta.dylib;Jailed.dylib");
    // The paths are reported as the device sees them, without the temporary folder in front.
    EXPECT_EQ(loadedExtensions(),
              (std::vector<std::string>{"/Library/MobileSubstrate/DynamicLibraries/Alpha.dylib",
                                        "/Library/MobileSubstrate/DynamicLibraries/Beta.dylib",
                                        "/var/jb/Library/MobileSubstrate/DynamicLibraries/Jailed.dylib"}));
#endif
}

// The relocated prefix reaching the classic libraries again, through a linked folder or a linked
// library: each library loads once, under the path first found.
class BootExtensionsLinked : public testing::TestWithParam<bool> {};
// False gives the case named Library and true the one named Folder, matching the branches on
// GetParam() in the test.
INSTANTIATE_TEST_SUITE_P(Links, BootExtensionsLinked, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Folder" : "Library"; });

TEST_P(BootExtensionsLinked, ALibraryReachedTwiceLoadsOnce) {
#ifndef SB_MARKER_EXTENSION
    GTEST_SKIP() << "the marker extension is not built";
#else
    unsetenv("SB_MARKER_LOADED");
    std::string device = makeSmallDevice();
    const std::string classic = device + "/Library/MobileSubstrate/DynamicLibraries";
    const std::string relocated = device + "/var/jb/Library/MobileSubstrate/DynamicLibraries";
    auto filter = ns::dictionary({{"Filter", ns::dictionary({{"Bundles", ns::strings({"com.apple.springboard"})}})}});
    writePlist(classic + "/Alpha.plist", filter);
    fs::copy_file(SB_MARKER_EXTENSION, classic + "/Alpha.dylib");
    // The link itself becomes the relocated folder, so only its parent may exist beforehand. Every
    // file of the classic folder is then visible under both prefixes.
    if (GetParam()) {
        fs::create_directories(fs::path(relocated).parent_path());
        fs::create_directory_symlink(classic, relocated);
    } else {
        // Here the relocated folder is real and has its own filter file, but its library links to
        // Alpha.dylib. The names differ, so a check for repeats that compared file names would
        // load it twice.
        writePlist(relocated + "/Twin.plist", filter);
        fs::create_symlink(classic + "/Alpha.dylib", relocated + "/Twin.dylib");
    }
    // Named, with no library beside it: reported once, however often its folder is reached.
    writePlist(classic + "/Gone.plist", filter);
    std::string error;
    testing::internal::CaptureStderr();
    bool booted = boot({device, Generation::Modern}, &error);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(booted) << error;
    // Alpha and not Twin, since the classic folder is searched first and the library is known by
    // the path found there.
    EXPECT_STREQ(getenv("SB_MARKER_LOADED"), "Alpha.dylib");
    EXPECT_EQ(loadedExtensions(), (std::vector<std::string>{"/Library/MobileSubstrate/DynamicLibraries/Alpha.dylib"}));
    size_t reports = 0;
    // Counts the messages by searching on from one character past each match. With a linked folder
    // Gone.plist is reachable by two paths, with a linked library by one; both cases must give a
    // single report.
    for (size_t at = err.find("cannot load"); at != std::string::npos; at = err.find("cannot load", at + 1)) reports++;
    EXPECT_EQ(reports, 1u) << err;
#endif
}

}  // namespace
