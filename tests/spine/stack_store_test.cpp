// The stack store as the editor and outside callers reach it: the singleton, the lookups and the
// stored list.
#include <gtest/gtest.h>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/NSUserDefaults.h"
#include "tests/spine/Device.h"

using namespace objc;
using springboard::Generation;

namespace {

// Each inner list is one stack: the parent first, then its slots, where an empty string is a free
// slot.
id stacks(const std::vector<std::vector<std::string>>& list) {
    std::vector<id> out;
    for (auto& s : list) out.push_back(ns::strings(s));
    return ns::array(out);
}

id controller() { return send<id>(objc_getClass("CairnIconController"), "sharedInstance"_sel); }

id iconFor(const char* bundleID) {
    auto iconForBundleID = spine::exported<id(Object*)>("iconForBundleID");
    return iconForBundleID(ns::str(bundleID).get());
}

// A null or other non-array value gives an empty list, so a test that must tell null from no icons
// has to check the value itself.
std::vector<std::string> bundleIDs(const id& icons) {
    std::vector<std::string> out;
    if (auto* list = ns::asArray(icons))
        for (const id& icon : *list) out.push_back(ns::text(send<id>(icon, "applicationBundleID"_sel)));
    return out;
}

class StackStore : public testing::TestWithParam<Generation> {};

TEST_P(StackStore, ASecondInstanceOfTheControllerRaises) {
    spine::Device device;
    device.boot(GetParam());
    Class cls = objc_getClass("CairnIconController");
    id shared = controller();
    ASSERT_TRUE(shared);
    EXPECT_EQ(controller(), shared);
    // The raise comes from alloc itself, before any init, and its name and reason are part of the
    // check. The shared instance exists by now, so this alloc would make the second one.
    try {
        alloc(cls);
        FAIL() << "alloc made a second instance";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSGenericException");
        EXPECT_EQ(e.reason(), "Multiple instances of CairnIconController cannot be created");
    }
    EXPECT_THROW(make(cls), Exception);
}

// Parent, apps and an app in no stack, with the icons a stack holds taken by first match.
TEST_P(StackStore, LookupsFollowTheList) {
    spine::Device device;
    device.boot(GetParam());
    auto isIconStacked = spine::exported<bool(Object*)>("isIconStacked");
    Class cls = objc_getClass("CairnIconController");
    const char* P = "com.apple.mobilecal";
    const char* A = "com.apple.camera";
    const char* B = "com.apple.mobilemail";
    const char* C = "com.apple.weather";

    // The lookup skips the empty slot: a stack of P, A, empty and B gives the icons of A and B.
    // The parent itself does not count as stacked.
    send(controller(), "setCairnFolders:"_sel, stacks({{P, A, "", B}}));
    EXPECT_TRUE(isIconStacked(iconFor(A).get()));
    EXPECT_TRUE(isIconStacked(iconFor(B).get()));
    EXPECT_FALSE(isIconStacked(iconFor(P).get()));
    EXPECT_FALSE(isIconStacked(iconFor(C).get()));
    EXPECT_EQ(bundleIDs(send<id>(cls, "cairnFolderIconsForIcon:"_sel, iconFor(P))), (std::vector<std::string>{A, B}));

    // Two stacks have the same parent here; the first one answers, so C from the second is not
    // returned.
    send(controller(), "setCairnFolders:"_sel, stacks({{P, A}, {P, C}}));
    EXPECT_EQ(bundleIDs(send<id>(cls, "cairnFolderIconsForIcon:"_sel, iconFor(P))), (std::vector<std::string>{A}));

    // A stack with only empty slots yields null and not an empty array. Replacing the list also
    // takes A out, so it is no longer stacked.
    send(controller(), "setCairnFolders:"_sel, stacks({{P, ""}}));
    EXPECT_EQ(send<id>(cls, "cairnFolderIconsForIcon:"_sel, iconFor(P)), nullptr);
    EXPECT_FALSE(isIconStacked(iconFor(A).get()));

    EXPECT_EQ(iconFor("com.example.not-installed"), nullptr);
}

TEST_P(StackStore, SetCairnFoldersStoresTheListAtOnce) {
    spine::Device device(
        spine::withSettings({{"cairnFolders", stacks({{"P", "A"}})}, {"tapToClose", ns::boolean(false)}}));
    device.boot(GetParam());
    // The IDs need not belong to installed apps; they and the empty slot are stored as given.
    // Reading the file from another process shows that the list is already on disk, with
    // tapToClose kept beside it.
    send(controller(), "setCairnFolders:"_sel, stacks({{"Q", "B", ""}}));
    EXPECT_EQ(device.readDomainWithOtherReader(), R"({"cairnFolders": [["Q", "B", ""]], "tapToClose": false})");
    // An empty list is stored as an empty array; the key stays in the domain.
    send(controller(), "setCairnFolders:"_sel, ns::array());
    EXPECT_EQ(device.readDomainWithOtherReader(), R"({"cairnFolders": [], "tapToClose": false})");
    EXPECT_EQ(ns::describe(send<id>(controller(), "cairnFolders"_sel)), "()");
}

// The parent of a stack shows its own badge and its sub-apps' summed; the original badge is the
// host's own.
TEST_P(StackStore, TheOriginalBadgeIsTheHostsOwn) {
    const char* P = "com.apple.mobilecal";
    const char* A = "com.apple.camera";
    spine::Device device(spine::withSettings({{"cairnFolders", stacks({{P, A}})}}));
    device.boot(GetParam());
    id applications = send<id>(objc_getClass("SBApplicationController"), "sharedInstance"_sel);
    send(send<id>(applications, "applicationWithBundleIdentifier:"_sel, ns::str(P)), "setBadgeNumberOrString:"_sel,
         ns::integer(7));
    send(send<id>(applications, "applicationWithBundleIdentifier:"_sel, ns::str(A)), "setBadgeNumberOrString:"_sel,
         ns::integer(3));
    // The sum, 7 + 3, must be in effect first; otherwise a 7 from originalBadgeNumberForIcon:
    // would not show that it leaves the sub-app's badge out.
    ASSERT_EQ(ns::describe(send<id>(iconFor(P), "badgeNumberOrString"_sel)), "10") << "the parent shows the sum";
    id badge = send<id>(controller(), "originalBadgeNumberForIcon:"_sel, iconFor(P));
    EXPECT_EQ(ns::describe(badge), "7");
}

// The badge follows the stacks list at once: an icon asked again right after the list changed
// answers by the new list.
TEST_P(StackStore, TheBadgeFollowsAReplacedList) {
    const char* P = "com.apple.mobilecal";
    const char* A = "com.apple.camera";
    spine::Device device(spine::withSettings({{"cairnFolders", stacks({{P, A}})}}));
    device.boot(GetParam());
    id applications = send<id>(objc_getClass("SBApplicationController"), "sharedInstance"_sel);
    for (auto [app, badge] : {std::pair{P, 7}, std::pair{A, 3}})
        send(send<id>(applications, "applicationWithBundleIdentifier:"_sel, ns::str(app)),
             "setBadgeNumberOrString:"_sel, ns::integer(badge));
    // The same icon object is asked throughout, with no new badge set in between, so a sum
    // remembered from the old list would show up as 10 where 7 is expected.
    id icon = iconFor(P);
    EXPECT_EQ(ns::describe(send<id>(icon, "badgeNumberOrString"_sel)), "10");
    send(controller(), "setCairnFolders:"_sel, stacks({}));
    EXPECT_EQ(ns::describe(send<id>(icon, "badgeNumberOrString"_sel)), "7") << "no parent now";
    send(controller(), "setCairnFolders:"_sel, stacks({{P, A}}));
    EXPECT_EQ(ns::describe(send<id>(icon, "badgeNumberOrString"_sel)), "10");
}

// The background grabber-index reader takes the list while the main thread replaces it: it holds
// the old list or the new one, never a freed or half-built one (run under ThreadSanitizer too).
TEST_P(StackStore, TheListIsSwappedWhileABackgroundReaderReadsIt) {
    spine::Device device;
    device.boot(GetParam());
    id applications = send<id>(objc_getClass("SBApplicationController"), "sharedInstance"_sel);
    id app = send<id>(applications, "applicationWithBundleIdentifier:"_sel, ns::str("com.apple.mobilecal"));
    // Holding the icons keeps them alive until their indexes are read after the loop.
    std::vector<id> icons;
    send(controller(), "setCairnFolders:"_sel, stacks({{"com.apple.mobilecal", "", "com.apple.mobilemail"}}));
    for (int i = 0; i < 200; i++) {
        // Each new icon schedules its grabber indexes on the background queue.
        icons.push_back(send<id>(alloc(objc_getClass("SBApplicationIcon")), "initWithApplication:"_sel, app));
        // Odd rounds put camera in slot 1 and even rounds empty it, so the lists of consecutive
        // rounds differ in exactly what the reader computes.
        send(controller(), "setCairnFolders:"_sel,
             stacks({{"com.apple.mobilecal", i % 2 ? "com.apple.camera" : "", "com.apple.mobilemail"}}));
    }
    // The indexes are computed in the background, so this wait has to come before they are read.
    runloop::waitForBackground();
    for (const id& icon : icons) {
        const NSArray* indexes = ns::asArray(send<id>(icon, "grabberIndexes"_sel));
        ASSERT_NE(indexes, nullptr);
        std::string seen = ns::describe(send<id>(icon, "grabberIndexes"_sel));
        // The indexes are the positions of the filled slots, counted with the parent at 0: camera
        // and mobilemail give (1, 2), an empty first slot gives (2). Which list an icon's reader
        // meets depends on timing, so both pass.
        EXPECT_TRUE(seen == "(1, 2)" || seen == "(2)") << seen;
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, StackStore, testing::Values(Generation::Legacy, Generation::Modern),
                         [](const auto& info) { return info.param == Generation::Legacy ? "Legacy" : "Modern"; });

}  // namespace
