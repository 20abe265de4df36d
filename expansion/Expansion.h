// Opening a stack, and placing an open stack again when the layout changed beneath it.
#pragma once

#include <functional>

#include "runtime/objc.h"

namespace cairn {

// Where the grid leaves no room around the parent: the sub-icons of those sides go over to the
// other side (see subiconOffset).
struct EdgeFlags {
    bool left = false, right = false, top = false, bottom = false;
};

// The layout closed up or grew beneath the open stack (a pick took an app out of it, an app came
// back or was installed): the stack is placed again where its parent stands now, the neighbours
// moved aside again and the sub-icons kept as they are, and icon views the list made afresh are
// dimmed as the opening dimmed the others. Nothing when no stack is open.
void placeOpenStackAgain();

}  // namespace cairn
