// Dismissal triggers that other behaviours' replacements call.
#pragma once

#include "runtime/objc.h"

namespace cairn {
// Closes the open stack when its parent's icon view has left the window (its app uninstalled,
// its folder closed).
void closeIfParentLeftWindow(objc::Object* iconView);
// An uninstall closes the open stack: the app may be shown in it, and the list it leaves lays
// itself out again under the open stack.
void closeOnUninstall();
}  // namespace cairn
