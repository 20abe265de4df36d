#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBIconView {

void expandIcon(objc::Object* self, SEL cmd, bool a0) {}

}  // namespace SBIconView

}  // namespace cairn::hooks
