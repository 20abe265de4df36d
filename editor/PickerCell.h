// IconViewCell: one app of the app picker. It shows the app's icon as the home screen draws it,
// without badge and without gestures, under a full-cell button, and can carry a selection mark
// cut to the icon's shape. A tap toggles the mark and hands the app to the picker's action.
#pragma once

#include "runtime/objc.h"

namespace cairn {
// IconViewCell, a UICollectionViewCell made through the runtime. Its state: `bundleID`, the
// picker that configured it (`pickerController`, held weakly) and the selection mark while shown
// (`selectedOverlay`).
objc::Class IconViewCellClass();
}  // namespace cairn
