// The dock, dragging and force touch with stacks: the dock is raised so a dock stack's sub-icons
// draw over the page, and the floating dock's platter never clips; a drag closes the open stack
// at once; a force touch on a sub-app's sub-icon opens that app's menu, and the recogniser goes
// back to the parent when the menu goes away.
#include "core/Hooks.h"
#include "core/Host.h"
#include "core/State.h"

using namespace objc;

namespace cairn {
namespace {
const char kOldViewKey = 0;

void roundAndClip(const id& backdrop, Object* platter) {
    double radius = send<double>(send<id>(platter, "layer"_sel), "cornerRadius"_sel);
    send(send<id>(backdrop, "layer"_sel), "setCornerRadius:"_sel, radius);
    send(backdrop, "setClipsToBounds:"_sel, true);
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

// A light close: only the dragged icon's list is restored, nothing is laid out again.
void iconViewWillBeginDrag_session(Object* self, SEL cmd, Object* iconView, Object* session) {
    id list = superviewOf(iconView);
    if (!isKind<"SBIconListView">(list)) list = superviewOf(list);
    for (const id& view : subviewsOf(list)) {
        if (!isKind<"SBIconView">(view) || view.get() == iconView) continue;
        animate(0.2, [view] {
            send(view, "setAlpha:"_sel, 1.0);
            send(view, "setUserInteractionEnabled:"_sel, true);
        });
    }
    State& s = state();
    send(s.expandedIconView, "collapseSubicons:"_sel, true);
    s.expandedIconView = nullptr;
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
// sub-app's own icon view.
void touchesBegan_withEvent(Object* self, SEL cmd, Object* touches, Object* event) {
    id parent = state().expandedIconView;
    if (parent && send<id>(self, "view"_sel) == parent) {
        std::vector<id> all;
        if (auto* set = dynamic_cast<const NSSet*>(touches))
            all = set->items();
        else
            all = itemsOf(touches ? touches->self() : id());
        bool moved = false;
        for (const id& touch : all) {
            for (const id& subicon : itemsOf(send<id>(parent, "subicons"_sel))) {
                CGPoint p = send<CGPoint>(touch, "locationInView:"_sel, superviewOf(subicon));
                if (ns::isEmpty(send<id>(subicon, "bundleID"_sel)) || !CGRectContainsPoint(frameOf(subicon), p))
                    continue;
                if (!send<id>(self, "oldView"_sel)) send(self, "setOldView:"_sel, send<id>(self, "view"_sel));
                send(self, "setView:"_sel, send<id>(subicon, "iconView"_sel));
                moved = true;
                break;
            }
            if (moved) break;
        }
    }
    orig::touchesBegan_withEvent(self, cmd, touches, event);
}

id oldView(Object* self, SEL) { return objc_getAssociatedObject(self, &kOldViewKey); }
void setOldView(Object* self, SEL, Object* view) {
    objc_setAssociatedObject(self, &kOldViewKey, view ? view->self() : id());
}
}  // namespace SBUIForceTouchGestureRecognizer

namespace SBUIIconForceTouchViewController {
Original<void(bool, std::function<void()>)> orig::dismissAnimated_withCompletionHandler;

// The menu's completion gives the recogniser back to the parent; it refers to the menu without
// owning it.
void dismissAnimated_withCompletionHandler(Object* self, SEL cmd, bool animated, std::function<void()> handler) {
    weak_id menu = self->self();
    orig::dismissAnimated_withCompletionHandler(self, cmd, animated, [handler, menu] {
        if (handler) handler();
        id m = menu.lock();
        if (!m) return;
        id recognizer = send<id>(send<id>(m, "dataProvider"_sel), "gestureRecognizer"_sel);
        if (id old = send<id>(recognizer, "oldView"_sel)) send(recognizer, "setView:"_sel, old);
    });
}
}  // namespace SBUIIconForceTouchViewController

}  // namespace cairn::hooks
