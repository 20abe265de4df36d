// What opening a stack changed, kept in the process-wide state, and the undoing of it: the icons
// dimmed in each list and those that stopped taking touches, the parent's list, and the
// force-touch recognisers moved onto sub-icons. Whatever closes the stack undoes exactly this.
#pragma once

#include "core/State.h"

namespace cairn {

// A fresh record for the stack now opening in `listView`.
void beginOpenRecord(const objc::id& listView);
// The icon views of one list that were just dimmed.
void recordDimmed(const objc::id& listView, const std::vector<objc::id>& iconViews, bool switchedOff);
void recordRetargeted(const objc::id& recognizer);

// Undoes what the record holds: every recorded icon back to full opacity within `duration`,
// touches given back to those the opening switched off (whatever "tapToClose" says now), and
// each recogniser moved onto a sub-icon back on its own icon view.
void undoOpenRecord(const OpenRecord& record, double duration);
// A recogniser moved onto a sub-icon goes back to the icon view it belongs to.
void giveBackRecognizer(const objc::id& recognizer);
// Every recogniser the open stack's record holds goes back, and the record forgets them.
void giveBackRetargeted();

}  // namespace cairn
