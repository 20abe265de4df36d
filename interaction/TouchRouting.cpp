#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBIconView {

Original<void(objc::Object*, objc::Object*)> orig::touchesBegan_withEvent;
void touchesBegan_withEvent(objc::Object* self, SEL cmd, objc::Object* a0, objc::Object* a1) {
    orig::touchesBegan_withEvent(self, cmd, a0, a1);
}

}  // namespace SBIconView

namespace SBIconTapGestureRecognizer {

Original<void(objc::Object*, objc::Object*)> orig::touchesEnded_withEvent;
void touchesEnded_withEvent(objc::Object* self, SEL cmd, objc::Object* a0, objc::Object* a1) {
    orig::touchesEnded_withEvent(self, cmd, a0, a1);
}

}  // namespace SBIconTapGestureRecognizer

namespace SBIconListView {

Original<objc::id(CGPoint, objc::Object*)> orig::hitTest_withEvent;
objc::id hitTest_withEvent(objc::Object* self, SEL cmd, CGPoint a0, objc::Object* a1) {
    return orig::hitTest_withEvent(self, cmd, a0, a1);
}

}  // namespace SBIconListView

}  // namespace cairn::hooks
