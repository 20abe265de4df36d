// The icon model as the host and the extension use it through the runtime: list insertion and
// removal, folders and index paths, install and uninstall, badges and the notification settings.
#include <gtest/gtest.h>

#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/device.h"
#include "platform/uikit/UICollectionView.h"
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

// Dock [A], page 0: B, folder "Tools" [C, D], page 1: E.
class Model : public testing::TestWithParam<Generation> {
protected:
    // The apps, the layout and the badges are all put on the device before boot, so the home
    // screen starts from them. Later tests depend on these exact positions and values.
    void SetUp() override {
        m_device = makeDeviceFolder();
        // The categories cover three cases that the folder title test relies on: two known ones,
        // one of the app's own, and none at all.
        for (const App& app : std::vector<App>{{"com.test.a", "Alpha", "public.app-category.productivity"},
                                               {"com.test.b", "Bravo", "public.app-category.weather"},
                                               {"com.test.c", "Charlie", "com.example.own-kind"},
                                               {"com.test.d", "Delta", ""},
                                               {"com.test.e", "Echo", ""}})
            installApp(m_device, app);
        // The dock is a flat list, while iconLists holds one array per page. A folder stands in a
        // page as an entry of its own, with its own list of pages inside; Tools has a single page.
        writePlist(
            iconStatePath(m_device),
            ns::dictionary({{"buttonBar", ns::strings({"com.test.a"})},
                            {"iconLists", ns::array({ns::array({ns::str("com.test.b"),
                                                                folderEntry("Tools", {{"com.test.c", "com.test.d"}})}),
                                                     ns::strings({"com.test.e"})})}}));
        // One badge is stored as a number and one as text with a leading space, so that reading
        // both forms from disk is tested.
        writePlist(m_device + "/var/mobile/Library/SpringBoard/Badges.plist",
                   ns::dictionary({{"com.test.a", ns::integer(3)}, {"com.test.b", ns::str(" 12 new")}}));
        std::string error;
        ASSERT_TRUE(boot({m_device, GetParam()}, &error)) << error;
        m_root = iconModel()->rootFolder();
    }

    SBApplicationIconRef icon(const std::string& bundleID) { return iconModel()->icon(bundleID); }
    // Looks the app up afresh through the controller each time; the result is null once the app
    // has been uninstalled.
    id app(const std::string& bundleID) {
        return send<id>(send<id>(objc_getClass("SBApplicationController"), "sharedInstance"_sel),
                        "applicationWithBundleIdentifier:"_sel, ns::str(bundleID));
    }
    // Reads the saved layout back from disk as XML text, so a test can search it for a bundle ID.
    // A match shows that the icon is in the layout, not where it stands.
    std::string layoutOnDisk() { return ns::xmlPropertyList(ns::readPropertyList(iconStatePath(m_device))); }
    // Relies on Tools being the second icon of page 0. Once B has been moved off that page the
    // folder stands at index 0, so call this before such a change or keep the reference.
    SBFolderRef tools() { return cast<SBFolderIcon>(m_root->lists()[0]->icons()[1])->folder(); }
    // The selector for removal can differ between hosts, so the folder is asked which one it has;
    // the form with options is sent 0.
    void removeAt(const SBFolderRef& folder, const id& indexPath) {
        if (respondsToSelector(folder, "removeIconAtIndexPath:"_sel))
            send(folder, "removeIconAtIndexPath:"_sel, indexPath);
        else
            send(folder, "removeIconAtIndexPath:options:"_sel, indexPath, uint64_t{0});
    }

    std::string m_device;
    SBRootFolderRef m_root;
};

