// What the controllers group shares inside itself.
#pragma once

#include "springboard/registry.h"

namespace springboard::controllers {
// The generation the controllers were registered for (registerControllerClasses).
Generation controllersGeneration();
inline bool isModern() { return controllersGeneration() == Generation::Modern; }
}  // namespace springboard::controllers
