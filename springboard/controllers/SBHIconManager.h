// The newer hosts' icon manager: edit mode, icon taps and the icon model, moved out of
// SBIconController. Registered on Modern only.
#pragma once

#include "runtime/objc.h"

// Runtime methods: iconModel -> SBIconModel; setEditing: (bool) -- sends
// setEditing:withFeedbackBehavior: with 0; setEditing:withFeedbackBehavior: (bool, int64_t);
// isEditing -> bool; iconTapped: (id icon view); homescreenIconAccessoryViewMap -> id;
// rootFolder -> SBRootFolder.
class SBHIconManager : public objc::Object {
public:
    bool m_editing = false;
    objc::id m_accessoryViewMap;
};
objc::Class SBHIconManagerClass();
