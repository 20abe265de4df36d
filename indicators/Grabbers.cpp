#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBIconView {

void removeGrabbers(objc::Object* self, SEL cmd) {}

void createGrabbersIfNecessary(objc::Object* self, SEL cmd) {}

Original<void(double)> orig::setIconContentScale;
void setIconContentScale(objc::Object* self, SEL cmd, double a0) { orig::setIconContentScale(self, cmd, a0); }

void createGrabberForIndex(objc::Object* self, SEL cmd, int32_t a0) {}

}  // namespace SBIconView

namespace SBIconListView {

Original<void(objc::Object*, objc::Object*)> orig::configureIconView_forIcon;
void configureIconView_forIcon(objc::Object* self, SEL cmd, objc::Object* a0, objc::Object* a1) {
    orig::configureIconView_forIcon(self, cmd, a0, a1);
}

}  // namespace SBIconListView

namespace SBApplicationIcon {

Original<objc::id(objc::Object*)> orig::initWithApplication;
objc::id initWithApplication(objc::Object* self, SEL cmd, objc::Object* a0) {
    return orig::initWithApplication(self, cmd, a0);
}

void updateGrabberIndexes(objc::Object* self, SEL cmd) {}

objc::id grabberIndexes(objc::Object* self, SEL cmd) { return {}; }

void setGrabberIndexes(objc::Object* self, SEL cmd, objc::Object* a0) {}

objc::id folder(objc::Object* self, SEL cmd) { return {}; }

void setFolder(objc::Object* self, SEL cmd, objc::Object* a0) {}

}  // namespace SBApplicationIcon

namespace SBIconViewMap {

Original<void(objc::Object*)> orig::configureIconView;
void configureIconView(objc::Object* self, SEL cmd, objc::Object* a0) { orig::configureIconView(self, cmd, a0); }

}  // namespace SBIconViewMap

}  // namespace cairn::hooks
