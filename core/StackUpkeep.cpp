#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBApplicationIcon {

Original<void()> orig::completeUninstall;
void completeUninstall(objc::Object* self, SEL cmd) { orig::completeUninstall(self, cmd); }

}  // namespace SBApplicationIcon

namespace SpringBoard {

Original<void(objc::Object*)> orig::applicationDidFinishLaunching;
void applicationDidFinishLaunching(objc::Object* self, SEL cmd, objc::Object* a0) {
    orig::applicationDidFinishLaunching(self, cmd, a0);
}

}  // namespace SpringBoard

}  // namespace cairn::hooks
