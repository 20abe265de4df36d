// The newer hosts' icon manager: edit mode, icon taps and the icon model, moved out of
// SBIconController. Registered on Modern only.
#pragma once

#include "platform/uikit/UIGestureRecognizer.h"
#include "runtime/objc.h"

// Runtime methods: iconModel -> SBIconModel; setEditing: (bool) -- sends
// setEditing:withFeedbackBehavior: with 0; setEditing:withFeedbackBehavior: (bool, int64_t);
// isEditing -> bool; iconTapped: (id icon view); homescreenIconAccessoryViewMap -> id;
// rootFolder -> SBRootFolder; doneButtonTriggered: (id) -- leaves edit mode.
// While editing, the home screen shows its Done button at the right of the status bar (a UIButton
// whose touch-up-inside sends doneButtonTriggered:).
class SBHIconManager : public objc::Object {
public:
    bool m_editing = false;
    objc::id m_accessoryViewMap;
    std::shared_ptr<UIButton> m_doneButton;  // shown while editing
};
objc::Class SBHIconManagerClass();
