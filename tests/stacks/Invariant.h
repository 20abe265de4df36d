// What must hold on the home screen after any sequence of user actions, once the clock has run
// out, read in the running home screen (this process) as an observer: nothing is left stuck (no
// icon dimmed or untouchable without reason, no stack marked open with nothing shown, every
// force-touch recogniser on its own icon view, every parent's grabbers and summed badge as the
// stored list says). Reachability.h holds the rule that keeps every app reachable.
//
// Each violation is one line "kind: detail"; the kind names the rule, so that a reduced
// sequence can be told to fail for the same reason.
#pragma once

#include <string>
#include <vector>

namespace stacks {

// What the rules need to know of the boot beyond the screen now. A setting changed from outside
// takes effect where the extension next reads it: nothing is redrawn for it.
struct BootHistory {
    std::string visualIndicator;  // as the extension read it when it loaded
    bool enabledAtBoot = true;
    bool enabledWasOff = false;   // "enabled" read NO at some check since boot
    bool enabledChanged = false;  // read otherwise than at boot
    bool aggregateAtBoot = true;
    bool aggregateChanged = false;  // "aggregateBadges" read otherwise than at boot
    bool listWritten = false;       // "cairnFolders" written from outside: read at the next start
    std::string subappAccess;       // at boot: the swipe's directions are set as each icon view is made
};

// Reads the settings that the rules depend on and updates the history (call once per check).
void noteSettings(BootHistory* history);
BootHistory historyAtBoot();

std::vector<std::string> stuckViolations(const BootHistory& history);

// What only trying shows, so it changes the screen (run last): a force touch on an app shows
// that app's menu (on a sub-icon too), `edit on` enters edit mode, and a swipe on a parent opens
// its stack, wherever nothing else stands in the way.
std::vector<std::string> probeViolations(const BootHistory& history, const std::string& device);

}  // namespace stacks
