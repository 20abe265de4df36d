// Closing the open stack, and the two ways an open stack enters editing.
#pragma once

// Closes the open stack at the next turn of the main loop; nothing when no stack is open.
extern "C" void collapseFolder(bool animated);
// Sends setIsEditing: to every sub-icon of the open stack.
extern "C" void editStack(bool editing);

namespace cairn {
// Closes the open stack without animation and reopens it for editing at the next turn.
void editExpandedIcon();
}  // namespace cairn
