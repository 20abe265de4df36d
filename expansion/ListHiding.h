// Keeping sub-apps out of the layout, and apps that are no sub-apps in it.
#pragma once

namespace cairn {

class Stacks;

// After the stacks list changed from `before` to `after` while the home screen runs: the apps
// that became sub-apps leave the layout wherever they stand (a page, the dock, a folder), and the
// apps that are sub-apps no more come back to the home screen as the icon model's own icons,
// unless the layout holds them already. Apps not installed, or hidden, are left alone.
void keepLayoutInStep(const Stacks& before, const Stacks& after);

}  // namespace cairn
