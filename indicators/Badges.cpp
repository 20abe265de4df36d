// A parent's badge shows the sum of its own and its sub-apps' badges, counting only apps whose
// badges are switched on; while its stack is open it shows its own. A sub-app's badge change is
// passed on to its parents so that they redraw.
#include <algorithm>
#include <cctype>
#include <climits>
#include <unordered_set>

#include "core/Hooks.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "core/State.h"

using namespace objc;

namespace cairn {

namespace {

// A badge's integer reading: a number's value; a text's leading integer (spaces and one sign
// allowed first), 0 when it begins with none; 0 for nil.
int64_t integerReading(const id& badge) {
    if (isKind<"NSNumber">(badge)) return send<int64_t>(badge, "integerValue"_sel);
    std::string_view t = textView(badge);
    size_t i = 0;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) i++;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    int64_t value = 0;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); i++)
        value = value > (LLONG_MAX - 9) / 10 ? LLONG_MAX : value * 10 + (t[i] - '0');
    return negative ? -value : value;
}

// The IDs whose badges are switched on; nil before the host's notification defaults register.
id badgingEnabledIDs() {
    id defaults = state().notificationDefaults;
    return defaults ? send<id>(defaults, "displayIDsWithBadgingEnabled"_sel) : id();
}

// The badging-enabled test of an icon's bundle ID, against IDs read once for all the icons of one
// question.
bool badgingEnabledFor(const id& enabled, const id& bundleID) {
    if (!enabled) return false;
    if (isKind<"NSSet">(enabled)) return send<bool>(enabled, "containsObject:"_sel, bundleID);
    for (const id& displayID : itemsOf(enabled))
        if (equal(displayID, bundleID)) return true;
    return false;
}

bool isOpenParent(const id& icon) {
    id open = state().expandedIconView;
    if (!open) return false;
    id openIcon = iconOf(open);
    if (openIcon == icon) return true;  // the very icon: its bundle ID is the same, without asking
    id openID = appBundleIDOf(openIcon);
    id bundleID = appBundleIDOf(icon);
    return textView(openID) == textView(bundleID);
}

bool aggregating() { return setting<"aggregateBadges">(true); }

// The icon whose badge a sub-app adds: the home screen's own icon of the app where it has one for
// that very application, else a new one. A fresh icon of the same application answers badgeValue
// exactly as the model's does (it comes from the application), and making one would build an
// icon nobody keeps and queue background work for it.
id subAppIcon(const id& bundleID, const id& app) {
    id icon = iconForBundleID(bundleID.get());
    if (app && icon && send<id>(icon, "application"_sel) == app) return icon;
    return send<id>(alloc(hostClass<"SBApplicationIcon">()), "initWithApplication:"_sel, app);
}

// What the badge questions need of an application icon: its bundle ID, its stack (nil for
// none), and whether its badges are switched on. The host asks one icon several questions in a
// row (whether it may show a badge, which kind and which text, the last two asking its badge;
// all of it again when its new view is configured), and each needs these. They stay the same
// while the icon, the stacks list and the switched-on IDs object the host hands out do (only an
// unchangeable one is relied on), so those of the icon asked last are kept and looked up, not
// asked again. An icon alive at the kept address is the kept icon.
const BadgeFacts& factsOf(const id& icon) {
    BadgeFacts& kept = state().lastBadgeIcon;
    bool same = kept.icon == icon.get() && !kept.alive.expired();
    // The kept list is held, so no other list can be at its address.
    if (same && kept.list.get() == CurrentStacks().get()) return kept;
    if (!same) {
        kept = BadgeFacts();
        kept.icon = icon.get();
        kept.alive = icon;
    }
    kept.bundleID = appBundleIDOf(icon);
    kept.list = stacks();
    kept.stack = kept.list->firstWithParent(textView(kept.bundleID));
    return kept;
}

// Whether the host's switched-on IDs object is one that cannot change (a set or a list of a
// kind that has no mutable form), asked once per object it hands out: it hands out the same one
// until the setting or the installed apps change.
bool unchangeable(const id& enabled) {
    static const Object* last = nullptr;
    static weak_id lastAlive;
    static bool lastAnswer = false;
    if (enabled.get() == last && !lastAlive.expired()) return lastAnswer;
    last = enabled.get();
    lastAlive = enabled;
    lastAnswer = (isKind<"NSSet">(enabled) && !isKind<"NSMutableSet">(enabled)) ||
                 (isKind<"NSArray">(enabled) && !isKind<"NSMutableArray">(enabled));
    return lastAnswer;
}

// The badging-enabled test of the icon whose facts were read last, against IDs read once for
// all the icons of one question.
bool ownBadgingEnabled(const id& enabled) {
    BadgeFacts& kept = state().lastBadgeIcon;
    if (enabled && kept.enabledIDs == enabled.get() && !kept.enabledAlive.expired()) return kept.enabled;
    bool answer = badgingEnabledFor(enabled, kept.bundleID);
    if (enabled && unchangeable(enabled)) {
        kept.enabledIDs = enabled.get();
        kept.enabledAlive = enabled;
        kept.enabled = answer;
    }
    return answer;
}

// Whether the icon's app is a parent. Asked before the setting and the open-parent test, which
// change nothing and decide only for a parent: most icons are none, and for them every answer is
// the same without the two.
bool hasStack(const id& icon) { return factsOf(icon).stack != nullptr; }

// Only a parent that is not open shows a sum; every other icon shows its own badge, a text
// badge included, as the host draws it.
bool showsSum(const id& icon) { return hasStack(icon) && aggregating() && !isOpenParent(icon); }

// Parents told of a change in the pass now running, so that a cycle in a stored list stops.
std::unordered_set<std::string>* g_notifiedInPass = nullptr;

