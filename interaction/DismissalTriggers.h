// Dismissal triggers that other behaviours' replacements call.
#pragma once

#include <string>

#include "runtime/objc.h"

namespace cairn {
// Closes the open stack when its parent's icon view has left the window (its app uninstalled,
// its folder closed).
void closeIfParentLeftWindow(objc::Object* iconView);
// Closes the open stack when it shows the app, as parent or as a sub-app.
void closeIfShown(const std::string& bundleID);
}  // namespace cairn
