// When a swipe opens a stack and when it does not: the swipe direction setting, edit mode, folder
// icons, the dock setting, and the settings that switch stacks off or forbid new ones.
#include <gtest/gtest.h>

#include <optional>

#include "platform/uikit/UIGestureRecognizer.h"
#include "springboard/HomeScreen.h"
#include "tests/stacks/StackSim.h"

using namespace objc::literals;

namespace stacks {
namespace {

const char* const kHosts[] = {"modern", "legacy"};

const json kStacks = json::array({
    json::array({"com.apple.reminders", "com.example.chess", "com.example.tilepuzzle"}),
    json::array({"com.apple.mobilesafari", "com.example.runner"}),
});

struct GuardCase {
    const char* name;
    std::string before;               // settings and actions ahead of the stacks list's restart
    std::string actions;              // "{folder}" stands for the folder icon's centre on screen
    std::optional<std::string> open;  // the parent open at the end, if any
    int haptics;
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

const GuardCase kGuardCases[] = {
    {"EitherDirectionOpensUp", "", "swipe up com.apple.reminders", "com.apple.reminders", 1},
    {"EitherDirectionOpensDown", "", "swipe down com.apple.reminders", "com.apple.reminders", 1},
    {"SwipeDownOnlyIgnoresUp", "defaults write subappAccess string swipeDown\n", "swipe up com.apple.reminders",
     std::nullopt, 0},
    {"SwipeDownOnlyOpensDown", "defaults write subappAccess string swipeDown\n", "swipe down com.apple.reminders",
     "com.apple.reminders", 1},
    {"SwipeUpOnlyIgnoresDown", "defaults write subappAccess string swipeUp\n", "swipe down com.apple.reminders",
     std::nullopt, 0},
    // An unknown value leaves the recogniser at the platform's default: rightward swipes only.
    // In the dock, where no page scrolls sideways under the finger.
    {"UnknownAccessIgnoresVerticalAndLeft", "defaults write subappAccess string sideways\n",
     "swipe up com.apple.mobilesafari\nswipe down com.apple.mobilesafari\nswipe left com.apple.mobilesafari",
     std::nullopt, 0},
    {"UnknownAccessOpensRight", "defaults write subappAccess string sideways\n", "swipe right com.apple.mobilesafari",
     "com.apple.mobilesafari", 1},
    {"EditModeOpensNothing", "", "edit on\nswipe up com.apple.reminders", std::nullopt, 0},
    {"FolderIconOpensNothing", "", "swipe-at {folder} up", std::nullopt, 0},
    {"DockOpens", "", "swipe up com.apple.mobilesafari", "com.apple.mobilesafari", 1},
    {"DisableInDock", "defaults write disableInDock bool true\n", "swipe up com.apple.mobilesafari", std::nullopt, 0},
    // The refusal comes before the open stack would be closed.
    {"DisableInDockLeavesAnOpenPageStack", "defaults write disableInDock bool true\n",
     "swipe up com.apple.reminders\nswipe up com.apple.mobilesafari\nwait 0.3", "com.apple.reminders", 1},
    {"AllowNewOffRefusesAnIconWithoutStack", "defaults write allowNew bool false\n", "swipe up com.apple.Maps",
     std::nullopt, 0},
    {"DisabledOpensNothing", "defaults write enabled bool false\n", "swipe up com.apple.reminders", std::nullopt, 0},
};

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

class StackGuards : public ::testing::TestWithParam<std::tuple<GuardCase, const char*>> {};

TEST_P(StackGuards, WhetherASwipeOpens) {
    const auto& [c, host] = GetParam();
    SimDevice device;
    std::vector<std::string> options = {"--host", host};
    std::string script = c.before + withStacks(kStacks) + "dump\n" + c.actions + "\ndump\n";
    if (script.find("{folder}") != std::string::npos) {
        // The folder icon has no bundle ID: it is found on screen by a first run.
        SimResult first = device.run(withStacks(kStacks) + "dump\n", options);
        ASSERT_EQ(first.dumps.size(), 1u) << first.err;
        const json* folder = nullptr;
        for (const json& icon : listOf(first.dumps[0], "page", 0)->at("icons"))
            if (icon.at("bundleID").is_null()) folder = &icon;
        ASSERT_TRUE(folder);
        const json& f = folder->at("screenFrame");
        double x = f[0].get<double>() + f[2].get<double>() / 2, y = f[1].get<double>() + f[3].get<double>() / 2;
        script = replaced(script, "{folder}", std::to_string(x) + " " + std::to_string(y));
    }
    SimResult r = device.run(script, options);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u);
    const json& end = r.dumps[1];
    if (c.open) {
        ASSERT_FALSE(end.at("open").is_null());
        EXPECT_EQ(end.at("open").at("parent"), *c.open);
    } else {
        EXPECT_TRUE(end.at("open").is_null()) << end.at("open");
        // Nothing was dimmed or moved, and the folder did not open either.
        EXPECT_EQ(end.at("folder"), nullptr);
        const json& before = *listOf(r.dumps[0], "page", 0);
        const json& after = *listOf(end, "page", 0);
        for (size_t i = 0; i < after.at("icons").size(); i++) {
            EXPECT_EQ(after.at("icons")[i].at("frame"), before.at("icons")[i].at("frame")) << i;
            EXPECT_EQ(after.at("icons")[i].at("alpha"), 1.0) << i;
        }
    }
    EXPECT_EQ(end.at("haptics"), c.haptics);
}

INSTANTIATE_TEST_SUITE_P(Cases, StackGuards,
                         ::testing::Combine(::testing::ValuesIn(kGuardCases), ::testing::ValuesIn(kHosts)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

// --- In process: an icon view given its gestures again, as the host makes every view --------------

std::vector<id> swipesOn(const id& view) {
    std::vector<id> swipes;
    id recognisers = objc::send<id>(view, "gestureRecognizers"_sel);
    if (auto* list = ns::asArray(recognisers))
        for (const id& r : *list)
            if (dynamic_cast<UISwipeGestureRecognizer*>(r.get())) swipes.push_back(r);
    return swipes;
}

// After every preparation the view has one stack swipe, set as the setting reads then and last
// among its recognisers, and the one grabbers list it had.
void expectOneSwipe(const id& view, uint64_t direction, const id& grabbers) {
    std::vector<id> swipes = swipesOn(view);
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0], objc::send<id>(view, "cairnSwipeGesture"_sel));
    EXPECT_EQ(objc::send<uint64_t>(swipes[0], "direction"_sel), direction);
    EXPECT_EQ(objc::send<id>(swipes[0], "view"_sel), view);
    id recognisers = objc::send<id>(view, "gestureRecognizers"_sel);
    auto* list = ns::asArray(recognisers);
    ASSERT_TRUE(list && list->count());
    EXPECT_EQ(list->items().back(), swipes[0]);
    EXPECT_EQ(objc::send<id>(view, "grabbers"_sel), grabbers);
}

class IconViewPreparation : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Hosts, IconViewPreparation, ::testing::ValuesIn(kHosts));

TEST_P(IconViewPreparation, EachPreparationLeavesOneSwipeAsTheSettingReads) {
    BootedDevice device(generationNamed(GetParam()), {{"cairnFolders", kStacks}});
    std::string error;
    Class iconViewClass = objc::objc_getClass("SBIconView");
    id view = objc::send<id>(objc::alloc(iconViewClass), "initWithContentType:"_sel, int64_t(0));
    id grabbers = objc::send<id>(view, "grabbers"_sel);
    ASSERT_TRUE(ns::asArray(grabbers));
    EXPECT_EQ(ns::asArray(grabbers)->count(), 0u);
    EXPECT_FALSE(objc::send<bool>(view, "clipsToBounds"_sel));
    expectOneSwipe(view, 12, grabbers);
    objc::send(view, "addGesturesAndInteractionsIfNecessary"_sel);
    expectOneSwipe(view, 12, grabbers);

    // A changed setting reaches the view at its next preparation, in a window or not.
    ASSERT_TRUE(device.perform("defaults write subappAccess string swipeDown", &error)) << error;
    objc::send(view, "addGesturesAndInteractionsIfNecessary"_sel);
    expectOneSwipe(view, 8, grabbers);
    id shown = springboard::HomeScreen::shared().iconViewOnScreen("com.apple.reminders");
    ASSERT_TRUE(shown);
    id shownGrabbers = objc::send<id>(shown, "grabbers"_sel);
    objc::send(shown, "addGesturesAndInteractionsIfNecessary"_sel);
    expectOneSwipe(shown, 8, shownGrabbers);
    ASSERT_TRUE(device.perform("defaults write subappAccess string either", &error)) << error;
    objc::send(shown, "addGesturesAndInteractionsIfNecessary"_sel);
    expectOneSwipe(shown, 12, shownGrabbers);

    // An unknown value leaves a new recogniser at the platform's default, rightward.
    ASSERT_TRUE(device.perform("defaults write subappAccess string sideways", &error)) << error;
    objc::send(view, "addGesturesAndInteractionsIfNecessary"_sel);
    expectOneSwipe(view, 1, grabbers);

    // A list set to nil stays nil until the next preparation gives the view an empty one.
    objc::send(view, "setGrabbers:"_sel, id());
    EXPECT_FALSE(objc::send<id>(view, "grabbers"_sel));
    objc::send(view, "addGesturesAndInteractionsIfNecessary"_sel);
    id fresh = objc::send<id>(view, "grabbers"_sel);
    ASSERT_TRUE(ns::asArray(fresh));
    EXPECT_EQ(ns::asArray(fresh)->count(), 0u);

    // A folder's icon view gets neither a swipe nor a grabbers list, and keeps its clipping.
    id folderView =
        objc::send<id>(objc::alloc(objc::objc_getClass("SBFolderIconView")), "initWithContentType:"_sel, int64_t(0));
    ASSERT_TRUE(folderView);
    bool clips = objc::send<bool>(folderView, "clipsToBounds"_sel);
    objc::send(folderView, "addGesturesAndInteractionsIfNecessary"_sel);
    EXPECT_TRUE(swipesOn(folderView).empty());
    EXPECT_FALSE(objc::send<id>(folderView, "grabbers"_sel));
    EXPECT_EQ(objc::send<bool>(folderView, "clipsToBounds"_sel), clips);
}

}  // namespace
}  // namespace stacks