void passChangeOn(const std::string& bundleID) {
    std::shared_ptr<const Stacks> held = stacks();
    const std::vector<std::string>& parents = held->parentsOf(bundleID);
    // An app in no stack tells nobody, whatever the setting says: it is read for sub-apps alone.
    if (parents.empty() || !aggregating()) return;
    bool outermost = !g_notifiedInPass;
    std::unordered_set<std::string> notified;
    if (outermost) g_notifiedInPass = &notified;
    for (const std::string& parent : parents)
        if (g_notifiedInPass->insert(parent).second)
            send(iconForBundleID(string(parent).get()), "noteBadgeDidChange"_sel);
    if (outermost) g_notifiedInPass = nullptr;
}

}  // namespace

}  // namespace cairn

namespace cairn::hooks {

namespace SBNotificationDefaults {
Original<void()> orig::_bindAndRegisterDefaults;

void _bindAndRegisterDefaults(Object* self, SEL cmd) {
    orig::_bindAndRegisterDefaults(self, cmd);
    if (self) state().notificationDefaults = self->self();
}
}  // namespace SBNotificationDefaults

namespace SBIconController {
Original<bool(Object*)> orig::iconAllowsBadging;

bool iconAllowsBadging(Object* self, SEL cmd, Object* icon) {
    id i = icon ? icon->self() : id();
    if (isKind<"SBApplicationIcon">(i) && hasStack(i) && !isOpenParent(i)) return true;
    return orig::iconAllowsBadging(self, cmd, icon);
}
}  // namespace SBIconController

namespace SBApplicationIcon {
Original<id()> orig::badgeNumberOrString;
Original<id(int64_t)> orig::accessoryTextForLocation;
Original<int64_t(int64_t)> orig::accessoryTypeForLocation;
Original<void()> orig::noteBadgeDidChange;
Original<void(Object*)> orig::setBadge;

id badgeNumberOrString(Object* self, SEL cmd) {
    id icon = self->self();
    // Read once for the receiver and all its sub-apps: nothing here changes which are switched on.
    id enabled = badgingEnabledIDs();
    id stack = factsOf(icon).stack;
    id own = ownBadgingEnabled(enabled) ? orig::badgeNumberOrString(self, cmd) : integerNumber(0);
    // No parent: its own badge, a text one too (the parent test first, as in hasStack).
    if (!stack || !aggregating() || isOpenParent(icon)) return own;
    __int128 total = integerReading(own);  // wide enough for any sum of a stack's badges
    id controller = send<id>(hostClass<"SBApplicationController">(), "sharedInstance"_sel);
    uint64_t count = countOf(stack);
    for (uint64_t i = 1; i < count; i++) {
        id entry = objectAt(stack, i);
        if (isEmptyText(entry)) continue;
        id app = send<id>(controller, "applicationWithBundleIdentifier:"_sel, entry);
        // An ID no installed app has adds nothing: its icon would be nil. Any other icon of the
        // app found by this exact ID carries this very ID, which the badging test is asked of.
        if (!app) continue;
        if (badgingEnabledFor(enabled, entry)) total += send<int64_t>(subAppIcon(entry, app), "badgeValue"_sel);
    }
    return integerNumber(static_cast<int64_t>(std::clamp<__int128>(total, 0, INT64_MAX)));  // saturates
}

// Both ask the (possibly summing) badge only when the sum is shown: the host's own answer, which
// asks it too, is not needed then.
id accessoryTextForLocation(Object* self, SEL cmd, int64_t location) {
    if (!showsSum(self->self())) return orig::accessoryTextForLocation(self, cmd, location);
    int64_t n = integerReading(send<id>(self, "badgeNumberOrString"_sel));
    if (n < 1) return nullptr;
    // "%i" takes 32 bits: a larger sum shows as the largest it can, not cut to a wrong number.
    return stringWithFormat(text<"%i">(), static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX)));
}

int64_t accessoryTypeForLocation(Object* self, SEL cmd, int64_t location) {
    if (showsSum(self->self())) {
        // Answered by the method above, the badge of an icon that shows the sum is the sum, a
        // number, never nil: it is not added up once more only to be tested (the text, which
        // the host asks next, adds it up). Any other answer is asked for.
        IMP answer = class_getMethodImplementation(object_getClass(self), "badgeNumberOrString"_sel);
        if (answer == reinterpret_cast<IMP>(&badgeNumberOrString)) return 1;
        if (send<id>(self, "badgeNumberOrString"_sel)) return 1;
    }
    return orig::accessoryTypeForLocation(self, cmd, location);
}

void noteBadgeDidChange(Object* self, SEL cmd) {
    orig::noteBadgeDidChange(self, cmd);
    passChangeOn(textOf(appBundleIDOf(self->self())));
}

void setBadge(Object* self, SEL cmd, Object* badge) {
    orig::setBadge(self, cmd, badge);
    send(self, "noteBadgeDidChange"_sel);
}
}  // namespace SBApplicationIcon

namespace SBApplication {
Original<void(Object*)> orig::setBadgeNumberOrString;
Original<void(Object*)> orig::setBadgeValue;

void setBadgeNumberOrString(Object* self, SEL cmd, Object* badge) {
    orig::setBadgeNumberOrString(self, cmd, badge);
    passChangeOn(textOf(send<id>(self, "bundleIdentifier"_sel)));
}

void setBadgeValue(Object* self, SEL cmd, Object* badge) {
    orig::setBadgeValue(self, cmd, badge);
    passChangeOn(textOf(send<id>(self, "bundleIdentifier"_sel)));
}
}  // namespace SBApplication

}  // namespace cairn::hooks