TEST_P(Model, ListModelsInsertMoveAndRemoveThroughTheirSelectors) {
    SBIconListModelRef page = m_root->lists()[1];
    int changes = 0;
    page->observers().add([&] { changes++; });
    // Only the difference from this starting count is checked later, so writes made earlier don't
    // matter.
    int writesBefore = iconStateWrites();

    // Inserting an icon from another list moves it: it stands in one list only.
    EXPECT_FALSE(send<id>(page, "insertIcon:atIndex:"_sel, icon("com.test.b"), uint64_t{0}));
    // B goes in at index 0 and pushes E to index 1, while page 0 is left with only the folder.
    EXPECT_EQ(idsOf(page), (std::vector<std::string>{"com.test.b", "com.test.e"}));
    EXPECT_EQ(idsOf(m_root->lists()[0]), (std::vector<std::string>{"[Tools]"}));
    EXPECT_EQ(send<uint64_t>(page, "indexForIcon:"_sel, icon("com.test.e")), 1u);
    // An icon that is not in this list answers kNotFound, and below, an index past the end answers
    // null.
    EXPECT_EQ(send<uint64_t>(page, "indexForIcon:"_sel, icon("com.test.a")), kNotFound);
    EXPECT_EQ(send<uint64_t>(page, "numberOfIcons"_sel), 2u);
    EXPECT_EQ(send<uint64_t>(page, "maxNumberOfIcons"_sel), 24u);
    EXPECT_EQ(send<id>(page, "iconAtIndex:"_sel, uint64_t{1}), id(icon("com.test.e")));
    EXPECT_FALSE(send<id>(page, "iconAtIndex:"_sel, uint64_t{7}));
    EXPECT_EQ(send<id>(page, "folder"_sel), id(m_root));
    // An index past the end appends; options are accepted on both generations.
    send<id>(page, "insertIcon:atIndex:options:"_sel, icon("com.test.b"), uint64_t{99}, uint64_t{0});
    // B was already in this list, so it is moved and not doubled: [B, E] becomes [E, B].
    EXPECT_EQ(idsOf(page), (std::vector<std::string>{"com.test.e", "com.test.b"}));
    send(page, "removeIcon:"_sel, icon("com.test.e"));
    EXPECT_EQ(idsOf(page), (std::vector<std::string>{"com.test.b"}));
    // Three changes to this page: the insertion, the move within the page and the removal. The
    // move must notify once, not once for taking out and once for putting in.
    EXPECT_EQ(changes, 3);
    // A lower bound, because one change may take more than one write.
    EXPECT_GE(iconStateWrites(), writesBefore + 3);
    EXPECT_NE(layoutOnDisk().find("com.test.b"), std::string::npos);

    // A full list pushes its last icon off and answers it.
    SBIconListModelRef dock = m_root->dock();
    // Index 9 is past the end each time, so the icons are appended after A until the dock holds
    // four. The loop variable hides the type id, hence the qualified objc::id in the body.
    for (const char* id : {"com.test.b", "com.test.c", "com.test.d"})
        send<objc::id>(dock, "insertIcon:atIndex:"_sel, icon(id), uint64_t{9});
    EXPECT_EQ(idsOf(dock), (std::vector<std::string>{"com.test.a", "com.test.b", "com.test.c", "com.test.d"}));
    // The dock is full, so E at index 0 shifts A, B and C right and pushes out D, which is the
    // returned icon.
    id displaced = send<id>(dock, "insertIcon:atIndex:"_sel, icon("com.test.e"), uint64_t{0});
    EXPECT_EQ(displaced, id(icon("com.test.d")));
    EXPECT_EQ(idsOf(dock), (std::vector<std::string>{"com.test.e", "com.test.a", "com.test.b", "com.test.c"}));
}

