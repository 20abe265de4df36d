#include "springboard/controllers/StatusBarWindow.h"

#include "platform/uikit/UIStatusBar.h"

using namespace objc;

namespace springboard {

UIWindowRef makeStatusBarWindow() {
    CGRect frame = CGRectMake(0, 0, mainScreen()->m_bounds.size.width, 20);
    auto window = send<UIWindowRef>(alloc(UIWindowClass()), "initWithFrame:"_sel, frame);
    send(window, "setWindowLevel:"_sel, UIWindowLevelStatusBar);
    // The bar's own taps do nothing here; an extension may give it some.
    id bar = send<id>(alloc(UIStatusBarClass()), "initWithFrame:"_sel,
                      CGRectMake(0, 0, frame.size.width, frame.size.height));
    if (auto view = cast<UIView>(bar)) window->addSubview(view);
    send(window, "setHidden:"_sel, false);
    return window;
}

}  // namespace springboard
