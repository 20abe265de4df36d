// IconViewCell: one app of the app picker. It shows the app's icon as the home screen draws it,
// without badge and without gestures, under a full-cell button, and can carry a selection mark
// cut to the icon's shape. A tap toggles the mark and hands the app to the picker's action.
#pragma once

#include "platform/uikit/UICollectionView.h"

class IconViewCell : public UICollectionViewCell {
public:
    id m_bundleID;
    weak_id m_pickerController;  // the IconPickController that configured the cell
    id m_selectedOverlay;        // the selection mark while shown
};

namespace cairn {
objc::Class IconViewCellClass();
}
