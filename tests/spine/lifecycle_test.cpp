// What the extension does as the host's life goes on: stacks follow uninstalls and launches,
// clashing extensions are warned about once, and parents show their stack's badges.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/NSUserDefaults.h"
#include "springboard/HomeScreen.h"
#include "tests/spine/Device.h"
#include "tests/stacks/StackSim.h"

using nlohmann::json;

namespace {

const std::string P = "com.apple.podcasts", A = "com.apple.mobilemail", B = "com.example.garageband";

// A list of stacks as JSON (braces alone would read pairs as objects).
json S(std::vector<std::vector<std::string>> stacks) {
    json out = json::array();
    for (auto& stack : stacks) out.push_back(json(stack));
    return out;
}

std::string withStacks(const json& stacks, const std::string& rest) {
    return "defaults write cairnFolders json " + stacks.dump() + "\nrestart\n" + rest;
}

class Lifecycle : public testing::TestWithParam<const char*> {
protected:
    // A fresh sample device, changed by `prepare` before the script runs.
    stacks::SimResult run(const std::string& script,
                          const std::function<void(const std::filesystem::path&)>& prepare = {}) const {
        stacks::SimDevice device;
        if (prepare) prepare(device.path());
        return device.run(script, {"--host", GetParam()});
    }
};

struct UninstallCase {
    const char* name;
    json stacks;
    std::string uninstall;
    json expected;
};

TEST_P(Lifecycle, AnUninstallLeavesAnEmptySlotOrRemovesTheParentsStack) {
    const UninstallCase cases[] = {
        {"SubApp", S({{P, A, B}}), A, S({{P, "", B}})},
        {"Parent", S({{P, A, B}}), P, S({})},
        {"EqualStacksOfTheParent", S({{P, A}, {P, A}}), P, S({})},
        // No stack keeps a sub-icon of an app that is gone.
        {"EveryStackThatHoldsIt", S({{P, A}, {"com.apple.Maps", A}}), A, S({{P, ""}, {"com.apple.Maps", ""}})},
    };
    for (const UninstallCase& c : cases) {
        SCOPED_TRACE(c.name);
        stacks::SimResult run = this->run(withStacks(c.stacks, "uninstall " + c.uninstall + "\ndump\n"));
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.dumps.size(), 1u);
        EXPECT_EQ(run.dumps[0]["stacks"], c.expected);
    }
}

// Apps that are gone when the home screen has launched leave their stacks; the next ones move
// towards the parent, and empty slots stay.
TEST_P(Lifecycle, TheLaunchPassDropsAppsThatAreGone) {
    stacks::SimResult run = this->run(withStacks(
        S({{P, "com.example.gone", A}, {"com.apple.Maps", "", B}, {"com.apple.weather", "com.example.gone"}}),
        "dump\nrestart\ndump\n"));
    ASSERT_EQ(run.dumps.size(), 2u);
    EXPECT_EQ(run.dumps[0]["stacks"], S({{P, A}, {"com.apple.Maps", "", B}, {"com.apple.weather"}}));
    EXPECT_EQ(run.dumps[1]["stacks"], S({{P, A}, {"com.apple.Maps", "", B}})) << "the next start drops it";
}

TEST_P(Lifecycle, AClashingExtensionIsWarnedAboutOnce) {
    auto installBoxy = [](const std::filesystem::path& device) {
        std::ofstream(device / "Library/MobileSubstrate/DynamicLibraries/Boxy3.dylib") << "";
    };
    stacks::SimResult run = this->run("cover-sheet\ndump\ncover-sheet\ndump\n", installBoxy);
    ASSERT_EQ(run.dumps.size(), 2u);
    ASSERT_EQ(run.dumps[0]["alerts"].size(), 1u);
    EXPECT_EQ(run.dumps[0]["alerts"][0]["title"], "Warning");
    EXPECT_EQ(run.dumps[0]["alerts"][0]["buttons"], json({"I understand"}));
    EXPECT_NE(run.dumps[0]["alerts"][0]["message"].get<std::string>().find("Boxy3"), std::string::npos);
    EXPECT_EQ(run.dumps[1]["alerts"].size(), 1u) << "shown once";
}

// The checks follow the libraries folder from one clean-up to the next: an install, a removal
// and a reinstall that leave the folder's modification time in the same second, and a linked
// library whose file goes away and comes back while the folder stays as it was.
class CompatibilityChecks : public testing::TestWithParam<springboard::Generation> {};

