// What the home screen's views group offers the rest of the host beyond its classes.
#pragma once

#include "springboard/registry.h"

namespace springboard::views {
// The generation the views were registered for (registerIconViewClasses).
Generation viewsGeneration();
// Whether the home screen is in edit mode, asked of its controller through the runtime (NO
// while there is none).
bool homeScreenEditing();
}  // namespace springboard::views
