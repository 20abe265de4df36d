#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBCoverSheetPresentationManager {

Original<void()> orig::_cleanupIconAnimator;
void _cleanupIconAnimator(objc::Object* self, SEL cmd) { orig::_cleanupIconAnimator(self, cmd); }

}  // namespace SBCoverSheetPresentationManager

}  // namespace cairn::hooks
