#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBDockView {

Original<void()> orig::didMoveToWindow;
void didMoveToWindow(objc::Object* self, SEL cmd) { orig::didMoveToWindow(self, cmd); }

}  // namespace SBDockView

namespace SBIconDragManager {

Original<void(objc::Object*, objc::Object*)> orig::iconViewWillBeginDrag_session;
void iconViewWillBeginDrag_session(objc::Object* self, SEL cmd, objc::Object* a0, objc::Object* a1) {
    orig::iconViewWillBeginDrag_session(self, cmd, a0, a1);
}

}  // namespace SBIconDragManager

namespace SBFloatingDockPlatterView {

Original<void(bool)> orig::setClipsToBounds;
void setClipsToBounds(objc::Object* self, SEL cmd, bool a0) { orig::setClipsToBounds(self, cmd, a0); }

Original<void(objc::Object*)> orig::setSubstitutedBackdropView;
void setSubstitutedBackdropView(objc::Object* self, SEL cmd, objc::Object* a0) {
    orig::setSubstitutedBackdropView(self, cmd, a0);
}

Original<objc::id()> orig::substitutedBackdropView;
objc::id substitutedBackdropView(objc::Object* self, SEL cmd) { return orig::substitutedBackdropView(self, cmd); }

}  // namespace SBFloatingDockPlatterView

namespace SBUIForceTouchGestureRecognizer {

Original<void(objc::Object*, objc::Object*)> orig::touchesBegan_withEvent;
void touchesBegan_withEvent(objc::Object* self, SEL cmd, objc::Object* a0, objc::Object* a1) {
    orig::touchesBegan_withEvent(self, cmd, a0, a1);
}

objc::id oldView(objc::Object* self, SEL cmd) { return {}; }

void setOldView(objc::Object* self, SEL cmd, objc::Object* a0) {}

}  // namespace SBUIForceTouchGestureRecognizer

namespace SBUIIconForceTouchViewController {

Original<void(bool, std::function<void()>)> orig::dismissAnimated_withCompletionHandler;
void dismissAnimated_withCompletionHandler(objc::Object* self, SEL cmd, bool a0, std::function<void()> a1) {
    orig::dismissAnimated_withCompletionHandler(self, cmd, a0, a1);
}

}  // namespace SBUIIconForceTouchViewController

}  // namespace cairn::hooks
