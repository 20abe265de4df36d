// Opening the app picker from a sub-icon, and what choosing an app does to the stack.
#pragma once

#include "runtime/objc.h"

namespace cairn {
// Opens the picker in a window of its own, sliding up, for the sub-icon (a CairnIconView).
void presentIconPicker(objc::Object* subicon);
}  // namespace cairn
