#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBSearchGesture {

Original<objc::id()> orig::init;
objc::id init(objc::Object* self, SEL cmd) { return orig::init(self, cmd); }

Original<void(bool, objc::Object*)> orig::setDisabled_forReason;
void setDisabled_forReason(objc::Object* self, SEL cmd, bool a0, objc::Object* a1) {
    orig::setDisabled_forReason(self, cmd, a0, a1);
}

}  // namespace SBSearchGesture

namespace UIStatusBar {

Original<objc::id(CGRect)> orig::initWithFrame;
objc::id initWithFrame(objc::Object* self, SEL cmd, CGRect a0) { return orig::initWithFrame(self, cmd, a0); }

}  // namespace UIStatusBar

}  // namespace cairn::hooks
