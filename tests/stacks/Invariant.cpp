/*
 * Compares the live home screen with rules that must hold once it is at rest, then acts on it to
 * see that it still responds. The settings are recorded at boot and later changes are marked after
 * each step; that record decides which rules can be judged. The rule check sets the icons of all
 * lists against the stored stacks, and the probes call it again after their own actions. A broken
 * rule becomes a text with its kind before the first colon, and an empty vector means none was
 * found. It must all run in the process that booted the home screen, because it reads that
 * process's objects.
 */
#include "tests/stacks/Invariant.h"

#include <cmath>
#include <map>
#include <set>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/device.h"
#include "platform/foundation/plist.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "sim/Actions.h"
#include "sim/ObjectReader.h"
#include "sim/OpenStack.h"
#include "sim/Picker.h"
#include "sim/Script.h"
#include "springboard/HomeScreen.h"
#include "springboard/SpringBoard.h"
#include "springboard/model/SBApplication.h"
#include "springboard/model/SBNotificationDefaults.h"
#include "springboard/views/SBIconListView.h"
#include "springboard/views/SBIconView.h"

using namespace objc::literals;

namespace stacks {

namespace {

const char* const kDomain = "com.hollowpine.cairn";
const CGRect kScreen = CGRectMake(0, 0, 375, 667);

// The settings as the extension reads them: numbers by value, texts as boolValue reads them.
bool setting(const char* key, bool fallback) {
    // A number 0 reads as false and a text such as "YES" as true. A missing value, or one of
    // another type such as a list, gives the fallback.
    id value = defaults::read(kDomain, key);
    if (ns::asNumber(value) || ns::asString(value)) return objc::send<bool>(value, "boolValue"_sel);
    return fallback;
}
std::string textSetting(const char* key, const std::string& fallback) {
    id value = defaults::read(kDomain, key);
    return value ? ns::text(value) : fallback;
}

springboard::HomeScreen& home() { return springboard::HomeScreen::shared(); }

// Gives an empty string for an icon with no bundle ID, which callers take as the sign of a folder
// icon.
std::string appOf(const UIView* iconView) {
    auto bundleID =
        sim::readString(sim::readObject(const_cast<UIView*>(iconView)->self(), "icon"_sel), "applicationBundleID"_sel);
    return bundleID ? *bundleID : std::string();
}

std::string nameOf(const UIView* iconView) {
    std::string app = appOf(iconView);
    return app.empty() ? "a folder icon" : app;
}

std::string listName(const springboard::HomeScreen::ListInfo& info) {
    if (info.kind == "folder") return "folder " + info.name + " page " + std::to_string(info.index);
    if (info.kind == "page") return "page " + std::to_string(info.index);
    return info.kind;
}

struct ShownList {
    springboard::HomeScreen::ListInfo info;
    std::vector<UIViewRef> icons;
};

// A snapshot: an action may move or replace icon views, so the probes ask for the lists again
// instead of keeping an earlier result.
std::vector<ShownList> shownLists() {
    std::vector<ShownList> out;
    for (const auto& info : home().lists()) {
        ShownList list{info, {}};
        for (const id& v : home().iconViews(info.listView))
            if (auto view = objc::cast<UIView>(v)) list.icons.push_back(view);
        out.push_back(std::move(list));
    }
    return out;
}

// The stored list as the extension holds it.
std::vector<std::vector<std::string>> storedStacks() {
    std::vector<std::vector<std::string>> out;
    const NSArray* list =
        ns::asArray(sim::readObject(sim::sharedInstanceOf("CairnIconController"), "cairnFolders"_sel));
    if (!list) return out;
    // A member that is not a list becomes an empty stack, which stackOf passes over.
    for (const id& stack : *list) {
        std::vector<std::string> entries;
        if (const NSArray* a = ns::asArray(stack))
            for (const id& e : *a) entries.push_back(ns::text(e));
        out.push_back(std::move(entries));
    }
    return out;
}

// A parent's stack: the first stack of the list with that parent (a later one is nobody's).
const std::vector<std::string>* stackOf(const std::vector<std::vector<std::string>>& stacks,
                                        const std::string& parent) {
    // The result points into `stacks`, so the caller must keep that vector alive and unchanged
    // while using it. An empty name has no stack, even if a stored stack begins with an empty
    // entry.
    for (const auto& s : stacks)
        if (!s.empty() && s[0] == parent) return parent.empty() ? nullptr : &s;
    return nullptr;
}

// Whether the list view's tap-to-close recogniser (the extension's, whose target is one of its
// closures) is switched on: it is exactly while the extension holds a stack open.
bool tapToCloseArmed(const id& listView) {
    auto* list = dynamic_cast<UIView*>(listView.get());
    if (!list) return false;
    for (const id& r : list->gestureRecognizers()) {
        auto* tap = dynamic_cast<UITapGestureRecognizer*>(r.get());
        if (!tap || !tap->m_enabled) continue;
        // Targets are held weakly. One that is gone locks to null and does not count, so a
        // recogniser left behind without its closure is not taken as armed.
        for (const id& t : tap->m_targets) {
            auto* target = dynamic_cast<UIGestureRecognizerTarget*>(t.get());
            id object = target ? target->m_target.lock() : id();
            if (object && std::string(objc::class_getName(objc::object_getClass(object.get()))) == "CairnClosure")
                return true;
        }
    }
    return false;
}

// The sides of the icon a view's grabbers peek out on, from their frames: 1 top, 2 right,
// 3 bottom, 4 left, 5 the bottom-left corner, 0 anything else.
std::multiset<int> grabberSides(const UIViewRef& iconView) {
    // A multiset, so that two grabbers on one side are not mistaken for one.
    std::multiset<int> sides;
    const NSArray* grabbers = ns::asArray(sim::readObject(iconView, "grabbers"_sel));
    if (!grabbers) return sides;
    double half = iconView->bounds().size.width / 2;
    for (const id& g : *grabbers) {
        auto view = objc::cast<UIView>(g);
        if (!view) continue;
        CGRect f = view->frame();
        double dx = CGRectGetMidX(f) - half, dy = CGRectGetMidY(f) - half;
        // Offsets within 2 points of the centre count as centred. On an icon 60 wide, a grabber
        // centred at (30, 2) has dx 0 and dy -28, which makes the top, side 1. One at the bottom
        // right fits no side and gives 0, which never matches an expected side.
        auto band = [](double d) { return d < -2 ? -1 : d > 2 ? 1 : 0; };
        int x = band(dx), y = band(dy);
        int side = x == 0 && y < 0   ? 1
                   : x > 0 && y == 0 ? 2
                   : x == 0 && y > 0 ? 3
                   : x < 0 && y == 0 ? 4
                   : x < 0 && y > 0  ? 5
                                     : 0;
        sides.insert(side);
    }
    return sides;
}

std::multiset<int> expectedSides(const std::vector<std::string>& stack) {
    std::multiset<int> sides;
    bool rtl = springboard::bootOptions().rightToLeft;
    for (size_t i = 1; i < stack.size(); i++) {
        if (stack[i].empty()) continue;
        // Slots 1 to 4 have a side each and every later one adds another corner: {P, A, "", B, C,
        // D, E} gives 1, 3, 4, 5, 5.
        int side = i <= 4 ? static_cast<int>(i) : 5;
        // Right to left swaps right and left: 6 - 2 is 4 and 6 - 4 is 2. Top, bottom and the
        // corner stay.
        if (rtl && (side == 2 || side == 4)) side = 6 - side;
        sides.insert(side);
    }
    return sides;
}

std::string describe(const std::multiset<int>& sides) {
    static const char* const names[] = {"?", "top", "right", "bottom", "left", "corner"};
    std::string out = "[";
    for (int s : sides) out += std::string(out.size() > 1 ? " " : "") + names[s];
    return out + "]";
}

// Badges: what the host draws for a badge value, and the sum a parent shows.
std::string hostText(const id& badge) {
    // A number 0 draws nothing, while a text badge is drawn as it stands.
    if (auto* n = ns::asNumber(badge)) return n->integerValue() != 0 ? std::to_string(n->integerValue()) : "";
    return ns::text(badge);
}

id ownBadge(const std::string& app) {
    auto controller = springboard::applicationController();
    auto a = controller ? controller->application(app) : nullptr;
    // With badging off for the app, its badge counts as absent, both for its own icon and in a
    // parent's sum.
    return a && springboard::isBadgingEnabled(app) ? a->badge() : id();
}

// The value the extension answers for an app: a parent's sum (nullopt on a cycle), else its own.
std::optional<int64_t> shownValue(const std::vector<std::vector<std::string>>& stacks, const std::string& app,
                                  std::set<std::string>* visiting) {
    const std::vector<std::string>* stack = stackOf(stacks, app);
    if (!stack) return springboard::badgeIntegerReading(ownBadge(app));
    // `visiting` holds the parents on the way down to this app, so meeting one again means a
    // cycle. The entry is erased on the way out, so an app reached through two separate branches
    // is counted twice and is not a cycle.
    if (!visiting->insert(app).second) return std::nullopt;
    int64_t total = springboard::badgeIntegerReading(ownBadge(app));
    for (size_t i = 1; i < stack->size(); i++) {
        const std::string& sub = (*stack)[i];
        // A sub-app skipped here adds nothing, not even the badges of a stack of its own.
        // Otherwise the sums nest: A with 1, its sub-app B with 2 and its sub-app C with 0, where
        // C is the parent of D with 4, give 1 + 2 + 4 = 7.
        if (sub.empty() || sub == app || !springboard::applicationController()->application(sub) ||
            !springboard::isBadgingEnabled(sub))
            continue;
        auto value = shownValue(stacks, sub, visiting);
        if (!value) return std::nullopt;
        total += *value;
    }
    visiting->erase(app);
    return std::max<int64_t>(total, 0);
}

std::string openParentApp(const std::optional<sim::OpenStack>& open) { return open ? appOf(open->parent.get()) : ""; }

}  // namespace

// Call after the boot and before the first step, or a change made by a step would be taken for the
// value at start.
BootHistory historyAtBoot() {
    BootHistory h;
    h.visualIndicator = textSetting("visualIndicator", "grabbers");
    h.aggregateAtBoot = setting("aggregateBadges", true);
    h.subappAccess = textSetting("subappAccess", "either");
    h.enabledAtBoot = setting("enabled", true);
    h.enabledWasOff = !h.enabledAtBoot;
    return h;
}

// The flags are set and never cleared: switching "enabled" off and on again leaves both of its
// flags set. A change undone between two calls goes unseen, so it has to be called after every
// step.
void noteSettings(BootHistory* history) {
    bool enabled = setting("enabled", true);
    if (!enabled) history->enabledWasOff = true;
    if (enabled != history->enabledAtBoot) history->enabledChanged = true;
    if (setting("aggregateBadges", true) != history->aggregateAtBoot) history->aggregateChanged = true;
}

std::vector<std::string> stuckViolations(const BootHistory& history) {
    std::vector<std::string> out;
    auto open = sim::findOpenStack();
    std::string parent = openParentApp(open);
    std::vector<ShownList> lists = shownLists();
    bool menuShown = home().menuBundleID().has_value();

    bool armed = false;
    // The mark and the stack shown are found separately, one from the recognisers and one from the
    // views, so each of the two mismatches below can be told apart.
    for (const ShownList& l : lists) armed = armed || tapToCloseArmed(l.info.listView);
    if (armed && !open) out.push_back("marked-open: the stack is marked open with nothing shown");
    if (open && !armed) out.push_back("open-unmarked: a stack of " + parent + " is shown but not marked open");
    if (open) {
        // Only a sub-icon wholly outside the screen counts, since one that is partly visible still
        // has an intersection with an area.
        for (const UIViewRef& s : open->subicons)
            if (CGRectIsEmpty(CGRectIntersection(sim::screenFrameOf(s.get()), kScreen)))
                out.push_back("subicon-off-screen: a sub-icon of " + parent + " is off the screen");
    }

    // Which lists the open stack may have dimmed: its own, and for a dock parent the page shown.
    const UIView* parentList = nullptr;
    if (open) {
        parentList = open->parent->superview();
        // The parent icon may sit one view deeper than the list itself, so the search goes up one
        // more level when the first is not a list.
        if (parentList && !dynamic_cast<const SBIconListView*>(parentList)) parentList = parentList->superview();
    }
    bool dockParent = dynamic_cast<const SBDockIconListView*>(parentList) != nullptr;
    int page = home().currentPage();

    std::vector<std::vector<std::string>> stacks = storedStacks();
    // Once stacks have been off in this boot the grabber rule is dropped for the rest of it. The
    // indicator is the value at boot, not the one stored now.
    bool grabbersShown = setting("enabled", true) && !history.enabledWasOff && history.visualIndicator != "none";
    bool sums = setting("aggregateBadges", true) && !history.aggregateChanged;

    for (const ShownList& l : lists) {
        bool dimmable = open && (l.info.listView.get() == parentList ||
                                 (dockParent && l.info.kind == "page" && l.info.index == page));
        for (const UIViewRef& v : l.icons) {
            std::string where = nameOf(v.get()) + " in " + listName(l.info);
            bool isParent = open && v == open->parent;
            bool plain = v->alpha() == 1 && v->isUserInteractionEnabled();
            // A plain icon is fully opaque and takes touches. Any other is a fault when no stack
            // is open, outside the lists the open stack may dim, and on the open parent itself.
            // Inside those lists the opacity must be 0.3 or 1, with a small allowance for
            // rounding, so an opaque icon that takes no touches passes there.
            if (!plain && (!dimmable || isParent))
                out.push_back(std::string(open ? "dimmed-outside" : "dimmed-closed") + ": " + where + " alpha " +
                              std::to_string(v->alpha()) + (v->isUserInteractionEnabled() ? "" : ", untouchable"));
            else if (!plain && std::abs(v->alpha() - 0.3) > 1e-6 && std::abs(v->alpha() - 1) > 1e-6)
                out.push_back("dim-level: " + where + " alpha " + std::to_string(v->alpha()));

            id recognizer = sim::readObject(v, "appIconForceTouchGestureRecognizer"_sel);
            // Not judged while a menu is shown. At rest the recogniser kept by an icon view must
            // be attached to that same view.
            if (recognizer && !menuShown && sim::readObject(recognizer, "view"_sel) != v)
                out.push_back("force-touch-elsewhere: the force-touch recogniser of " + where +
                              " acts for another view");

            std::string app = appOf(v.get());
            // Folder icons have no stack or badge of their own to compare, and the open parent is
            // left out of both rules.
            if (app.empty() || isParent) continue;
            if (grabbersShown) {
                const std::vector<std::string>* stack = stackOf(stacks, app);
                // An app that is no parent is expected to have an empty set, so a grabber left on
                // it is reported too.
                std::multiset<int> want = stack ? expectedSides(*stack) : std::multiset<int>{};
                std::multiset<int> have = grabberSides(v);
                if (have != want)
                    out.push_back("grabbers: " + where + " shows " + describe(have) + " for " + describe(want));
            }
            if (sums) {
                std::string shown = home().badgeText(v).value_or("");
                std::string want;
                if (stackOf(stacks, app)) {
                    std::set<std::string> visiting;
                    auto sum = shownValue(stacks, app, &visiting);
                    // The sum of a cycle has no expected value. This leaves the whole icon, so a
                    // rule added below the badges would be skipped for it as well.
                    if (!sum) continue;  // a cycle in the stored list
                    // Sums below 1 show no badge, and large ones stop at the 32-bit limit:
                    // 3000000000 is expected as 2147483647.
                    want = *sum >= 1 ? std::to_string(std::min<int64_t>(*sum, INT32_MAX)) : "";
                } else {
                    want = hostText(ownBadge(app));
                }
                if (shown != want) out.push_back("badge: " + where + " shows \"" + shown + "\" for \"" + want + "\"");
            }
        }
    }
    if (open && !menuShown) {
        // The icon view inside a sub-icon is not among the lists' icons, so its recogniser is
        // checked here.
        for (const UIViewRef& s : open->subicons) {
            id iconView = sim::readObject(s, "iconView"_sel);
            id recognizer = sim::readObject(iconView, "appIconForceTouchGestureRecognizer"_sel);
            if (recognizer && sim::readObject(recognizer, "view"_sel) != iconView)
                out.push_back("force-touch-elsewhere: the force-touch recogniser of a sub-icon of " + parent +
                              " acts for another view");
        }
    }
    return out;
}

namespace {

// One action of a probe; false when it could not be done.
bool act(const std::string& line) {
    std::vector<sim::Action> actions;
    sim::ScriptError error;
    // `line` must hold exactly one action, since the wait is taken from the second place. The wait
    // runs even when the action failed, so a caller can check the state at once; the result is
    // that of the action alone.
    if (!sim::parseScript(line + "\nwait 1\n", &actions, &error)) return false;
    std::string message;
    bool ok = sim::performAction(actions[0], springboard::bootOptions().device, &message);
    sim::performAction(actions[1], springboard::bootOptions().device, &message);
    return ok;
}

std::vector<std::string> visibleApps() {
    std::vector<std::string> apps;
    for (const ShownList& l : shownLists()) {
        bool visible = l.info.kind == "dock" || l.info.kind == "folder" ||
                       (l.info.kind == "page" && l.info.index == home().currentPage());
        // An open folder covers the rest, so then only its own icons count.
        if (home().openFolderName() && l.info.kind != "folder") visible = false;
        if (!visible) continue;
        // The same app can have views in several lists. Only the one the home screen itself finds
        // for the app is kept, because the actions name an app and would reach that view.
        for (const UIViewRef& v : l.icons)
            if (std::string app = appOf(v.get()); !app.empty() && home().iconViewOnScreen(app) == v)
                apps.push_back(app);
    }
    return apps;
}

bool inDock(const std::string& app) {
    for (const ShownList& l : shownLists())
        if (l.info.kind == "dock")
            for (const UIViewRef& v : l.icons)
                if (appOf(v.get()) == app) return true;
    return false;
}

}  // namespace

std::vector<std::string> probeViolations(const BootHistory& history, const std::string&) {
    std::vector<std::string> out;
    // Out of the way first, as a user would: the menu, the picker, the lock, an app in front
    // (the home button, which closes an open stack unless "collapseOnPress" says otherwise).
    if (home().menuBundleID()) act("dismiss-menu");
    if (sim::findPicker()) act("pick-cancel");
    if (home().isLocked()) act("unlock");
    if (home().foregroundApp()) act("home");
    // The order goes from what lies in front to what lies behind. Results are ignored here,
    // because what did not go away shows up in the probes below.
    if (home().openFolderName()) act("close-folder");

    if (auto open = sim::findOpenStack()) {
        std::string parent = appOf(open->parent.get());
        for (const UIViewRef& s : open->subicons) {
            auto app = sim::readString(s, "bundleID"_sel);
            auto position = sim::positionOf(s);
            bool editing = sim::readBool(s, "isEditing"_sel).value_or(false);
            // Passes over sub-icons without an app, without a position or in editing. Just the
            // first one left is tried, as the break ends the loop.
            if (!app || app->empty() || !position || editing) continue;
            if (!act("force-touch-slot " + std::to_string(*position)) || home().menuBundleID() != *app)
                out.push_back("probe-menu: a force touch on the sub-icon of " + *app + " shows " +
                              home().menuBundleID().value_or("no menu"));
            // Sent whether or not the menu was right, so that a wrong one does not stay up for the
            // next probe.
            act("dismiss-menu");
            break;
        }
        for (const std::string& v : stuckViolations(history)) out.push_back("after a sub-icon's menu, " + v);
        if (!act("force-touch " + parent) || home().menuBundleID() != parent)
            out.push_back("probe-menu: a force touch on the open parent " + parent + " shows " +
                          home().menuBundleID().value_or("no menu"));
        act("dismiss-menu");
        // A scroll to the page shown closes any open stack.
        act("scroll " + std::to_string(home().currentPage()));
        if (sim::findOpenStack()) out.push_back("probe-close: a scroll leaves the stack of " + parent + " open");
        for (const std::string& v : stuckViolations(history)) out.push_back("after a close, " + v);
        // Stops at a fault found with the open stack, since the probes below count on that stack
        // being closed and the screen in order.
        if (!out.empty()) return out;
    }

    std::vector<std::string> apps = visibleApps();
    if (!apps.empty()) {
        // Takes the middle one: index 2 of five. Half the size is always a valid index when the
        // list is not empty.
        const std::string& app = apps[apps.size() / 2];
        if (!act("force-touch " + app) || home().menuBundleID() != app)
            out.push_back("probe-menu: a force touch on " + app + " shows " +
                          home().menuBundleID().value_or("no menu"));
        act("dismiss-menu");
    }

    // If a step left edit mode on, only leaving it is tried.
    if (!home().isEditing()) {
        act("edit on");
        if (!home().isEditing()) out.push_back("probe-edit: edit mode is refused");
    }
    act("edit off");
    if (home().isEditing()) out.push_back("probe-edit: edit mode does not end");
    for (const std::string& v : stuckViolations(history)) out.push_back("after edit mode, " + v);

    // A swipe on a parent (or, when new stacks are allowed, on any app) opens its stack.
    std::string access = textSetting("subappAccess", "either");
    // The swipe is tried only if the access setting is the one the boot began with and one of the
    // three values known here.
    if (!setting("enabled", true) || access != history.subappAccess ||
        (access != "either" && access != "swipeUp" && access != "swipeDown"))
        return out;
    // With stacks off at start the host's own search gesture was left on: it takes a downward
    // swipe until the host next asks it to change.
    if (access == "swipeDown" && !history.enabledAtBoot) return out;
    std::vector<std::vector<std::string>> stacks = storedStacks();
    std::string target;
    // A parent with a usable sub-app wins over any other app. Without one, the first app that is
    // not ruled out serves, provided new stacks are allowed: with X and Y plain and Z a parent, X
    // is noted first and Z then replaces it. If neither kind is found, no swipe is made.
    for (const std::string& app : visibleApps()) {
        if (setting("disableInDock", false) && inDock(app)) continue;
        bool openable = false;  // a sub-app shown in one of the four slots
        // Only slots 1 to 4 make a stack openable here, and a slot that names the parent itself
        // does not count.
        if (const std::vector<std::string>* stack = stackOf(stacks, app))
            for (size_t i = 1; i < stack->size() && i <= 4; i++)
                openable = openable || (!(*stack)[i].empty() && (*stack)[i] != app);
        if (openable || (target.empty() && setting("allowNew", true))) target = app;
        if (openable) break;
    }
    if (target.empty()) return out;
    // "either" is tried with an upward swipe.
    act(std::string("swipe ") + (access == "swipeDown" ? "down " : "up ") + target);
    auto open = sim::findOpenStack();
    if (!open || appOf(open->parent.get()) != target)
        out.push_back("probe-swipe: a swipe on " + target + " opens " +
                      (open ? "the stack of " + appOf(open->parent.get()) : std::string("nothing")));
    // The stack is left open at the end, so nothing that needs a closed one may follow.
    for (const std::string& v : stuckViolations(history)) out.push_back("after opening, " + v);
    return out;
}

}  // namespace stacks
