// Nothing leaves the home screen stuck: sequences of ordinary actions that once left icons dimmed
// and dead, a stack marked open with nothing shown, or a parent's force touch showing another
// app's menu, each run on both host generations, both directions and both docks, with the
// invariant of Invariant.h checked after every line and the probes at the end.
#include <gtest/gtest.h>

#include <filesystem>

#include "sim/Dump.h"
#include "sim/ObjectReader.h"
#include "sim/SampleDevice.h"
#include "springboard/HomeScreen.h"
#include "springboard/controllers/SBCoverSheetPresentationManager.h"
#include "tests/stacks/CheckedRun.h"
#include "tests/stacks/StackSim.h"

namespace fs = std::filesystem;
using namespace objc::literals;

namespace stacks {
namespace {

const std::string N = "com.apple.mobilenotes", R = "com.apple.reminders", M = "com.apple.Maps",
                  S = "com.apple.mobilesafari", C = "com.apple.camera";

// Where a sequence runs.
struct Host {
    springboard::Generation generation;
    bool rightToLeft;
    springboard::DockStyle dock;
    std::string name() const {
        return std::string(generation == springboard::Generation::Legacy ? "Legacy" : "Modern") +
               (rightToLeft ? "Rtl" : "Ltr") + (dock == springboard::DockStyle::Floating ? "Floating" : "");
    }
};
const Host kHosts[] = {
    {springboard::Generation::Legacy, false, springboard::DockStyle::Classic},
    {springboard::Generation::Legacy, true, springboard::DockStyle::Classic},
    {springboard::Generation::Modern, false, springboard::DockStyle::Classic},
    {springboard::Generation::Modern, true, springboard::DockStyle::Classic},
    {springboard::Generation::Modern, false, springboard::DockStyle::Floating},
    {springboard::Generation::Modern, true, springboard::DockStyle::Floating},
};

using Dump = nlohmann::ordered_json;
// One more thing to hold after a line: "" when it does, else what is wrong.
using Check = std::function<std::string(const Dump&)>;
struct Expect {
    size_t line;  // 0-based
    Check check;
};

struct Sequence {
    std::string name;
    json settings;  // the extension's domain before the first boot, the stacks list included
    std::vector<std::string> lines;
    std::vector<Expect> expects;
};

json stacksOf(std::initializer_list<std::vector<std::string>> stacks) {
    json list = json::array();
    for (const auto& s : stacks) list.push_back(s);
    return list;
}
json withList(json list, json settings = json::object()) {
    settings["cairnFolders"] = std::move(list);
    return settings;
}
const json kPageStack = stacksOf({{N, R, M}});
const json kDockStack = stacksOf({{S, R, M}});

std::vector<Sequence> faultSequences();

std::string text(const Dump& value) { return value.is_null() ? "null" : value.dump(); }

Check menuIs(const std::string& app) {
    return [app](const Dump& d) {
        return d.at("menu") == app ? "" : "the menu is " + text(d.at("menu")) + ", not " + app;
    };
}
Check openIs(const std::string& app) {
    return [app](const Dump& d) {
        Dump open = d.at("open").is_null() ? Dump() : d.at("open").at("parent");
        bool ok = app.empty() ? open.is_null() : open == app;
        return ok ? "" : "the open stack is " + text(open) + ", not " + (app.empty() ? "none" : app);
    };
}
// The app stands at that index of the first page, on its grid place, and so do the others:
// no hole, nothing moved.
Check pageIntact(const std::string& app, size_t index) {
    return [app, index](const Dump& d) -> std::string {
        for (const auto& list : d.at("lists")) {
            if (list.at("kind") != "page" || list.at("index") != 0) continue;
            const auto& icons = list.at("icons");
            if (icons.size() <= index || icons[index].at("bundleID") != app)
                return app + " is no longer at index " + std::to_string(index) + " of page 0";
            bool rtl = springboard::bootOptions().rightToLeft;
            for (size_t i = 0; i < icons.size(); i++) {
                double column = static_cast<double>(i % 4), row = static_cast<double>(i / 4);
                double x = 27 + 87 * (rtl ? 3 - column : column), y = 14 + 90 * row;
                if (icons[i].at("frame")[0] != x || icons[i].at("frame")[1] != y)
                    return text(icons[i].at("bundleID")) + " is off its grid place " + std::to_string(i);
            }
            return "";
        }
        return "no page 0";
    };
}
// The app stands at that index of the first page, on its grid place.
Check standsAt(const std::string& app, size_t index) {
    return [app, index](const Dump& d) -> std::string {
        const auto& icons = d.at("lists")[0].at("icons");
        if (icons.size() <= index || icons[index].at("bundleID") != app)
            return app + " is no longer at index " + std::to_string(index) + " of page 0";
        bool rtl = springboard::bootOptions().rightToLeft;
        double column = static_cast<double>(index % 4), row = static_cast<double>(index / 4);
        double x = 27 + 87 * (rtl ? 3 - column : column), y = 14 + 90 * row;
        return icons[index].at("frame")[0] == x && icons[index].at("frame")[1] == y ? "" : app + " has moved";
    };
}
Check absentFromPages(const std::string& app) {
    return [app](const Dump& d) {
        std::string kind;
        return findIcon(json::parse(d.dump()), app, &kind) ? app + " is still shown in the " + kind : "";
    };
}

// The force-touch recogniser of the app's icon view on screen: back on its own view, and its
// remembered view (if any) that same view.
Check recogniserHome(const std::string& app) {
    return [app](const Dump&) -> std::string {
        id view = springboard::HomeScreen::shared().iconViewOnScreen(app);
        id recognizer = sim::readObject(view, "appIconForceTouchGestureRecognizer"_sel);
        if (!recognizer) return "no force-touch recogniser on " + app;
        if (sim::readObject(recognizer, "view"_sel) != view) return "the recogniser of " + app + " acts elsewhere";
        id old = sim::readObject(recognizer, "oldView"_sel);
        if (old && old != view) return "the recogniser of " + app + " remembers another view";
        return "";
    };
}
Check neverMoved(const std::string& app) {
    return [app](const Dump&) -> std::string {
        id view = springboard::HomeScreen::shared().iconViewOnScreen(app);
        id recognizer = sim::readObject(view, "appIconForceTouchGestureRecognizer"_sel);
        return sim::readObject(recognizer, "oldView"_sel) ? "the recogniser of " + app + " was moved" : "";
    };
}

Check searchShown(bool shown) {
    return [shown](const Dump& d) {
        return d.at("search") == shown ? "" : std::string("search is ") + (shown ? "not shown" : "shown");
    };
}
Check everySubiconEditing() {
    return [](const Dump& d) -> std::string {
        if (d.at("open").is_null()) return "no stack is open";
        const auto& subicons = d.at("open").at("subicons");
        if (subicons.size() != 4) return "the stack shows " + std::to_string(subicons.size()) + " positions, not 4";
        for (const auto& s : subicons)
            if (s.at("editing") != true) return "a sub-icon is not in editing state";
        return "";
    };
}

UIViewRef firstViewOfKind(const char* className) {
    for (const UIViewRef& v : sim::viewsOnScreen())
        if (sim::isKind(v, className)) return v;
    return nullptr;
}
// The dock draws over the page (its layer raised), so that a dock stack's sub-icons show there.
Check dockRaised() {
    return [](const Dump&) -> std::string {
        UIViewRef dock = firstViewOfKind("SBDockView");
        if (!dock) return "";  // the floating dock: its platter is checked instead
        return dock->layer()->zPosition() == 99999
                   ? ""
                   : "the dock's z-position is " + std::to_string(dock->layer()->zPosition());
    };
}
// The floating dock's platter never clips, whatever it is asked, while its backdrop clips itself
// with the platter's corner radius.
Check platterUnclipped() {
    return [](const Dump&) -> std::string {
        UIViewRef platter = firstViewOfKind("SBFloatingDockPlatterView");
        if (!platter) return "";
        objc::send(platter, "setClipsToBounds:"_sel, true);
        if (platter->clipsToBounds()) return "the platter clips its content";
        auto backdrop = objc::cast<UIView>(objc::send<id>(platter, "substitutedBackdropView"_sel));
        if (!backdrop) return "the platter has no backdrop";
        if (!backdrop->clipsToBounds()) return "the backdrop does not clip";
        if (backdrop->layer()->cornerRadius() != platter->layer()->cornerRadius())
            return "the backdrop's corner radius is not the platter's";
        return "";
    };
}

// The cover sheet's icon animator, held back while a stack is open, is cleaned up once it closes.
Check iconAnimatorCleanedUp() {
    return [](const Dump&) -> std::string {
        return springboard::coverSheetManager()->m_iconAnimatorActive ? "the icon animator was never cleaned up" : "";
    };
}

// Every way out of an open stack, as the settings say it should or should not close it.
std::vector<Sequence> dismissalTriggers() {
    struct Trigger {
        const char* name;
        json settings;
        std::vector<std::string> lines;  // after the stack of N has opened
        bool closes;
        Check also = {};
    };
    const std::vector<Trigger> triggers = {
        {"ATapOnThePage", {}, {"tap-at 300 500"}, true},
        {"ATapOnThePageWithoutTapToClose", {{"tapToClose", false}}, {"tap-at 300 500"}, false},
        {"AScroll", {}, {"scroll 1"}, true},
        {"AScrollWithStacksSwitchedOff", {}, {"defaults write enabled bool NO", "scroll 1"}, true},
        {"TheHomeButton", {}, {"home"}, true},
        {"TheHomeButtonWithoutCollapseOnPress", {{"collapseOnPress", false}}, {"home"}, false},
        {"ASubAppLaunched", {}, {"tap-slot 1"}, true},
        {"ASubAppLaunchedWithoutCloseOnLaunch", {{"closeOnLaunch", false}}, {"tap-slot 1"}, false},
        {"AnAppLaunchedFromTheDock", {}, {"tap com.apple.mobilephone"}, true},
        {"AFolderOpened", {}, {"open-folder Utilities"}, true},
        {"TheCoverSheet",
         {{"tapToClose", false}, {"collapseOnPress", false}, {"closeOnLaunch", false}},
         {"cover-sheet"},
         true,
         iconAnimatorCleanedUp()},
        {"TheLock", {}, {"lock"}, true, iconAnimatorCleanedUp()},
        {"ADragOfTheParent", {}, {"drag " + N + " 290 290"}, true},
        {"ADragOfAnotherIcon", {{"tapToClose", false}}, {"drag " + C + " 290 470"}, true},
        {"TheParentUninstalled", {}, {"uninstall " + N}, true},
        {"AShownSubAppUninstalled", {}, {"uninstall " + R}, true},
        {"AnotherAppUninstalled", {}, {"uninstall " + C}, true},
        {"ASecondSwipeOnTheParent", {}, {"swipe up " + N}, true},
        {"ASwipeOnAnotherApp", {{"tapToClose", false}}, {"swipe up " + C}, true},
    };
    std::vector<Sequence> out;
    for (const Trigger& t : triggers) {
        Sequence seq{t.name, withList(kPageStack, t.settings), {"swipe up " + N}, {{0, openIs(N)}}};
        for (const std::string& line : t.lines) seq.lines.push_back(line);
        seq.expects.push_back({seq.lines.size() - 1, openIs(t.closes ? "" : N)});
        if (t.also) seq.expects.push_back({seq.lines.size() - 1, t.also});
        out.push_back(std::move(seq));
    }
    // Edit mode while a stack is open edits the stack: it reopens with four positions in editing.
    out.push_back({"EditModeReopensTheStackForEditing",
                   withList(kPageStack),
                   {"swipe up " + N, "edit on", "edit off", "home"},
                   {{1, everySubiconEditing()}, {3, openIs("")}}});
    return out;
}

// Search by a downward swipe on a page or by a tap on the status bar, as "spotlightAccess" says.
std::vector<Sequence> searchAccess() {
    struct Access {
        const char* name;
        json settings;
        std::vector<std::string> before;
        bool bySwipe, byTap;
    };
    const std::vector<Access> settings = {
        {"ByDefault", {}, {}, true, false},
        {"SwipeDown", {{"spotlightAccess", "swipeDown"}}, {}, true, false},
        {"SwipeDownWithAStackOpen", {}, {"swipe up " + N}, true, false},
        {"TapSB", {{"spotlightAccess", "tapSB"}}, {}, false, true},
        {"TapSBWithAFolderOpen", {{"spotlightAccess", "tapSB"}}, {"open-folder Utilities"}, false, false},
        {"TapSBWhileLocked", {{"spotlightAccess", "tapSB"}}, {"lock"}, false, false},
        {"Neither", {{"spotlightAccess", "none"}}, {}, false, false},
        // The host's own search gesture, left alone.
        {"TapSBWithStacksSwitchedOff", {{"spotlightAccess", "tapSB"}, {"enabled", false}}, {}, true, false},
    };
    std::vector<Sequence> out;
    for (const Access& a : settings) {
        for (bool swipe : {true, false}) {
            Sequence seq{std::string("Search") + (swipe ? "BySwipe" : "ByStatusBarTap") + a.name,
                         withList(kPageStack, a.settings),
                         a.before,
                         {}};
            seq.lines.push_back(swipe ? "swipe-at 187 520 down" : "status-bar-tap");
            seq.expects.push_back({seq.lines.size() - 1, searchShown(swipe ? a.bySwipe : a.byTap)});
            out.push_back(std::move(seq));
        }
    }
    return out;
}

const std::vector<Sequence>& sequences() {
    static const std::vector<Sequence> all = [] {
        std::vector<Sequence> list = faultSequences();
        for (auto* more : {&dismissalTriggers, &searchAccess})
            for (Sequence& s : more()) list.push_back(std::move(s));
        list.push_back({"TheDockDrawsOverThePageAndThePlatterNeverClips",
                        withList(kDockStack),
                        {"swipe up " + S},
                        {{0, dockRaised()}, {0, platterUnclipped()}, {0, openIs(S)}}});
        return list;
    }();
    return all;
}

std::vector<Sequence> faultSequences() {
    return {
        // 1. The parent's force touch moved onto a sub-icon comes back, with the menu or without.
        {"ForceTouchOnASubiconGivesTheRecogniserBack",
         withList(kPageStack),
         {"swipe up " + N, "force-touch-slot 2", "dismiss-menu", "force-touch " + N, "dismiss-menu", "tap-at 300 500",
          "force-touch " + N, "dismiss-menu", "swipe up " + N, "tap-slot 2"},
         {{1, menuIs(M)}, {2, recogniserHome(N)}, {3, menuIs(N)}, {6, menuIs(N)}, {7, recogniserHome(N)}}},
        {"ForceTouchOnASubiconThenTheStackClosed",
         withList(kPageStack),
         {"swipe up " + N, "force-touch-slot 2", "dismiss-menu", "tap-at 300 500", "force-touch " + N},
         {{3, openIs("")}, {3, recogniserHome(N)}, {4, menuIs(N)}}},
        {"TheStackClosedWhileASubAppsMenuIsShown",
         withList(kPageStack),
         {"swipe up " + N, "force-touch-slot 2", "home", "dismiss-menu", "force-touch " + N},
         {{1, menuIs(M)}, {3, openIs("")}, {3, recogniserHome(N)}, {4, menuIs(N)}}},
        // A light press on a sub-app (its launch leaving the stack open) shows no menu and moves
        // nothing for good.
        {"APressOnASubiconThatEndsWithoutAMenu",
         withList(kPageStack, {{"closeOnLaunch", false}}),
         {"swipe up " + N, "tap-slot 2", "home", "force-touch " + N},
         {{1, openIs(N)}, {1, recogniserHome(N)}, {3, menuIs(N)}}},
        {"ASecondRetargetingKeepsTheFirstOwnView",
         withList(kPageStack),
         {"swipe up " + N, "force-touch-slot 2", "dismiss-menu", "force-touch-slot 1", "dismiss-menu",
          "force-touch " + N, "dismiss-menu", "swipe up " + R},
         {{2, recogniserHome(N)},
          {3, menuIs(R)},
          {4, recogniserHome(N)},
          {5, menuIs(N)},
          {7, openIs("")},
          {7, recogniserHome(N)}}},
        {"AForceTouchOnAPlusSubiconOrBesideTheSubiconsMovesNothing",
         json::object(),
         {"swipe up " + C, "force-touch-slot 1", "pick-cancel", "force-touch " + C},
         {{2, neverMoved(C)}, {3, menuIs(C)}, {3, neverMoved(C)}}},
        // 2. The parent uninstalled while its stack is open: the stack closes.
        {"TheParentUninstalledWhileOpen",
         withList(kPageStack),
         {"swipe up " + N, "uninstall " + N, "tap-at 300 500", "home", "edit on", "edit off", "swipe up " + C},
         {{1, openIs("")}, {6, openIs(C)}}},
        // 3. A dock stack closed by a scroll or the home button restores the page it dimmed.
        {"ADockStackClosedByAScroll", withList(kDockStack), {"swipe up " + S, "scroll 1", "scroll 0"}, {}},
        {"ADockStackOpenedOnPageOneClosedByHome", withList(kDockStack), {"scroll 1", "swipe up " + S, "home"}, {}},
        // 4. A folder closed with a stack open in it: the stack closes; another one opens next.
        {"AFolderClosedByHome",
         withList(stacksOf({{"com.apple.calculator", "com.apple.compass", R}})),
         {"open-folder Utilities", "swipe up com.apple.calculator", "home", "swipe up " + N, "tap-slot 1",
          "pick-cancel"},
         {{2, openIs("")}, {3, openIs(N)}}},
        {"AFolderClosedByCloseFolder",
         withList(stacksOf({{"com.apple.calculator", "com.apple.compass", R}})),
         {"open-folder Utilities", "swipe up com.apple.calculator", "close-folder", "swipe up " + N},
         {{2, openIs("")}, {3, openIs(N)}}},
        {"AFolderClosedByATapOutside",
         withList(stacksOf({{"com.apple.calculator", "com.apple.compass", R}})),
         {"open-folder Utilities", "swipe up com.apple.calculator", "tap-at 20 100", "swipe up " + N},
         {{2, openIs("")}, {3, openIs(N)}}},
        // 5. Drags while a stack is open restore everything, the dragged icon and the page too.
        {"ADragOfTheDockParent",
         withList(kDockStack),
         {"badge " + R + " 2", "swipe up " + S, "drag " + S + " 200 300"},
         {{2, openIs("")}}},
        {"ADragOfADimmedIconThatStillTakesTouches",
         withList(kPageStack, {{"tapToClose", false}}),
         {"swipe up " + N, "drag " + C + " 200 400"},
         {{1, openIs("")}}},
        {"ADragOfThePageParentKeepsItsGrabbersAndSum",
         withList(kPageStack),
         {"badge " + R + " 2", "badge " + M + " 5", "swipe up " + N, "drag " + N + " 290 290"},
         {{3, openIs("")}}},
        // 6. A long press on a sub-icon drags nothing.
        {"ALongPressOnASubiconIsNoDragOfTheParent",
         withList(kPageStack),
         {"swipe up " + N, "drag " + R + " 200 400"},
         {{1, openIs(N)}, {1, standsAt(N, 4)}}},
        // 7. The plus sub-icon's tap swallows no later tap-to-close.
        {"APlusSubiconsTapSwallowsNoLaterTap",
         json::object(),
         {"swipe up " + C, "tap-slot 3", "pick-cancel", "tap-at 300 500"},
         {{3, openIs("")}}},
        // 8. "tapToClose" switched off while open: the icons take touches again.
        {"TapToCloseSwitchedOffWhileOpen",
         withList(kPageStack),
         {"swipe up " + N, "defaults write tapToClose bool NO", "home"},
         {{2, openIs("")}}},
        // 9. The stored list changes: the parent's grabbers and sum follow at once.
        {"ASubAppUninstalled", withList(kPageStack), {"badge " + R + " 2", "badge " + M + " 5", "uninstall " + R}, {}},
        {"AFirstBootCleansAStackOfAnAppNotInstalled", withList(stacksOf({{N, "com.gone.app", R, M}})), {"wait 0"}, {}},
        {"ASubAppShownInTheOpenStackUninstalled",
         withList(kPageStack),
         {"swipe up " + N, "uninstall " + M},
         {{1, openIs("")}}},
        // 10. Stacks switched on while running: the sub-apps leave the page without holes.
        {"StacksSwitchedOnWhileRunning",
         withList(kPageStack, {{"enabled", false}}),
         {"defaults write enabled bool YES", "swipe up " + N, "tap-at 300 500"},
         {{2, pageIntact(N, 4)}, {2, absentFromPages(R)}, {2, absentFromPages(M)}}},
        // 11. A text badge of an app that is no parent is shown as it is.
        {"ATextBadgeOfAnAppThatIsNoParent",
         withList(kPageStack),
         {"badge " + C + " new", "badge com.example.chess !"},
         {}},
        // A long press on a sub-icon asks for edit mode, which reopens the stack for editing; a
        // second request must not reopen it again under the picker a sub-icon has opened, or
        // the pick edits a stack nobody sees (found by the walk).
        {"EditModeAskedAgainWhileAPickerIsOpen",
         withList(stacksOf({{"com.example.books", "com.apple.Preferences", S, "com.apple.calculator", C},
                            {"com.apple.mobilecal", "com.apple.mobileslideshow", "com.apple.VoiceMemos", N,
                             "com.apple.measure"}}),
                  {{"collapseOnPress", false}}),
         {"scroll 1", "swipe down com.example.books", "drag com.apple.calculator 242 598", "force-touch-slot 1",
          "edit on ; pick com.apple.compass"},
         {}},
        {"EditModeAskedAgainWhileAPickerIsOpenThenATapOnThePicker",
         withList(stacksOf({{"com.apple.news", "com.apple.Preferences", "com.example.pages", "com.apple.facetime"}})),
         {"swipe up com.apple.news", "drag com.apple.Preferences 277 490",
          "swipe up com.apple.Preferences ; edit on ; tap com.apple.Music"},
         {}},
        // Stacks switched off while open: every way out still closes it and undoes it.
        {"StacksSwitchedOffWhileOpenThenScrolled",
         withList(kPageStack),
         {"swipe up " + N, "defaults write enabled bool NO", "scroll 1", "defaults write enabled bool YES"},
         {{2, openIs("")}}},
    };
}

struct Case {
    Host host;
    size_t sequence;
};
void PrintTo(const Case& c, std::ostream* os) { *os << sequences()[c.sequence].name << " on " << c.host.name(); }

class Closing : public ::testing::TestWithParam<Case> {};

TEST_P(Closing, LeavesNothingStuck) {
    const Case& c = GetParam();
    const Sequence& seq = sequences()[c.sequence];
    char pattern[] = "/tmp/stacks-closing-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    fs::path dir = pattern, device = dir / "device";
    std::string error;
    ASSERT_TRUE(sim::writeSampleDevice(device.string(), &error)) << error;
    ASSERT_TRUE(writeSettings(device, seq.settings, &error)) << error;

    CheckOptions options;
    options.generation = c.host.generation;
    options.rightToLeft = c.host.rightToLeft;
    options.dock = c.host.dock;
    options.reachability = true;
    options.expect = [&seq](size_t step) {
        std::vector<std::string> out;
        Dump d;
        for (const Expect& e : seq.expects) {
            if (e.line != step) continue;
            if (d.is_null()) d = sim::dumpState();
            if (std::string v = e.check(d); !v.empty()) out.push_back("expected: " + v);
        }
        return out;
    };
    CheckedOutcome outcome = runChecked(device.string(), seq.lines, options);
    EXPECT_FALSE(outcome.failed()) << outcome.report();
    fs::remove_all(dir);
}

std::vector<Case> allCases() {
    std::vector<Case> out;
    for (const Host& h : kHosts)
        for (size_t s = 0; s < sequences().size(); s++) out.push_back({h, s});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Sequences, Closing, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return sequences()[info.param.sequence].name + "_" + info.param.host.name();
                         });

}  // namespace
}  // namespace stacks
