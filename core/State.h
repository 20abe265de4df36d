// The extension's process-wide state, in one place. Everything here is touched on the main
// thread only, except the stacks list, which a background reader takes (see StackStore.h).
#pragma once

#include "platform/foundation/values.h"

namespace cairn {

struct State {
    // The icon view whose stack is open, held strongly from expansion to collapse; nil while no
    // stack is open.
    id expandedIconView;
    // The editor changed which apps are hidden; the next collapse has the host refresh its model.
    bool saveNeeded = false;
    // The stack is shown for editing: the home screen is in edit mode, or a re-expansion runs.
    bool stackEditMode = false;
    // The host's most recently created search gesture.
    id searchGesture;
    // The host's notification-defaults object, captured when it registers its defaults.
    id notificationDefaults;
    // Touch routing handed a tap straight to a plus or editing sub-icon; tap-to-close skips once.
    bool subiconTapHandled = false;
};

State& state();

}  // namespace cairn

// The indicator style ("grabbers", "previews", "none"), read once at start; exported.
extern "C" objc::id visualIndicator;
