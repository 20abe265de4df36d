// Taps into an open stack and the stack editor's app picker, driven through cairn-sim on both
// host generations: what a tap on a sub-icon launches or opens, what the picker offers and in
// which sections, how search filters, and what choosing an app stores.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UICollectionView.h"
#include "sim/ObjectReader.h"
#include "tests/stacks/StackSim.h"

namespace editor {
namespace {

using stacks::findIcon;
using stacks::json;
using stacks::onAnyList;
using stacks::SimDevice;
using stacks::SimResult;
using stacks::subiconAt;
using stacks::withStacks;

const char* const kHosts[] = {"modern", "legacy"};

// The sample page: Reminders at index 5 (row 1, column 1), so all four slots stand on the page;
// Maps follows it, so taking Maps off the page leaves Reminders in place.
const std::string kParent = "com.apple.reminders";
const std::string kMaps = "com.apple.Maps";
const std::string kChess = "com.example.chess";
const std::string kPuzzle = "com.example.tilepuzzle";

class Editor : public ::testing::TestWithParam<const char*> {
protected:
    SimResult run(const std::string& script) {
        SimResult r = m_device.run(script, {"--host", GetParam()});
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    SimDevice m_device;
};
INSTANTIATE_TEST_SUITE_P(Hosts, Editor, ::testing::ValuesIn(kHosts));

std::vector<std::string> itemsOf(const json& picker, const std::string& title) {
    for (const json& s : picker.at("sections"))
        if (s.at("title") == title) return s.at("items").get<std::vector<std::string>>();
    return {};
}

std::vector<std::string> titlesOf(const json& picker) {
    std::vector<std::string> out;
    for (const json& s : picker.at("sections")) out.push_back(s.at("title").get<std::string>());
    return out;
}

bool offered(const json& picker, const std::string& bundleID) {
    for (const json& s : picker.at("sections"))
        for (const json& item : s.at("items"))
            if (item == bundleID) return true;
    return false;
}

size_t indexIn(const std::vector<std::string>& list, const std::string& item) {
    return static_cast<size_t>(std::find(list.begin(), list.end(), item) - list.begin());
}

// --- Taps on sub-icons -------------------------------------------------------------------------

TEST_P(Editor, ATapOnASubAppLaunchesItNotTheParentAndClosesTheStack) {
    SimResult r = run(withStacks(json::array({json::array({kParent, kChess, kPuzzle})})) + "swipe up " + kParent +
                      "\nwait 1\ntap-slot 2\nwait 1\ndump\n");
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0].at("launched"), json::array({kPuzzle}));
    EXPECT_EQ(r.dumps[0].at("foreground"), kPuzzle);
    EXPECT_TRUE(r.dumps[0].at("open").is_null());
}

TEST_P(Editor, WithCloseOnLaunchOffTheStackStaysOpenAfterTheLaunch) {
    SimResult r = run("defaults write closeOnLaunch bool false\n" +
                      withStacks(json::array({json::array({kParent, kChess, kPuzzle})})) + "swipe up " + kParent +
                      "\nwait 1\ntap-slot 1\nwait 1\ndump\n");
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0].at("launched"), json::array({kChess}));
    EXPECT_TRUE(r.dumps[0].at("open").is_object());
}

TEST_P(Editor, ATapOnTheParentWhileOpenIsTheHostsOwn) {
    // Touches outside the sub-icons are not routed: the parent's own tap launches it.
    SimResult r = run(withStacks(json::array({json::array({kParent, kChess})})) + "swipe up " + kParent +
                      "\nwait 1\ntap " + kParent + "\nwait 1\ndump\n");
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0].at("launched"), json::array({kParent}));
}

// --- The picker's lists ------------------------------------------------------------------------

