// Icon dragging: the dragged icon view is marked when the drag begins, and on the drop the icon
// moves in the model to the list place under the finger (a page or the dock), which writes the
// layout back.
#pragma once

#include "platform/coregraphics/geometry.h"
#include "runtime/objc.h"

// Runtime methods: iconViewWillBeginDrag:session: (id icon view, id session) -- marks the view as
// dragged; iconView:didEndDragAtPoint: (id icon view, CGPoint in screen coordinates) -- moves the
// icon to the place under the point; draggedIconView -> id (nil when no drag runs).
class SBIconDragManager : public objc::Object {
public:
    objc::weak_id m_draggedIconView;
    int m_drops = 0;
};
objc::Class SBIconDragManagerClass();

namespace springboard {
// The model move of a drop: the icon goes to the list place under the screen point, the dock
// when the point is inside the dock view, else the page shown. False when nothing moved.
bool dropIcon(const objc::id& icon, CGPoint screenPoint);
}  // namespace springboard
