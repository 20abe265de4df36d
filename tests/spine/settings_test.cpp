// The settings readers, and which settings are read when.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/plist.h"
#include "tests/spine/Device.h"
#include "tests/stacks/StackSim.h"

using namespace objc;
using springboard::Generation;

namespace {

struct BoolCase {
    const char* key;
    id stored;  // null: nothing stored
    bool defaultValue;
    bool expected;
};

TEST(Settings, PreferencesBoolReadsTheBooleanOrTheDefault) {
    // Where the stored value has a boolean reading, the default is its opposite, so a pass proves
    // that the stored value was read: 0 with a default of true must give false.
    const BoolCase cases[] = {
        {"enabled", nullptr, true, true},
        {"disableInDock", nullptr, false, false},
        {"aggregateBadges", ns::integer(0), true, false},
        {"aggregateBadges", ns::integer(1), false, true},
        {"tapToClose", ns::boolean(false), true, false},
        {"closeOnLaunch", ns::str("YES"), false, true},
        {"collapseOnPress", ns::str("no"), true, false},
        // A value without a boolean reading falls back to the default.
        {"hapticEnabled", ns::strings({"x"}), true, true},
        {"allowNew", ns::dictionary(), false, false},
    };
    spine::Device device;
    device.boot(Generation::Modern);
    auto preferencesBool = spine::exported<bool(const Object*, bool)>("PreferencesBool");
    for (const BoolCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + ns::describe(c.stored));
        // A later row overwrites an earlier one with the same key: aggregateBadges goes from 0 to
        // 1 within one boot, so the reader has to see each write without a restart.
        ASSERT_TRUE(defaults::write("com.hollowpine.cairn", c.key, c.stored));
        EXPECT_EQ(preferencesBool(ns::str(c.key).get(), c.defaultValue), c.expected);
    }
}

TEST(Settings, PreferencesStringReturnsTheStoredValueUnchanged) {
    spine::Device device(spine::withSettings({{"visualIndicator", ns::integer(3)}}));
    device.boot(Generation::Modern);
    auto preferencesString = spine::exported<id(const Object*, const Object*)>("PreferencesString");
    // Nothing is stored under spotlightAccess, so the default comes back. The 3 stored under
    // visualIndicator stays a number, which describe prints without quotes.
    EXPECT_EQ(ns::describe(preferencesString(ns::str("spotlightAccess").get(), ns::str("swipeDown").get())),
              "\"swipeDown\"");
    EXPECT_EQ(ns::describe(preferencesString(ns::str("visualIndicator").get(), ns::str("grabbers").get())), "3");
}

// The indicator style is read once at start: a change while running shows at the next start.
TEST(Settings, TheIndicatorStyleIsReadOnceAtStart) {
    spine::Device device(spine::withSettings({{"visualIndicator", ns::str("grabbers")}}));
    device.boot(Generation::Modern);
    // Here the export is a variable, not a function: the lambda reads it afresh on each call, so a
    // change to it would show.
    auto style = [] { return ns::text(*spine::exported<id>("visualIndicator")); };
    EXPECT_EQ(style(), "grabbers");
    // As the settings screen, another process, writes it.
    ASSERT_TRUE(ns::writePropertyList(
        device.domainFile(), ns::dictionary({{"visualIndicator", ns::str("none")}, {"cairnFolders", ns::array()}})));
    auto preferencesString = spine::exported<id(const Object*, const Object*)>("PreferencesString");
    // The reader already sees the new file while the variable keeps its value, which separates the
    // stored setting from the style in use.
    EXPECT_EQ(ns::text(preferencesString(ns::str("visualIndicator").get(), nullptr)), "none");
    EXPECT_EQ(style(), "grabbers");
}

}  // namespace

namespace {

// Gives 0 also when no list holds the icon.
size_t grabbersOf(const nlohmann::json& state, const std::string& bundleID) {
    for (const auto& list : state["lists"])
        for (const auto& icon : list["icons"])
            if (icon["bundleID"] == bundleID) return icon["grabbers"].size();
    return 0;
}

TEST(Settings, AChangedIndicatorStyleShowsAfterTheNextStart) {
    stacks::SimDevice device;
    // The first restart loads a parent with two sub-apps before the style is changed. The two
    // swipes then open and close the stack, so its two grabbers are built anew before the first
    // dump; only the second restart picks up the new style.
    std::vector<nlohmann::json> dumps =
        device
            .run(
                R"(defaults write cairnFolders json [["com.apple.podcasts","com.example.pages","com.example.garageband"]]
restart
defaults write visualIndicator string none
swipe up com.apple.podcasts
swipe up com.apple.podcasts
wait 1
dump
restart
dump
)")
            .dumps;
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(grabbersOf(dumps[0], "com.apple.podcasts"), 2u) << "rebuilt with the style read at start";
    EXPECT_EQ(grabbersOf(dumps[1], "com.apple.podcasts"), 0u);
}

}  // namespace
