#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBIconController {

Original<bool(objc::Object*)> orig::iconAllowsBadging;
bool iconAllowsBadging(objc::Object* self, SEL cmd, objc::Object* a0) { return orig::iconAllowsBadging(self, cmd, a0); }

}  // namespace SBIconController

namespace SBNotificationDefaults {

Original<void()> orig::_bindAndRegisterDefaults;
void _bindAndRegisterDefaults(objc::Object* self, SEL cmd) { orig::_bindAndRegisterDefaults(self, cmd); }

}  // namespace SBNotificationDefaults

namespace SBApplicationIcon {

Original<objc::id()> orig::badgeNumberOrString;
objc::id badgeNumberOrString(objc::Object* self, SEL cmd) { return orig::badgeNumberOrString(self, cmd); }

Original<objc::id(int64_t)> orig::accessoryTextForLocation;
objc::id accessoryTextForLocation(objc::Object* self, SEL cmd, int64_t a0) {
    return orig::accessoryTextForLocation(self, cmd, a0);
}

Original<int64_t(int64_t)> orig::accessoryTypeForLocation;
int64_t accessoryTypeForLocation(objc::Object* self, SEL cmd, int64_t a0) {
    return orig::accessoryTypeForLocation(self, cmd, a0);
}

Original<void()> orig::noteBadgeDidChange;
void noteBadgeDidChange(objc::Object* self, SEL cmd) { orig::noteBadgeDidChange(self, cmd); }

Original<void(objc::Object*)> orig::setBadge;
void setBadge(objc::Object* self, SEL cmd, objc::Object* a0) { orig::setBadge(self, cmd, a0); }

}  // namespace SBApplicationIcon

namespace SBApplication {

Original<void(objc::Object*)> orig::setBadgeNumberOrString;
void setBadgeNumberOrString(objc::Object* self, SEL cmd, objc::Object* a0) {
    orig::setBadgeNumberOrString(self, cmd, a0);
}

Original<void(objc::Object*)> orig::setBadgeValue;
void setBadgeValue(objc::Object* self, SEL cmd, objc::Object* a0) { orig::setBadgeValue(self, cmd, a0); }

}  // namespace SBApplication

}  // namespace cairn::hooks