TEST_P(CompatibilityChecks, FollowLibrariesInstalledAndRemovedBetweenPasses) {
    spine::Device device;
    device.boot(GetParam());
    auto& home = springboard::HomeScreen::shared();
    const std::filesystem::path libraries = std::filesystem::path(device.path()) / "Library/MobileSubstrate";
    const std::filesystem::path folder = libraries / "DynamicLibraries", boxy = folder / "Boxy3.dylib",
                                target = libraries / "Boxy3-real.dylib";
    // After each change of the folder, its modification time moves within one second.
    long tenths = 0;
    auto sameSecond = [&] {
        const timespec t = {1700000000, ++tenths * 100000000};
        const timespec times[2] = {t, t};
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    };
    auto flag = [] {
        id value = defaults::read("com.hollowpine.cairn", "shownBoxyAlert");
        return value ? std::optional(ns::asNumber(value.get()) && ns::asNumber(value.get())->boolValue())
                     : std::nullopt;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        size_t alerts;  // shown so far
        bool flag;
    };
    const Step steps[] = {
        {"none installed", [&] { sameSecond(); }, 0, false},
        {"nothing changed", [] {}, 0, false},
        {"installed",
         [&] {
             std::ofstream(boxy) << "";
             sameSecond();
         },
         1, true},
        {"nothing changed again", [] {}, 1, true},
        {"removed",
         [&] {
             std::filesystem::remove(boxy);
             sameSecond();
         },
         1, false},
        {"installed again",
         [&] {
             std::ofstream(boxy) << "";
             sameSecond();
         },
         2, true},
        {"replaced by a link",
         [&] {
             std::ofstream(target) << "";
             std::filesystem::remove(boxy);
             std::filesystem::create_symlink("../Boxy3-real.dylib", boxy);
             sameSecond();
         },
         2, true},
        {"the link's file removed", [&] { std::filesystem::remove(target); }, 2, false},
        {"the link's file back", [&] { std::ofstream(target) << ""; }, 3, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        home.presentCoverSheet();
        std::vector<springboard::Alert> alerts = home.alerts();
        ASSERT_EQ(alerts.size(), step.alerts);
        if (!alerts.empty()) {
            EXPECT_NE(alerts.back().message.find("Boxy3"), std::string::npos);
        }
        EXPECT_EQ(flag(), std::optional(step.flag));
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, CompatibilityChecks,
                         testing::Values(springboard::Generation::Legacy, springboard::Generation::Modern),
                         [](const auto& info) {
                             return info.param == springboard::Generation::Legacy ? "Legacy" : "Modern";
                         });

std::optional<std::string> badgeOf(const json& dump, const std::string& bundleID) {
    for (const auto& list : dump["lists"])
        for (const auto& icon : list["icons"])
            if (icon["bundleID"] == bundleID)
                return icon["badge"].is_null() ? std::nullopt : std::optional(icon["badge"].get<std::string>());
    return std::nullopt;
}

// The parent shows the sum of its own and its sub-apps' switched-on badges, its own while open.
TEST_P(Lifecycle, AParentShowsItsStacksBadges) {
    stacks::SimResult run =
        this->run(withStacks(S({{P, A, "", B}}), "badge " + P + " 2\nbadge " + A + " 3\nbadge " + B +
                                                     " 4\ndump\nswipe up " + P + "\nwait 1\ndump\nswipe up " + P +
                                                     "\nwait 1\nbadges " + A + " off\nbadge " + B + " 5\ndump\n"));
    ASSERT_EQ(run.dumps.size(), 3u);
    EXPECT_EQ(badgeOf(run.dumps[0], P), "9");
    EXPECT_EQ(badgeOf(run.dumps[1], P), "2");
    EXPECT_EQ(badgeOf(run.dumps[2], P), "7");
}

// Switching badges off and on reaches the parent's sum and an app in no stack at its next
// redraw, also when that icon was the last one drawn.
TEST_P(Lifecycle, SwitchedBadgesShowAtTheNextRedraw) {
    const std::string C = "com.apple.reminders";
    std::string script = "badge " + C + " 4\nbadge " + A + " 3\nbadge " + P + " 2\ndump\n";
    for (const std::string& step : {P + " off", P + " on", C + " off", C + " on", A + " off"})
        script += "badges " + step + "\ndump\n";
    stacks::SimResult run = this->run(withStacks(S({{P, A}}), script));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.dumps.size(), 6u);
    EXPECT_EQ(badgeOf(run.dumps[0], P), "5");
    EXPECT_EQ(badgeOf(run.dumps[0], C), "4");
    EXPECT_EQ(badgeOf(run.dumps[1], P), "3") << "its own switched off";
    EXPECT_EQ(badgeOf(run.dumps[2], P), "5");
    EXPECT_EQ(badgeOf(run.dumps[3], C), std::nullopt);
    EXPECT_EQ(badgeOf(run.dumps[4], C), "4");
    EXPECT_EQ(badgeOf(run.dumps[5], P), "2") << "the sub-app's switched off";
}

// Badges near the 64-bit limits: the sum is exact, stops at the limit, and shows as the largest
// "%i" can.
TEST_P(Lifecycle, ASumPastTheLimitShowsTheLargestBadge) {
    stacks::SimResult run = this->run(
        withStacks(S({{P, A, B}}), "badge " + P + " 9223372036854775807\nbadge " + A + " 9223372036854775807\nbadge " +
                                       B + " -9223372036854775808\ndump\nbadge " + A + " 1\ndump\n"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.dumps.size(), 2u);
    EXPECT_EQ(badgeOf(run.dumps[0], P), "2147483647");
    EXPECT_EQ(badgeOf(run.dumps[1], P), std::nullopt) << "MAX + 1 + MIN is 0";
}

INSTANTIATE_TEST_SUITE_P(Hosts, Lifecycle, testing::Values("modern", "legacy"));

}  // namespace
