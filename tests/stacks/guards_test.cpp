// When a swipe opens a stack and when it does not: the swipe direction setting, edit mode, folder
// icons, the dock setting, and the settings that switch stacks off or forbid new ones.
#include <gtest/gtest.h>

#include <optional>

#include "tests/stacks/StackSim.h"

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

}  // namespace
}  // namespace stacks