TEST_P(Model, FoldersAnswerIndexPathsRemoveAndAddIcons) {
    SBFolderRef folder = tools();
    EXPECT_EQ(ns::text(send<id>(folder, "displayName"_sel)), "Tools");
    EXPECT_FALSE(send<bool>(object_getClass(folder.get()), "isRootFolderClass"_sel));
    EXPECT_TRUE(send<bool>(object_getClass(m_root.get()), "isRootFolderClass"_sel));
    EXPECT_EQ(ns::asArray(send<id>(folder, "allIcons"_sel))->count(), 2u);

    // The section is the page and the item is the position on it, so D, second on the folder's
    // only page, is at section 0, item 1.
    auto path = cast<NSIndexPath>(send<id>(folder, "indexPathForIcon:"_sel, icon("com.test.d")));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->m_section, 0);
    EXPECT_EQ(path->m_item, 1);
    EXPECT_FALSE(send<id>(folder, "indexPathForIcon:"_sel, icon("com.test.a")));
    removeAt(folder, path);
    EXPECT_EQ(idsOf(folder->lists()[0]), (std::vector<std::string>{"com.test.c"}));
    // D was taken out without being placed anywhere else, so its ID must vanish from the saved
    // layout altogether.
    EXPECT_EQ(layoutOnDisk().find("com.test.d"), std::string::npos);

    // The root's dock is the section after its pages.
    auto dockPath = cast<NSIndexPath>(send<id>(m_root, "indexPathForIcon:"_sel, icon("com.test.a")));
    ASSERT_TRUE(dockPath);
    // The root has two pages, sections 0 and 1, which makes the dock section 2.
    EXPECT_EQ(dockPath->m_section, 2);
    removeAt(m_root, dockPath);
    EXPECT_TRUE(m_root->dock()->icons().empty());

    // addIcon: on the root: the last page with room; on a folder: its last page, then a new one.
    send<id>(m_root, "addIcon:"_sel, icon("com.test.a"));
    EXPECT_EQ(idsOf(m_root->lists()[1]), (std::vector<std::string>{"com.test.e", "com.test.a"}));
    // The nine new apps, n0 to n8, need icons before they can be added to the folder below.
    for (int i = 0; i < 9; i++) {
        std::string error, n = std::to_string(i);
        ASSERT_TRUE(installApplication("com.test.n" + n, "N" + n, "", &error)) << error;
    }
    // The folder holds only C by now. Adding n0 to n7 fills its page to nine icons, and n8 has to
    // open a second page.
    for (int i = 0; i < 9; i++) send<id>(folder, "addIcon:"_sel, icon("com.test.n" + std::to_string(i)));
    ASSERT_EQ(folder->lists().size(), 2u);
    EXPECT_EQ(folder->lists()[0]->count(), 9u);
    EXPECT_EQ(idsOf(folder->lists()[1]), (std::vector<std::string>{"com.test.n8"}));

    // Compacting pulls icons forward and drops the emptied page.
    send(folder->lists()[0], "removeIcon:"_sel, icon("com.test.c"));
    send(folder, "compactLists"_sel);
    ASSERT_EQ(folder->lists().size(), 1u);
    EXPECT_EQ(folder->lists()[0]->count(), 9u);
    EXPECT_TRUE(verifyIconModel(*iconModel()).empty());
    // The counter is compared with its value just before the call, so checks made earlier don't
    // disturb the result.
    int checks = modelConsistencyChecks();
    send(iconModel(), "checkModelConsistency"_sel);
    EXPECT_EQ(modelConsistencyChecks(), checks + 1);
}