TEST_P(Editor, APlusSubIconOffersSimilarAndOtherAppsInNameOrderWithoutHiddenOrStackedApps) {
    // The parent of a stack with a sub-app is not offered, nor are its sub-apps; an app whose
    // stack Reminders is not is offered.
    SimResult r =
        run("install com.test.beta Beta weather\ninstall com.test.alpha alpha weather\n"
            "install com.test.gamma gamma weather\n" +
            withStacks(json::array({json::array({kMaps, kChess, "", kPuzzle})})) + "swipe up " + kParent +
            "\nwait 1\ndump\ntap-slot 1\nwait 1\ndump\n");
    ASSERT_EQ(r.dumps.size(), 2u);
    const json& open = r.dumps[0].at("open");
    ASSERT_TRUE(open.is_object());
    ASSERT_EQ(open.at("subicons").size(), 4u);  // a new stack: four plus sub-icons
    for (const json& s : open.at("subicons")) EXPECT_TRUE(s.at("bundleID").is_null());

    const json& picker = r.dumps[1].at("picker");
    ASSERT_TRUE(picker.is_object()) << r.dumps[1].dump();
    EXPECT_EQ(picker.at("title"), "Select app");
    EXPECT_EQ(titlesOf(picker), (std::vector<std::string>{"Similar apps", "Other apps"}));
    EXPECT_EQ(picker.at("marked"), json::array());

    std::vector<std::string> similar = itemsOf(picker, "Similar apps"), other = itemsOf(picker, "Other apps");
    EXPECT_LT(indexIn(similar, "com.apple.mobilenotes"), similar.size());  // productivity, as Reminders
    EXPECT_EQ(indexIn(other, "com.apple.mobilenotes"), other.size());
    // Case does not matter: alpha, Beta, gamma.
    size_t alpha = indexIn(other, "com.test.alpha"), beta = indexIn(other, "com.test.beta"),
           gamma = indexIn(other, "com.test.gamma");
    ASSERT_LT(gamma, other.size());
    EXPECT_LT(alpha, beta);
    EXPECT_LT(beta, gamma);
    for (const std::string& gone : {kParent, kMaps, kChess, kPuzzle, std::string("com.example.helper")})
        EXPECT_FALSE(offered(picker, gone)) << gone;
}

TEST_P(Editor, SearchFiltersByNameInAnyCaseAndClearingItRestoresTheLists) {
    SimResult r = run("install com.test.alpha alpha weather\nswipe up " + kParent +
                      "\nwait 1\ntap-slot 1\nwait 1\ndump\npick-search ALPH\ndump\npick-search zzz\ndump\n"
                      "pick-search \"\"\ndump\n");
    ASSERT_EQ(r.dumps.size(), 4u);
    const json &before = r.dumps[0].at("picker"), &found = r.dumps[1].at("picker"), &none = r.dumps[2].at("picker"),
               &cleared = r.dumps[3].at("picker");
    ASSERT_TRUE(before.is_object());
    EXPECT_EQ(found.at("search"), "ALPH");
    EXPECT_EQ(itemsOf(found, "Other apps"), std::vector<std::string>{"com.test.alpha"});
    EXPECT_EQ(itemsOf(found, "Similar apps"), std::vector<std::string>{});
    // Without a selected app both sections stay, with their headers, even when empty.
    EXPECT_EQ(titlesOf(none), (std::vector<std::string>{"Similar apps", "Other apps"}));
    EXPECT_EQ(cleared.at("sections"), before.at("sections"));
}

TEST_P(Editor, ASubAppInEditingOpensThePickerWithItSelectedAndMarked) {
    SimResult r = run(withStacks(json::array({json::array({kParent, kChess, kPuzzle})})) + "swipe up " + kParent +
                      "\nwait 1\nedit on\nwait 1\ndump\ntap-slot 2\nwait 1\ndump\npick-search zzz\ndump\n");
    ASSERT_EQ(r.dumps.size(), 3u);
    const json* plus = subiconAt(r.dumps[0], 3);
    ASSERT_TRUE(plus) << r.dumps[0].at("open").dump();
    EXPECT_TRUE(plus->at("bundleID").is_null());  // empty slots show plus sub-icons when editing

    const json& picker = r.dumps[1].at("picker");
    ASSERT_TRUE(picker.is_object()) << r.dumps[1].dump();
    EXPECT_EQ(titlesOf(picker), (std::vector<std::string>{"Selected", "Similar apps", "Other apps"}));
    EXPECT_EQ(itemsOf(picker, "Selected"), std::vector<std::string>{kPuzzle});
    EXPECT_EQ(picker.at("marked"), json::array({kPuzzle}));
    EXPECT_FALSE(offered(picker, kChess));

    // The selected app is never filtered; "Other apps" goes once nothing is left in it.
    const json& none = r.dumps[2].at("picker");
    EXPECT_EQ(titlesOf(none), (std::vector<std::string>{"Selected", "Similar apps"}));
    EXPECT_EQ(itemsOf(none, "Selected"), std::vector<std::string>{kPuzzle});
}

