// The delete badge an app's icon view shows in edit mode, for an app that can be removed: a small
// dark circle with a cross, on the icon's top-left corner.
#pragma once

#include "platform/uikit/UIView.h"

class SBCloseBoxView : public UIView {
public:
    std::shared_ptr<UILabel> m_cross;
};
Class SBCloseBoxViewClass();

// A close box placed on the top-left corner of an icon of this size.
std::shared_ptr<SBCloseBoxView> makeCloseBox();