TEST_P(Model, InstallAndUninstallChangeTheDeviceAndTheLayout) {
    std::string error;
    ASSERT_TRUE(installApplication("com.test.new", "Notebook", "public.app-category.productivity", &error)) << error;
    EXPECT_TRUE(fs::exists(m_device + "/Applications/Notebook.app/Info.plist"));
    // The new icon goes after E on the last page, although the first page has room too.
    EXPECT_EQ(idsOf(m_root->lists()[1]), (std::vector<std::string>{"com.test.e", "com.test.new"}));
    EXPECT_NE(layoutOnDisk().find("com.test.new"), std::string::npos);
    // A known category gives one readable title, here "Productivity" for
    // public.app-category.productivity; an empty category gives an empty array.
    id options = send<id>(icon("com.test.new"), "folderTitleOptions"_sel);
    auto* titles = ns::asArray(options);
    ASSERT_TRUE(titles && titles->count() == 1);
    EXPECT_EQ(ns::text(titles->at(0)), "Productivity");
    EXPECT_EQ(ns::asArray(send<id>(icon("com.test.c"), "folderTitleOptions"_sel))->count(), 1u);  // the raw kind
    EXPECT_EQ(ns::asArray(send<id>(icon("com.test.d"), "folderTitleOptions"_sel))->count(), 0u);

    // Names that would leave the Applications folder, and an ID already there, are refused.
    for (const char* name : {"../Escape", "a/b", "..", ""}) {
        EXPECT_FALSE(installApplication("com.test.bad", name, "", &error)) << name;
    }
    // This is where "../Escape" would have ended up, one level above Applications.
    EXPECT_FALSE(fs::exists(m_device + "/Escape.app"));
    // The name is new but the ID is taken, so the refusal must come from the ID.
    EXPECT_FALSE(installApplication("com.test.a", "Again", "", &error));
    EXPECT_NE(error.find("already installed"), std::string::npos);

    // An app in a folder: out of the folder, the app marked, its bundle gone, the layout written.
    id charlie = app("com.test.c");
    ASSERT_TRUE(charlie);
    ASSERT_TRUE(uninstallApplication("com.test.c", &error)) << error;
    EXPECT_TRUE(send<bool>(charlie, "isUninstalled"_sel));
    EXPECT_FALSE(app("com.test.c"));
    EXPECT_FALSE(icon("com.test.c"));
    EXPECT_EQ(idsOf(tools()->lists()[0]), (std::vector<std::string>{"com.test.d"}));
    EXPECT_FALSE(fs::exists(m_device + "/Applications/Charlie.app"));
    EXPECT_EQ(layoutOnDisk().find("com.test.c"), std::string::npos);
    // A second uninstall finds no such app and must report failure.
    EXPECT_FALSE(uninstallApplication("com.test.c", &error));
}

