// CairnIconView: one sub-icon of an open stack. It shows a sub-app, drawn by a host icon view of
// its own, or, without a bundle ID, the plus button: a blurred circle cut to the "plus" image.
// It builds its content when it enters a window, answers the taps routed to it (btnPressed), and
// shows an edit overlay while the stack is edited.
#pragma once

#include "platform/uikit/UIView.h"

class CairnIconView : public UIView {
public:
    id m_parentBundleID;
    int32_t m_position = 0;  // the slot it shows: 1 top, 2 right, 3 bottom, 4 left
    id m_bundleID;           // nil for a plus sub-icon
    id m_app;                // the host's application of bundleID
    id m_iconView;           // the host icon view drawing the sub-app; nil for a plus sub-icon
    id m_icon;               // a fresh application icon made for the app
    id m_plusButton;
    id m_pickerWindow;  // the app picker's window; this reference keeps it alive
    id m_editOverlay;
    bool m_displayingPicker = false;
    double m_iconContentScale = 0;  // the parent's; 0 means no scaling
    bool m_isEditing = false;
};

namespace cairn {
objc::Class CairnIconViewClass();
}
