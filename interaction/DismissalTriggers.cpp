#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBIconScrollView {

Original<void(CGPoint)> orig::setContentOffset;
void setContentOffset(objc::Object* self, SEL cmd, CGPoint a0) { orig::setContentOffset(self, cmd, a0); }

}  // namespace SBIconScrollView

namespace SBIconController {

Original<void()> orig::handleHomeButtonTap;
void handleHomeButtonTap(objc::Object* self, SEL cmd) { orig::handleHomeButtonTap(self, cmd); }

Original<void(objc::Object*)> orig::iconTapped;
void iconTapped(objc::Object* self, SEL cmd, objc::Object* a0) { orig::iconTapped(self, cmd, a0); }

Original<void(bool, int64_t)> orig::setIsEditing_withFeedbackBehavior;
void setIsEditing_withFeedbackBehavior(objc::Object* self, SEL cmd, bool a0, int64_t a1) {
    orig::setIsEditing_withFeedbackBehavior(self, cmd, a0, a1);
}

Original<void(objc::Object*)> orig::_coverSheetDidPresent;
void _coverSheetDidPresent(objc::Object* self, SEL cmd, objc::Object* a0) {
    orig::_coverSheetDidPresent(self, cmd, a0);
}

}  // namespace SBIconController

namespace SBHIconManager {

Original<void(bool, int64_t)> orig::setEditing_withFeedbackBehavior;
void setEditing_withFeedbackBehavior(objc::Object* self, SEL cmd, bool a0, int64_t a1) {
    orig::setEditing_withFeedbackBehavior(self, cmd, a0, a1);
}

Original<void(objc::Object*)> orig::iconTapped;
void iconTapped(objc::Object* self, SEL cmd, objc::Object* a0) { orig::iconTapped(self, cmd, a0); }

}  // namespace SBHIconManager

namespace SBIconListView {

Original<void()> orig::didMoveToWindow;
void didMoveToWindow(objc::Object* self, SEL cmd) { orig::didMoveToWindow(self, cmd); }

}  // namespace SBIconListView

}  // namespace cairn::hooks
