// The alert view: a title, a message and buttons in a window of its own at the alert level.
// Every alert shown is also recorded, so that the simulator and the tests can read and answer
// them.
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

// initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles: (NSString, NSString, id,
// NSString, NSArray of NSString or nil: the platform's nil-terminated list), show, title,
// message, delegate (weak), cancelButtonIndex -> int64_t (-1 without a cancel button),
// numberOfButtons -> int64_t, buttonTitleAtIndex: (int64_t) -> id, isVisible,
// dismissWithClickedButtonIndex:animated: (int64_t, bool).
// Buttons are indexed with the cancel button first. A tap on a button (a real UIButton) sends
// the delegate alertView:clickedButtonAtIndex: and then dismisses the alert, which sends
// alertView:didDismissWithButtonIndex: (each when the delegate answers it); the window goes away.
class UIAlertView : public UIView {
public:
    void show();
    void dismiss(int64_t buttonIndex, bool clicked);

    std::string m_alertTitle;
    std::string m_message;
    weak_id m_delegate;
    std::vector<std::string> m_buttons;  // cancel first
    int64_t m_cancelButtonIndex = -1;
    bool m_visible = false;
    UIWindowRef m_window;             // while shown
    std::vector<id> m_buttonTargets;  // what the buttons send their taps to
    size_t m_record = SIZE_MAX;       // index in alerts::shown()
};
Class UIAlertViewClass();

namespace alerts {

struct ShownAlert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;  // cancel first
    bool dismissed = false;
    int64_t dismissedWithButton = -1;
    std::weak_ptr<UIAlertView> alert;
};

// Every alert shown in this process, in the order shown.
std::vector<ShownAlert> shown();
// The alerts still on screen, oldest first (indexes into shown()).
std::vector<size_t> onScreen();
// Answers the index-th shown alert as a tap on its button would. False when there is no such
// alert, it is already gone, or it has no such button.
bool dismiss(size_t index, int64_t button);
// Forgets the record (the alerts on screen stay).
void clear();

}  // namespace alerts

void registerAlertViewClasses();
