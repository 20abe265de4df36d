// Small helpers for reaching the host and the platform by class name and selector, the only way
// the extension reaches them.
#pragma once

#include <atomic>
#include <functional>

#include "core/Foundation.h"
#include "platform/coregraphics/geometry.h"
#include "platform/uikit/constants.h"

namespace cairn {

inline objc::id sharedIconController() {
    return objc::send<objc::id>(hostClass<"SBIconController">(), "sharedInstance"_sel);
}

// The host's application of an installed app; nil for an app it does not know or has uninstalled.
objc::id installedApplication(const objc::id& bundleID);

// View basics, sent as a caller on the phone would.
// Each takes an id or an object pointer.
template <class V>
objc::id superviewOf(const V& v) {
    return objc::send<objc::id>(v, "superview"_sel);
}
template <class V>
CGRect frameOf(const V& v) {
    return objc::send<CGRect>(v, "frame"_sel);
}
template <class V>
objc::id iconOf(const V& iconView) {
    return objc::send<objc::id>(iconView, "icon"_sel);
}
template <class V>
objc::id bundleIDOf(const V& icon) {
    return objc::send<objc::id>(icon, "applicationBundleID"_sel);
}
// The same, asked of an application icon once and then kept on it: its application, and so its
// bundle ID, never changes, and every redraw of its view asks the badge and grabber questions,
// each of which needs it. Any other icon is asked every time.
objc::id appBundleIDOf(const objc::id& icon);
// The view's subviews, as the platform hands them out (a copy).
template <class V>
std::vector<objc::id> subviewsOf(const V& v) {
    return itemsOf(objc::send<objc::id>(v, "subviews"_sel));
}
// The home screen's icon list views now: every page and the dock, then an open folder's pages.
std::vector<objc::id> shownListViews();

inline bool isRightToLeft() {
    objc::id app = objc::send<objc::id>(hostClass<"UIApplication">(), "sharedApplication"_sel);
    return objc::send<int64_t>(app, "userInterfaceLayoutDirection"_sel) == UIUserInterfaceLayoutDirectionRightToLeft;
}

// The host icon view's image size: SBIconView's defaultIconSize where the class answers it, else
// the frame size of a new SBIconView.
CGSize defaultIconSize();

// The resource bundle's image of that name, loaded afresh (nil when missing).
objc::id bundleImage(const char* name);

// A view's transform scaled by `scale` about its centre; 0 means no scaling.
void applyScale(const objc::id& view, double scale);

// UIView's animation class methods.
void animate(double duration, std::function<void()> animations, std::function<void(bool)> completion = {});
void animateSpring(double duration, double damping, double velocity, std::function<void()> animations);

// Main-queue deferrals.
void onMainQueue(std::function<void()> block);                       // next turn
void onMainQueueAfter(double seconds, std::function<void()> block);  // later on the clock

// The local notification posted whenever a stack opens or closes, and its name.
const objc::id& expandedIconChangedName();
void postExpandedIconChanged();

// A closure object for the whole process, as a gesture recogniser's target with the action
// `invoke`. Recognisers do not own their targets; the process keeps these alive.
objc::id processClosure(void (*body)());

// The main screen's bounds.
inline CGRect screenBounds() {
    return objc::send<CGRect>(objc::send<objc::id>(hostClass<"UIScreen">(), "mainScreen"_sel), "bounds"_sel);
}

// Takes the host icon view's accessory (badge) view off it, where it has one.
inline void removeBadgeView(const objc::id& iconView) {
    if (objc::id badge = objc::send<objc::id>(iconView, "valueForKey:"_sel, text<"_accessoryView">()))
        objc::send(badge, "removeFromSuperview"_sel);
}

// A host icon view of the default size at the origin, showing the icon without its badge: the
// mask of an overlay cut to an app's shape.
inline objc::id badgelessIconView(const objc::id& icon) {
    CGSize size = defaultIconSize();
    objc::id view = objc::send<objc::id>(objc::alloc(hostClass<"SBIconView">()), "initWithFrame:"_sel,
                                         CGRectMake(0, 0, size.width, size.height));
    objc::send(view, "setIcon:"_sel, icon);
    removeBadgeView(view);
    return view;
}

}  // namespace cairn
