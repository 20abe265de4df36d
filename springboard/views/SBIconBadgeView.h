// The badge accessory view of an icon view: a red circle with the badge text in a UILabel, at
// the icon's top-right corner.
#pragma once

#include <string>

#include "platform/uikit/UIView.h"

// Runtime methods: text -> id (NSString or nil); setText: (id)  -- nil or empty hides the badge
class SBIconBadgeView : public UIView {
public:
    const std::string& text() const { return m_text; }
    const std::shared_ptr<UILabel>& label() const { return m_label; }

    // Shows the text (resizing the circle to fit) or hides the badge when empty.
    void setBadgeText(const std::string& text);
    // Places the badge centred on the top-right corner of a view of this width.
    void placeAtTopRightOf(CGFloat iconWidth);

    std::string m_text;
    std::shared_ptr<UILabel> m_label;
};
Class SBIconBadgeViewClass();