// --- Choosing an app ---------------------------------------------------------------------------

struct Choice {
    const char* name;
    json stacks;  // before
    bool edit;    // edit mode first, so that sub-apps open the picker
    int slot;
    std::string chosen;
    json after;
    std::string slotShows;  // "" for a plus sub-icon
};

class PickerChoice : public ::testing::TestWithParam<std::tuple<const char*, Choice>> {};

TEST_P(PickerChoice, StoresTheListAndClosesThePickerAfterAQuarterSecond) {
    const auto& [host, c] = GetParam();
    SimDevice device;
    std::string script = c.stacks.empty() ? "" : withStacks(c.stacks);
    script += "swipe up " + kParent + "\nwait 1\n";
    if (c.edit) script += "edit on\nwait 1\n";
    script += "tap-slot " + std::to_string(c.slot) + "\nwait 1\n";
    // The chosen app may lie below the first screenful: search for it as a user would.
    script += "pick-search " + c.chosen.substr(c.chosen.rfind('.') + 1) + "\npick " + c.chosen +
              "\ndump\nwait 0.2\ndump\nwait 0.1\ndump\n";
    SimResult r = device.run(script, {"--host", host});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u);
    // Stored at once, before the picker has slid away.
    EXPECT_EQ(r.dumps[0].at("stacks"), c.after);
    EXPECT_TRUE(r.dumps[0].at("picker").is_object());
    EXPECT_TRUE(r.dumps[1].at("picker").is_object());
    EXPECT_TRUE(r.dumps[2].at("picker").is_null());

    // The stack stays open and the slot shows the new app, or the plus.
    const json* s = subiconAt(r.dumps[2], c.slot);
    ASSERT_TRUE(s) << r.dumps[2].at("open").dump();
    if (c.slotShows.empty())
        EXPECT_TRUE(s->at("bundleID").is_null());
    else
        EXPECT_EQ(s->at("bundleID"), c.slotShows);

    // The domain file holds the same list.
    SimResult read = device.run("dump\n", {"--host", host});
    ASSERT_EQ(read.dumps.size(), 1u);
    EXPECT_EQ(read.dumps[0].at("stacks"), c.after);
}

const Choice kChoices[] = {
    {"Exchange", json::array({json::array({kParent, kChess, kPuzzle})}), true, 2, kMaps,
     json::array({json::array({kParent, kChess, kMaps})}), kMaps},
    {"TakeOutThroughSelected", json::array({json::array({kParent, kChess, kPuzzle})}), true, 2, kPuzzle,
     json::array({json::array({kParent, kChess, ""})}), ""},
    {"AppendAtPositionFour", json::array({json::array({kParent, kChess})}), true, 4, kMaps,
     json::array({json::array({kParent, kChess, "", "", kMaps})}), kMaps},
    {"NewStackAtPositionThree", json::array(), false, 3, kMaps, json::array({json::array({kParent, "", "", kMaps})}),
     kMaps},
};

INSTANTIATE_TEST_SUITE_P(Cases, PickerChoice,
                         ::testing::Combine(::testing::ValuesIn(kHosts), ::testing::ValuesIn(kChoices)),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param);
                         });

