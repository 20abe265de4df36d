#include "expansion/Collapse.h"
#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBIconView {

void collapseSubicons(objc::Object* self, SEL cmd, bool a0) {}

}  // namespace SBIconView

}  // namespace cairn::hooks

extern "C" void collapseFolder(bool animated) {}
extern "C" void editStack(bool editing) {}
void cairn::editExpandedIcon() {}
