#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBIconView {

void cairnInit(objc::Object* self, SEL cmd) {}

Original<objc::id(int64_t)> orig::initWithContentType;
objc::id initWithContentType(objc::Object* self, SEL cmd, int64_t a0) {
    return orig::initWithContentType(self, cmd, a0);
}

Original<void()> orig::addGesturesAndInteractionsIfNecessary;
void addGesturesAndInteractionsIfNecessary(objc::Object* self, SEL cmd) {
    orig::addGesturesAndInteractionsIfNecessary(self, cmd);
}

Original<void()> orig::didMoveToWindow;
void didMoveToWindow(objc::Object* self, SEL cmd) { orig::didMoveToWindow(self, cmd); }

void hideIfNecessary(objc::Object* self, SEL cmd) {}

void didSwipe(objc::Object* self, SEL cmd) {}

Original<void()> orig::prepareForReuse;
void prepareForReuse(objc::Object* self, SEL cmd) { orig::prepareForReuse(self, cmd); }

objc::id grabbers(objc::Object* self, SEL cmd) { return {}; }

void setGrabbers(objc::Object* self, SEL cmd, objc::Object* a0) {}

objc::id subicons(objc::Object* self, SEL cmd) { return {}; }

void setSubicons(objc::Object* self, SEL cmd, objc::Object* a0) {}

objc::id cairnSwipeGesture(objc::Object* self, SEL cmd) { return {}; }

void setCairnSwipeGesture(objc::Object* self, SEL cmd, objc::Object* a0) {}

}  // namespace SBIconView

}  // namespace cairn::hooks
