// The status bar: a strip at the top of the screen showing the time.
#pragma once

#include "platform/uikit/UIView.h"

// initWithFrame: (made with alloc + initWithFrame: through the runtime, so a replacement is
// seen), timeText, setTimeText: (NSString). The time is shown by a centred label filling it.
class UIStatusBar : public UIView {
public:
    std::string timeText() const;
    std::shared_ptr<UILabel> m_timeLabel;
};
Class UIStatusBarClass();

inline constexpr const char* UIStatusBarDefaultTimeText = "9:41";
