// Closing the open stack, and the two ways an open stack enters editing.
#pragma once

#include "core/Export.h"

// Closes the open stack at the next turn of the main loop; nothing when no stack is open.
extern "C" CAIRN_EXPORT void collapseFolder(bool animated);
// Sends setIsEditing: to every sub-icon of the open stack.
extern "C" CAIRN_EXPORT void editStack(bool editing);

namespace cairn {
enum class CloseKind {
    Full,  // the collapse: folder compaction, sub-apps leave the lists, the model refresh
    Drag,  // a drag starts: the same undoing, and nothing the drag could trip over
};
// Closes the open stack now, undoing what its record holds; nothing when none is open.
void closeOpenStack(bool animated, CloseKind kind);
// Closes the open stack without animation and reopens it for editing at the next turn.
void editExpandedIcon();
}  // namespace cairn
