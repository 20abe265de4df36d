// The dock, dragging and force touch with stacks: the dock is raised so a dock stack's sub-icons
// draw over the page, and the floating dock's platter never clips; a drag closes the open stack
// at once, and a long press that began on a sub-icon drags nothing; a force touch on a sub-app's
// sub-icon opens that app's menu, and the recogniser goes back to the parent as soon as its part
// in the press is over, when the menu goes away, or when the stack closes.
#include "core/Hooks.h"
#include "core/Host.h"
#include "core/State.h"
#include "expansion/Collapse.h"
#include "expansion/Expansion.h"
#include "expansion/OpenRecord.h"
#include "interaction/TouchRouting.h"

using namespace objc;

namespace cairn {
namespace {
const char kOldViewKey = 0;

void roundAndClip(const id& backdrop, Object* platter) {
    double radius = send<double>(send<id>(platter, "layer"_sel), "cornerRadius"_sel);
    send(send<id>(backdrop, "layer"_sel), "setCornerRadius:"_sel, radius);
    send(backdrop, "setClipsToBounds:"_sel, true);
}

// A sub-icon showing a sub-app (not a plus).
bool showsSubApp(const id& subicon) { return !isEmptyText(send<id>(subicon, "bundleID"_sel)); }

// A drag of the open parent whose touch began on one of its sub-icons (touch routing saw it).
bool beganOnSubicon(Object* dragged) {
    const State& s = state();
    return s.touchOnSubicon && s.expandedIconView.get() == dragged;
}

// Ends the icon view's running long press, so that the host's drag stops where it began.
void cancelLongPress(Object* iconView) {
    for (const id& recognizer : itemsOf(send<id>(iconView, "gestureRecognizers"_sel))) {
        if (!isKind<"UILongPressGestureRecognizer">(recognizer)) continue;
        int64_t state = send<int64_t>(recognizer, "state"_sel);
        if (state != UIGestureRecognizerStateBegan && state != UIGestureRecognizerStateChanged) continue;
        send(recognizer, "setEnabled:"_sel, false);
        send(recognizer, "setEnabled:"_sel, true);
    }
}
}  // namespace
}  // namespace cairn

namespace cairn::hooks {

namespace SBDockView {
Original<void()> orig::didMoveToWindow;

void didMoveToWindow(Object* self, SEL cmd) {
    orig::didMoveToWindow(self, cmd);
    send(send<id>(self, "layer"_sel), "setZPosition:"_sel, 99999.0);
}
}  // namespace SBDockView

namespace SBIconDragManager {
Original<void(Object*, Object*)> orig::iconViewWillBeginDrag_session;

// The open stack closes at once, and everything its opening changed is undone, the dragged icon
// included. A long press that began on a sub-icon is no drag of the parent: it is ended.
void iconViewWillBeginDrag_session(Object* self, SEL cmd, Object* iconView, Object* session) {
    if (beganOnSubicon(iconView)) {
        cancelLongPress(iconView);
        // The host may still move the view it meant to lift: the stack is put back in place.
        onMainQueue(placeOpenStackAgain);
        return;
    }
    if (state().expandedIconView)
        closeOpenStack(true, CloseKind::Drag);
    else
        postExpandedIconChanged();
    orig::iconViewWillBeginDrag_session(self, cmd, iconView, session);
}
}  // namespace SBIconDragManager

namespace SBFloatingDockPlatterView {
Original<void(bool)> orig::setClipsToBounds;
Original<void(Object*)> orig::setSubstitutedBackdropView;
Original<id()> orig::substitutedBackdropView;

void setClipsToBounds(Object* self, SEL cmd, bool) { orig::setClipsToBounds(self, cmd, false); }

void setSubstitutedBackdropView(Object* self, SEL cmd, Object* backdrop) {
    if (backdrop) roundAndClip(backdrop->self(), self);
    orig::setSubstitutedBackdropView(self, cmd, backdrop);
}

id substitutedBackdropView(Object* self, SEL cmd) {
    id backdrop = orig::substitutedBackdropView(self, cmd);
    if (backdrop) roundAndClip(backdrop, self);
    return backdrop;
}
}  // namespace SBFloatingDockPlatterView

namespace SBUIForceTouchGestureRecognizer {
Original<void(Object*, Object*)> orig::touchesBegan_withEvent;

// A press that begins on a sub-app's sub-icon is handed to the host as a force touch on that
// sub-app's own icon view. Every press starts from the recogniser's own view, and one it has no
// part in any more (a light touch) gives the view back at once.
void touchesBegan_withEvent(Object* self, SEL cmd, Object* touches, Object* event) {
    id recognizer = self->self();
    giveBackRecognizer(recognizer);
    id parent = state().expandedIconView;
    bool moved = false;
    if (parent && send<id>(self, "view"_sel) == parent) {
        if (id subicon = subiconUnderTouches(parent, touches ? touches->self() : id(), showsSubApp)) {
            if (!send<id>(self, "oldView"_sel)) send(self, "setOldView:"_sel, parent);
            send(self, "setView:"_sel, send<id>(subicon, "iconView"_sel));
            recordRetargeted(recognizer);
            moved = true;
        }
    }
    orig::touchesBegan_withEvent(self, cmd, touches, event);
    if (moved && send<int64_t>(self, "state"_sel) != UIGestureRecognizerStatePossible) giveBackRecognizer(recognizer);
}

id oldView(Object* self, SEL) { return objc_getAssociatedObject(self, &kOldViewKey); }
void setOldView(Object* self, SEL, Object* view) {
    objc_setAssociatedObject(self, &kOldViewKey, view ? view->self() : id());
}
}  // namespace SBUIForceTouchGestureRecognizer

namespace SBUIIconForceTouchViewController {
Original<void(bool, std::function<void()>)> orig::dismissAnimated_withCompletionHandler;

// The menu's completion gives the recogniser back to the parent; it refers to the menu without
// owning it. The menu may be the sub-app's own recogniser's, so every recogniser the open stack
// moved goes back too.
void dismissAnimated_withCompletionHandler(Object* self, SEL cmd, bool animated, std::function<void()> handler) {
    weak_id menu = self->self();
    orig::dismissAnimated_withCompletionHandler(self, cmd, animated, [handler, menu] {
        if (handler) handler();
        giveBackRetargeted();
        id m = menu.lock();
        if (!m) return;
        id recognizer = send<id>(send<id>(m, "dataProvider"_sel), "gestureRecognizer"_sel);
        if (id old = send<id>(recognizer, "oldView"_sel)) send(recognizer, "setView:"_sel, old);
    });
}
}  // namespace SBUIIconForceTouchViewController

}  // namespace cairn::hooks
