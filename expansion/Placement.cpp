#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBIconView {

void expandSubiconsLeftEdge_rightEdge_topRow_bottomRow_animated(objc::Object* self, SEL cmd, bool a0, bool a1, bool a2,
                                                                bool a3, bool a4) {}

}  // namespace SBIconView

}  // namespace cairn::hooks