TEST_P(Editor, AnExchangedAppGoesBackToTheHomeScreenAndTheChosenOneLeavesThePage) {
    SimResult r = run(withStacks(json::array({json::array({kParent, kChess, kPuzzle})})) + "swipe up " + kParent +
                      "\nwait 1\nedit on\nwait 1\ntap-slot 2\nwait 1\npick-search Maps\npick " + kMaps +
                      "\nwait 1\ndump\nedit off\nhome\nwait 1\ndump\n");
    ASSERT_EQ(r.dumps.size(), 2u);
    EXPECT_FALSE(onAnyList(r.dumps[0], kMaps));
    EXPECT_TRUE(r.dumps[1].at("open").is_null());
    EXPECT_TRUE(onAnyList(r.dumps[1], kPuzzle));
    EXPECT_FALSE(onAnyList(r.dumps[1], kMaps));
    EXPECT_FALSE(onAnyList(r.dumps[1], kChess));
}

TEST_P(Editor, CancelLeavesTheListAndTheSubIconCanOpenThePickerAgain) {
    const json list = json::array({json::array({kParent, kChess})});
    SimResult r = run(
        withStacks(list) + "swipe up " + kParent +
        "\nwait 1\nedit on\nwait 1\ntap-slot 2\nwait 1\npick-cancel\ndump\nwait 0.3\ndump\ntap-slot 2\nwait 1\ndump\n");
    ASSERT_EQ(r.dumps.size(), 3u);
    EXPECT_TRUE(r.dumps[0].at("picker").is_object());  // still sliding down
    EXPECT_TRUE(r.dumps[1].at("picker").is_null());
    EXPECT_EQ(r.dumps[1].at("stacks"), list);
    EXPECT_TRUE(subiconAt(r.dumps[1], 2)->at("bundleID").is_null());
    EXPECT_TRUE(r.dumps[2].at("picker").is_object());
}

// A tap on the grid while it glides after a flick only stops it: the cell under the finger is
// not chosen. Tapped again once the grid is at rest, it is.
class GlidingPicker : public ::testing::TestWithParam<springboard::Generation> {};
INSTANTIATE_TEST_SUITE_P(Hosts, GlidingPicker,
                         ::testing::Values(springboard::Generation::Modern, springboard::Generation::Legacy),
                         [](const auto& info) {
                             return info.param == springboard::Generation::Legacy ? "Legacy" : "Modern";
                         });

TEST_P(GlidingPicker, ATapWhileTheGridGlidesOnlyStopsIt) {
    stacks::BootedDevice device(GetParam(), json::object());
    std::string error;
    ASSERT_TRUE(device.perform("swipe up " + kParent + "\nwait 1\ntap-slot 1\nwait 1\n", &error)) << error;
    std::shared_ptr<UICollectionView> grid;
    for (const UIViewRef& v : sim::viewsOnScreen())
        if (auto g = objc::cast<UICollectionView>(v); g && !grid) grid = g;
    ASSERT_TRUE(grid);
    ASSERT_TRUE(device.perform("drag-at 187 600 0 -300 0.2\nwait 0.1\n", &error)) << error;
    ASSERT_TRUE(grid->isDecelerating());

    // A cell wholly inside the part of the grid on the screen.
    const CGRect shown = CGRectIntersection(sim::screenFrameOf(grid.get()), CGRectMake(0, 0, 375, 667));
    std::optional<CGPoint> target;
    std::string app;
    for (const auto& s : grid->m_shown) {
        CGRect f = sim::screenFrameOf(s.view.get());
        auto id = sim::readString(s.view, objc::sel_registerName("bundleID"));
        bool inside = CGRectGetMinY(f) >= CGRectGetMinY(shown) + 5 && CGRectGetMaxY(f) <= CGRectGetMaxY(shown) - 5;
        if (s.item < 0 || !id || target || !inside) continue;
        target = sim::centreOf(f);
        app = *id;
    }
    ASSERT_TRUE(target);
    injectTouches(tapSequence(*target));
    EXPECT_FALSE(grid->isDecelerating());
    runloop::advance(1);
    json d = device.dump();
    EXPECT_TRUE(d.at("picker").is_object()) << "still open";
    EXPECT_EQ(d.at("stacks"), json::array());

    injectTouches(tapSequence(*target));  // the grid has not moved since
    runloop::advance(1);
    d = device.dump();
    EXPECT_TRUE(d.at("picker").is_null());
    EXPECT_EQ(d.at("stacks"), json::array({json::array({kParent, app})}));
}

}  // namespace
}  // namespace editor
