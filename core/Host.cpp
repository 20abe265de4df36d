/*
 * Turns calls from the extension into messages to the host's classes and UIKit, so that callers
 * deal in ids and std::function rather than selectors. What outlives a call is held in two ways: a
 * bundle ID is tied to its icon, while the resource path, the closure class and the closures
 * themselves stay for the life of the process. A closure travels from processClosure() through the
 * class made by closureClass(), whose `invoke` runs the stored body.
 */
#include "core/Host.h"

#include "core/Classes.h"
#include "core/Paths.h"
#include "platform/dispatch/dispatch.h"

using namespace objc;

namespace cairn {

namespace {
// Only its address matters, as the key of the associated object; the value is not read.
const char kBundleIDKey = 0;
}  // namespace

id appBundleIDOf(const id& icon) {
    if (id kept = objc_getAssociatedObject(icon.get(), &kBundleIDKey)) return kept;
    id bundleID = bundleIDOf(icon);
    // A nil answer is not kept, so an icon that has no bundle ID yet is asked again next time.
    if (bundleID && isKind<"SBApplicationIcon">(icon)) objc_setAssociatedObject(icon.get(), &kBundleIDKey, bundleID);
    return bundleID;
}

id installedApplication(const id& bundleID) {
    id controller = send<id>(hostClass<"SBApplicationController">(), "sharedInstance"_sel);
    id app = send<id>(controller, "applicationWithBundleIdentifier:"_sel, bundleID);
    return app && !send<bool>(app, "isUninstalled"_sel) ? app : id();
}

CGSize defaultIconSize() {
    Class iconView = hostClass<"SBIconView">();
    if (respondsTo(iconView, "defaultIconSize"_sel))  // a class method: the class is asked
        return send<CGSize>(iconView, "defaultIconSize"_sel);
    return frameOf(make(iconView)).size;
}

std::vector<id> shownListViews() {
    id controller = sharedIconController();
    id root = send<id>(controller, "_rootFolderController"_sel);
    std::vector<id> lists = itemsOf(send<id>(root, "iconListViews"_sel));  // the dock's among them
    id current = send<id>(controller, "_currentFolderController"_sel);
    // With no folder open the current controller may be the root itself; without the second test
    // its lists would be returned twice.
    if (current && current != root)
        for (const id& list : itemsOf(send<id>(current, "iconListViews"_sel))) lists.push_back(list);
    return lists;
}

id bundleImage(const char* name) {
    static const id path = string(installPath(kResourceBundlePath));
    id bundle = send<id>(hostClass<"NSBundle">(), "bundleWithPath:"_sel, path);
    return send<id>(hostClass<"UIImage">(), "imageNamed:inBundle:"_sel, string(name), bundle);
}

void applyScale(const id& view, double scale) {
    // At 0 the view keeps whatever transform it already has; it is not reset to the identity.
    if (scale != 0) send(view, "setTransform:"_sel, CGAffineTransformMakeScale(scale, scale));
}

void animate(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
    Class view = hostClass<"UIView">();
    if (completion)
        send(view, "animateWithDuration:animations:completion:"_sel, duration, std::move(animations),
             std::move(completion));
    else
        send(view, "animateWithDuration:animations:"_sel, duration, std::move(animations));
}

void animateSpring(double duration, double damping, double velocity, std::function<void()> animations) {
    send(hostClass<"UIView">(),
         "animateWithDuration:delay:usingSpringWithDamping:initialSpringVelocity:options:animations:completion:"_sel,
         duration, 0.0, damping, velocity, UIViewAnimationOptionCurveLinear, std::move(animations),
         std::function<void(bool)>());
}

void onMainQueue(std::function<void()> block) {
    // Even with no delay the block is queued, so it never runs inside this call, not even on the
    // main thread.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 0), dispatch_get_main_queue(), std::move(block));
}

void onMainQueueAfter(double seconds, std::function<void()> block) {
    // The fraction survives until the cast: 0.25 seconds becomes 250,000,000 nanoseconds.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), std::move(block));
}

namespace {
using Body = std::function<void()>;

// CairnClosure: an NSObject whose `invoke` runs the block in its variable `_body`.
Class closureClass() {
    static const Class cls = [] {
        Class c = allocateClass("NSObject", "CairnClosure");
        // The variable must be added before objc_registerClassPair, since a registered class takes
        // no new ones.
        addIvar<Body>(c, "_body");
        class_addMethod(c, "invoke"_sel, imp([](Object* self, SEL) {
                            if (Body body = ivarValue<Body>(self, ivar<"CairnClosure", "_body">())) body();
                        }),
                        "v@:");
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}
}  // namespace

id processClosure(void (*body)()) {
    // Held by a pointer that is not deleted, so no destructor releases the closures at exit. Each
    // call adds one more, and calls must not overlap, as the list has no lock.
    static std::vector<id>* kept = new std::vector<id>;
    id closure = make(closureClass());
    setIvarValue(closure.get(), ivar<"CairnClosure", "_body">(), Body(body));
    kept->push_back(closure);
    return closure;
}

const id& expandedIconChangedName() { return text<"com.hollowpine.cairn-expandedIconChanged">(); }

void postExpandedIconChanged() {
    id center = send<id>(hostClass<"NSNotificationCenter">(), "defaultCenter"_sel);
    // Delivery is synchronous: observers have run by the time this returns.
    send(center, "postNotificationName:object:"_sel, expandedIconChangedName(), nullptr);
}

}  // namespace cairn
