// Search while stacks are enabled: the host's own search gesture stays off (vertical swipes on
// icons open stacks), and search is reached by a downward swipe on a page or by a tap on the
// status bar, as "spotlightAccess" says. Both open it through the host's search gesture.
#include "core/Hooks.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "core/State.h"

using namespace objc;

namespace cairn {

namespace {

void statusBarTapped() {
    if (!setting<"enabled">(true)) return;
    if (!settingIs<"spotlightAccess", "swipeDown">("tapSB")) return;
    // Only the home-screen process reacts.
    id bundle = send<id>(hostClass<"NSBundle">(), "mainBundle"_sel);
    if (textOf(send<id>(bundle, "bundleIdentifier"_sel)) != "com.apple.springboard") return;
    id app = send<id>(hostClass<"UIApplication">(), "sharedApplication"_sel);
    bool locked = send<bool>(app, "isLocked"_sel);
    id current = send<id>(sharedIconController(), "_currentFolderController"_sel);
    if (!locked && isKind<"SBRootFolderController">(current)) send(state().searchGesture, "revealAnimated:"_sel, true);
}

}  // namespace

}  // namespace cairn

namespace cairn::hooks {

namespace SBSearchGesture {
Original<id()> orig::init;
Original<void(bool, Object*)> orig::setDisabled_forReason;

id init(Object* self, SEL cmd) {
    id gesture = orig::init(self, cmd);
    if (gesture) state().searchGesture = gesture;
    return gesture;
}

// Every request reaches the host as "disable" while the system is enabled.
void setDisabled_forReason(Object* self, SEL cmd, bool disabled, Object* reason) {
    orig::setDisabled_forReason(self, cmd, setting<"enabled">(true) || disabled, reason);
}
}  // namespace SBSearchGesture

namespace UIStatusBar {
Original<id(CGRect)> orig::initWithFrame;

id initWithFrame(Object* self, SEL cmd, CGRect frame) {
    id bar = orig::initWithFrame(self, cmd, frame);
    if (!bar) return bar;
    static const id handler = processClosure(statusBarTapped);
    id tap =
        send<id>(alloc(hostClass<"UITapGestureRecognizer">()), "initWithTarget:action:"_sel, handler, "invoke"_sel);
    send(bar, "addGestureRecognizer:"_sel, tap);
    return bar;
}
}  // namespace UIStatusBar

}  // namespace cairn::hooks
