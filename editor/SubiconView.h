// CairnIconView: one sub-icon of an open stack. It shows a sub-app, drawn by a host icon view of
// its own, or, without a bundle ID, the plus button: a blurred circle cut to the "plus" image.
// It builds its content when it enters a window, answers the taps routed to it (btnPressed), and
// shows an edit overlay while the stack is edited.
#pragma once

#include "runtime/objc.h"

namespace cairn {
// CairnIconView, a UIView made through the runtime. Its state, in instance variables: the
// properties parentBundleID, position (the slot it shows: 1 top, 2 right, 3 bottom, 4 left),
// bundleID (nil for a plus sub-icon), app, iconView (the host icon view drawing the sub-app; nil
// for a plus sub-icon), icon, plusButton, pickerWindow (the app picker's window; this reference
// keeps it alive), editOverlay, displayingPicker and iconContentScale (the parent's; 0 means no
// scaling), and isEditing.
objc::Class CairnIconViewClass();
}  // namespace cairn
