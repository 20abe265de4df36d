// The status bar's window: a strip at the top of the screen above everything of the home screen.
#pragma once

#include "platform/uikit/UIView.h"

namespace springboard {
// A UIWindow at the status-bar level, frame (0, 0, 375, 20), holding a UIStatusBar made with alloc
// + initWithFrame: through the runtime. Shown.
UIWindowRef makeStatusBarWindow();
}  // namespace springboard
