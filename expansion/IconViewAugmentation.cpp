// What every home-screen icon view gets for stacks: the three attached properties, the stack
// swipe and its action, the floating dock's swipe made to wait for it, and the removal of a
// sub-app's icon view from its list.
#include "core/Hooks.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "expansion/StackGeometry.h"
#include "interaction/DismissalTriggers.h"

using namespace objc;

namespace cairn::hooks::SBIconView {

namespace {
// One key per attached property.
const char kGrabbersKey = 0;
const char kSubiconsKey = 0;
const char kSwipeGestureKey = 0;

// What the grabbers key holds for a list set to nil, which is not made again when read.
const id& noList() {
    static const id none = make(hostClass<"NSObject">());
    return none;
}
}  // namespace

Original<id(int64_t)> orig::initWithContentType;
Original<void()> orig::addGesturesAndInteractionsIfNecessary;
Original<void()> orig::didMoveToWindow;
Original<void()> orig::prepareForReuse;

namespace {
// The swipe's direction mask for the setting; 0 for a value that keeps the platform's default.
uint64_t swipeDirection() {
    id accessSetting = settingText<"subappAccess", "either">();
    std::string_view access = textView(accessSetting);
    if (access == "either") return UISwipeGestureRecognizerDirectionUp | UISwipeGestureRecognizerDirectionDown;
    if (access == "swipeUp") return UISwipeGestureRecognizerDirectionUp;
    if (access == "swipeDown") return UISwipeGestureRecognizerDirectionDown;
    return 0;
}
}  // namespace

// The swipe is read and stored where its accessors keep it: they are this extension's own, and
// sending them would find the same object.
void cairnInit(Object* self, SEL) {
    id old = objc_getAssociatedObject(self, &kSwipeGestureKey);
    // Only this gives a view a swipe, and never to these two: a view with one is neither.
    if (!old && (isKind<"SBFolderIconView">(self) || isKind<"SBStarkIconView">(self))) return;
    // Grabbers and sub-icons lie outside the icon's bounds.
    send(self, "setClipsToBounds:"_sel, false);
    // A nil grabbers list becomes an empty one, made when it is first read (see grabbers below).
    if (id list = objc_getAssociatedObject(self, &kGrabbersKey); list && list == noList())
        objc_setAssociatedObject(self, &kGrabbersKey, id());
    uint64_t direction = swipeDirection();
    // The host gives a new view its gestures right after making it, so this usually runs again on
    // a view whose recogniser nobody has seen: still on it, set as the setting reads now, on a view
    // in no window (no touch or dock has reached it). A new one, the same in all but its address,
    // would go last in the view's list; the old one is kept there instead of being replaced. One
    // last in the view's list is on the view.
    if (old && direction && send<uint64_t>(old, "direction"_sel) == direction && !send<id>(self, "window"_sel)) {
        id recognizers = send<id>(self, "gestureRecognizers"_sel);
        uint64_t count = countOf(recognizers);
        if (count != 0 && objectAt(recognizers, count - 1) == old) return;
        if (send<id>(old, "view"_sel).get() == self) {
            send(self, "removeGestureRecognizer:"_sel, old);
            send(self, "addGestureRecognizer:"_sel, old);
            return;
        }
    }
    if (old) send(self, "removeGestureRecognizer:"_sel, old);

    id swipe =
        send<id>(alloc(hostClass<"UISwipeGestureRecognizer">()), "initWithTarget:action:"_sel, self, "didSwipe"_sel);
    // Any other value keeps the platform's default direction.
    if (direction) send(swipe, "setDirection:"_sel, direction);
    send(self, "addGestureRecognizer:"_sel, swipe);
    objc_setAssociatedObject(self, &kSwipeGestureKey, swipe);
}

id initWithContentType(Object* self, SEL cmd, int64_t contentType) {
    id view = orig::initWithContentType(self, cmd, contentType);
    if (view) send(view, "cairnInit"_sel);
    return view;
}

void addGesturesAndInteractionsIfNecessary(Object* self, SEL cmd) {
    orig::addGesturesAndInteractionsIfNecessary(self, cmd);
    send(self, "cairnInit"_sel);
}

// An open stack whose parent leaves the window closes. Inside the floating dock, the dock's own
// swipe-handling pan waits until the stack swipe on this icon has failed. Adding the requirement
// again changes nothing.
void didMoveToWindow(Object* self, SEL cmd) {
    orig::didMoveToWindow(self, cmd);
    closeIfParentLeftWindow(self);
    id controller = send<id>(self, "_viewControllerForAncestor"_sel);
    if (!isKind<"SBFloatingDockViewController">(controller)) return;
    id dockView = send<id>(controller, "dockView"_sel);
    const Ivar* recognizersIvar = class_getInstanceVariable(object_getClass(dockView.get()), "_gestureRecognizers");
    if (!recognizersIvar) return;
    id swipe = send<id>(self, "cairnSwipeGesture"_sel);
    for (const id& recognizer : itemsOf(object_getIvar(dockView.get(), recognizersIvar))) {
        if (!isKind<"UIPanGestureRecognizer">(recognizer)) continue;
        const Ivar* targetsIvar = class_getInstanceVariable(object_getClass(recognizer.get()), "_targets");
        if (!targetsIvar) continue;
        std::vector<id> targets = itemsOf(object_getIvar(recognizer.get(), targetsIvar));
        if (targets.empty()) continue;
        if (send<SEL>(targets[0], "action"_sel) == "handleSwipe:"_sel && swipe)
            send(recognizer, "requireGestureRecognizerToFail:"_sel, swipe);
    }
}

// A sub-app's icon leaves its list's model too, so that the list closes up behind it and the
// layout no longer holds it: the model may have taken it in while stacks were switched off.
void hideIfNecessary(Object* self, SEL) {
    if (isKind<"SBStarkIconView">(self)) return;
    id icon = iconOf(self);
    // The sub-app test matches non-empty entries after the parent only, exactly.
    id bundleID = bundleIDOf(icon);
    if (!stacks()->isSubApp(textView(bundleID))) return;
    id model = send<id>(parentListView(self->self()), "model"_sel);
    send(self, "removeFromSuperview"_sel);
    if (respondsTo(model, "containsIcon:"_sel) && send<bool>(model, "containsIcon:"_sel, icon))
        send(model, "removeIcon:"_sel, icon);
}

void didSwipe(Object* self, SEL) {
    if (isKind<"SBStarkIconView">(self)) return;
    if (isKind<"SBDockSuggestionsIconListView">(superviewOf(self))) return;
    if (send<bool>(sharedIconController(), "isEditing"_sel)) return;
    send(self, "expandIcon:"_sel, true);
}

void prepareForReuse(Object* self, SEL cmd) {
    orig::prepareForReuse(self, cmd);
    send(self, "removeGrabbers"_sel);
}

// A view that cairnInit prepared has a grabbers list from then on, a new empty one unless set
// otherwise. It is made at its first reading instead: most views never show a grabber, and a
// list nobody has read yet is new and empty whenever it is read. A list set to nil reads nil.
id grabbers(Object* self, SEL) {
    id list = objc_getAssociatedObject(self, &kGrabbersKey);
    if (list) return list == noList() ? id() : list;
    if (!objc_getAssociatedObject(self, &kSwipeGestureKey)) return nullptr;  // not prepared
    list = mutableArrayOf();
    objc_setAssociatedObject(self, &kGrabbersKey, list);
    return list;
}
void setGrabbers(Object* self, SEL, Object* list) {
    objc_setAssociatedObject(self, &kGrabbersKey, list ? list->self() : noList());
}
id subicons(Object* self, SEL) { return objc_getAssociatedObject(self, &kSubiconsKey); }
void setSubicons(Object* self, SEL, Object* list) {
    objc_setAssociatedObject(self, &kSubiconsKey, list ? list->self() : id());
}
id cairnSwipeGesture(Object* self, SEL) { return objc_getAssociatedObject(self, &kSwipeGestureKey); }
void setCairnSwipeGesture(Object* self, SEL, Object* recognizer) {
    objc_setAssociatedObject(self, &kSwipeGestureKey, recognizer ? recognizer->self() : id());
}

}  // namespace cairn::hooks::SBIconView