TEST_P(Model, BadgesReadPersistAndReachTheIconsObservers) {
    SBApplicationIconRef alpha = icon("com.test.a"), bravo = icon("com.test.b");
    EXPECT_EQ(ns::asNumber(send<id>(alpha, "badgeNumberOrString"_sel))->integerValue(), 3);
    EXPECT_EQ(send<int64_t>(bravo, "badgeValue"_sel), 12);  // the text's leading integer
    // The text is shown exactly as stored, leading space included, even though the same badge
    // reads as 12.
    EXPECT_EQ(ns::text(send<id>(bravo, "accessoryTextForLocation:"_sel, int64_t{0})), " 12 new");
    EXPECT_EQ(ns::text(send<id>(alpha, "accessoryTextForLocation:"_sel, int64_t{0})), "3");
    EXPECT_EQ(send<int64_t>(alpha, "accessoryTypeForLocation:"_sel, int64_t{0}), 1);

    int notes = 0;
    alpha->badgeObservers().add([&] { notes++; });
    struct Case {
        id value;
        int64_t type;
        const char* text;
        int64_t reading;
    };
    // Zero, an empty string and null all give type 0, meaning no badge to show. "new" gives type 1
    // although its reading is 0, so the type can't be worked out from the integer alone; -2 also
    // gives type 1.
    for (const Case& c : std::vector<Case>{{ns::integer(0), 0, "0", 0},
                                           {ns::str(""), 0, "", 0},
                                           {ns::str("new"), 1, "new", 0},
                                           {ns::integer(-2), 1, "-2", -2},
                                           {id(), 0, nullptr, 0}}) {
        SCOPED_TRACE(ns::describe(c.value));
        send(app("com.test.a"), "setBadgeNumberOrString:"_sel, c.value);
        EXPECT_EQ(send<int64_t>(alpha, "accessoryTypeForLocation:"_sel, int64_t{0}), c.type);
        id text = send<id>(alpha, "accessoryTextForLocation:"_sel, int64_t{0});
        // A null text in the table stands for a null object, which is a different answer from the
        // empty string of the second case.
        if (c.text)
            EXPECT_EQ(ns::text(text), c.text);
        else
            EXPECT_FALSE(text);
        EXPECT_EQ(send<int64_t>(alpha, "badgeValue"_sel), c.reading);
    }
    // One note for each of the five values set, even where the reading stays 0 from one case to
    // the next.
    EXPECT_EQ(notes, 5);

    // The icon's setBadge: goes through the app; the value is on disk.
    send(alpha, "setBadge:"_sel, ns::integer(7));
    EXPECT_EQ(notes, 6);
    id stored = ns::readPropertyList(m_device + "/var/mobile/Library/SpringBoard/Badges.plist");
    auto* badges = ns::asDictionary(stored);
    ASSERT_TRUE(badges);
    EXPECT_TRUE(ns::equal(badges->get("com.test.a"), ns::integer(7)));

    // A fresh icon from initWithApplication: reads the same app and stands in no list.
    id fresh = send<id>(alloc(objc_getClass("SBApplicationIcon")), "initWithApplication:"_sel, app("com.test.a"));
    ASSERT_TRUE(fresh);
    // The new icon is a separate object that shares the app, so it reads 7 without having been
    // given a badge itself.
    EXPECT_NE(fresh, id(alpha));
    EXPECT_EQ(send<int64_t>(fresh, "badgeValue"_sel), 7);
    EXPECT_FALSE(send<id>(m_root, "indexPathForIcon:"_sel, fresh));

    // The folder icon sums its apps' badges.
    send(app("com.test.c"), "setBadgeNumberOrString:"_sel, ns::integer(2));
    send(app("com.test.d"), "setBadgeNumberOrString:"_sel, ns::str("5"));
    // C gives 2 and D's text "5" is read as a number, so the sum is 7. The folder refers to its
    // icon weakly, hence the lock().
    EXPECT_EQ(send<int64_t>(tools()->m_icon.lock(), "badgeValue"_sel), 7);
}

TEST_P(Model, BadgingSwitchedOffIsReadFromTheDomainEachTime) {
    // Collects the enabled IDs through the runtime. They are sorted because a set promises no
    // order, and an answer that is not a set gives an empty list.
    auto enabledIDs = [] {
        auto set =
            std::dynamic_pointer_cast<NSSet>(send<id>(notificationDefaults(), "displayIDsWithBadgingEnabled"_sel));
        std::vector<std::string> ids;
        if (set)
            for (const id& v : set->items()) ids.push_back(ns::text(v));
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(enabledIDs().size(), 5u);
    // Another program (the settings) writes the domain while the home screen runs.
    ASSERT_TRUE(defaults::write(kSpringBoardDomain, kBadgingDisabledKey, ns::strings({"com.test.b"})));
    EXPECT_EQ(enabledIDs(), (std::vector<std::string>{"com.test.a", "com.test.c", "com.test.d", "com.test.e"}));

    ASSERT_TRUE(setBadgingEnabled("com.test.c", false));
    EXPECT_FALSE(isBadgingEnabled("com.test.c"));
    // Switching C off must add it to the stored list and keep B, which the other program wrote.
    EXPECT_TRUE(
        ns::equal(defaults::read(kSpringBoardDomain, kBadgingDisabledKey), ns::strings({"com.test.b", "com.test.c"})));
    // Switching B on again takes only B off the list, so C stays disabled.
    ASSERT_TRUE(setBadgingEnabled("com.test.b", true));
    EXPECT_EQ(enabledIDs(), (std::vector<std::string>{"com.test.a", "com.test.b", "com.test.d", "com.test.e"}));
}

INSTANTIATE_TEST_SUITE_P(Generations, Model, testing::Values(Generation::Legacy, Generation::Modern), generationName);

}  // namespace
