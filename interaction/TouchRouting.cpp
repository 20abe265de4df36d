// Touches into an open stack. Its sub-icons are subviews of the parent icon view but lie mostly
// outside its bounds, where ordinary hit testing never looks; the list view's hit test finds
// them, a touch ending on a sub-app's host icon view becomes the sub-icon's btnPressed, and the
// parent does not take those touches as its own.
#include "interaction/TouchRouting.h"

#include "core/Hooks.h"
#include "core/Host.h"
#include "core/State.h"

using namespace objc;

namespace cairn {

namespace {
std::vector<id> subiconsOf(const id& iconView) { return itemsOf(send<id>(iconView, "subicons"_sel)); }
}  // namespace

id subiconUnderTouches(const id& parent, const id& touches, bool (*accepts)(const id&)) {
    std::vector<id> subicons = subiconsOf(parent);
    if (subicons.empty()) return nullptr;
    for (const id& touch : membersOf(touches)) {
        for (const id& s : subicons) {
            CGPoint p = send<CGPoint>(touch, "locationInView:"_sel, superviewOf(s));
            if (CGRectContainsPoint(frameOf(s), p) && (!accepts || accepts(s))) return s;
        }
    }
    return nullptr;
}

}  // namespace cairn

namespace cairn::hooks {

namespace {

CGRect boundsOf(const id& view) { return send<CGRect>(view, "bounds"_sel); }

bool touchesOnSubicon(const id& parent, Object* touches) {
    return subiconUnderTouches(parent, touches ? touches->self() : id()) != nullptr;
}

}  // namespace

namespace SBIconView {

Original<void(objc::Object*, objc::Object*)> orig::touchesBegan_withEvent;
// The open parent does not highlight for a touch that begins on one of its sub-icons.
void touchesBegan_withEvent(objc::Object* self, SEL cmd, objc::Object* touches, objc::Object* event) {
    const id& expanded = state().expandedIconView;
    if (expanded.get() == self && touchesOnSubicon(expanded, touches)) return;
    orig::touchesBegan_withEvent(self, cmd, touches, event);
}

}  // namespace SBIconView

namespace SBIconTapGestureRecognizer {

Original<void(objc::Object*, objc::Object*)> orig::touchesEnded_withEvent;
void touchesEnded_withEvent(objc::Object* self, SEL cmd, objc::Object* touches, objc::Object* event) {
    id view = send<id>(self, "view"_sel);
    const id& expanded = state().expandedIconView;
    // The parent's own tap sees the touch too; it must not launch the parent.
    if (expanded && view == expanded && touchesOnSubicon(expanded, touches)) return;
    orig::touchesEnded_withEvent(self, cmd, touches, event);
    // The tap of the host icon view that draws a sub-app inside a sub-icon: the press is the
    // sub-icon's, which launches the app or opens the picker.
    id subicon = superviewOf(view);
    if (isKind<"CairnIconView">(subicon)) send(subicon, "btnPressed"_sel);
}

}  // namespace SBIconTapGestureRecognizer

namespace SBIconListView {

Original<objc::id(CGPoint, objc::Object*)> orig::hitTest_withEvent;
objc::id hitTest_withEvent(objc::Object* self, SEL cmd, CGPoint point, objc::Object* event) {
    State& st = state();
    // What a hit test learns belongs to the touch it is made for; the next touch starts afresh.
    if (event) {
        double timestamp = send<double>(event, "timestamp"_sel);
        if (timestamp != st.touchTimestamp) {
            st.touchTimestamp = timestamp;
            st.subiconTapHandled = false;
            st.touchOnSubicon = false;
        }
    }
    // Held for the call: btnPressed below may close the stack.
    id expanded = st.expandedIconView;
    if (!expanded) return orig::hitTest_withEvent(self, cmd, point, event);
    for (const id& s : subiconsOf(expanded)) {
        CGPoint p = send<CGPoint>(self, "convertPoint:toView:"_sel, point, s);
        CGSize size = boundsOf(s).size;
        if (!CGRectContainsPoint(CGRectMake(0, 0, size.width, size.height), p)) continue;

        if (isEmptyText(send<id>(s, "bundleID"_sel)) || send<bool>(s, "isEditing"_sel)) {
            // A plus sub-icon, or any sub-icon while editing: pressed at once, and no view of
            // this list takes the touch (so tap-to-close leaves the stack open for it).
            st.subiconTapHandled = true;
            send(s, "btnPressed"_sel);
            return nullptr;
        }
        // Anywhere on a sub-app goes to its host icon view, as found at the sub-icon's centre.
        st.touchOnSubicon = true;
        id iconView = send<id>(s, "iconView"_sel);
        id hit = send<id>(iconView, "hitTest:withEvent:"_sel, CGPointMake(size.width * 0.5, size.height * 0.5), event);
        if (hit && (hit == iconView || send<bool>(hit, "isDescendantOfView:"_sel, iconView))) return hit;
        return iconView;
    }
    return orig::hitTest_withEvent(self, cmd, point, event);
}

}  // namespace SBIconListView

}  // namespace cairn::hooks
