// The cover sheet (the lock screen pulled over the home screen) and its icon animator.
#pragma once

#include "platform/uikit/UIView.h"

// Runtime methods: class method sharedInstance -> id; _cleanupIconAnimator -- the host's clean-up
// of the icon animator used while presenting; isPresented -> bool.
class SBCoverSheetPresentationManager : public objc::Object {
public:
    // Shows the cover sheet: sends _coverSheetDidPresent: (nil) to SBIconController.
    void present();
    // Hides it: sends _cleanupIconAnimator to the receiver.
    void dismiss();
    bool isPresented() const { return m_presented; }

    bool m_presented = false;
    bool m_iconAnimatorActive = false;
    int m_cleanups = 0;  // how often the host's clean-up ran
    UIWindowRef m_window;
};
objc::Class SBCoverSheetPresentationManagerClass();

namespace springboard {
std::shared_ptr<SBCoverSheetPresentationManager> coverSheetManager();
}  // namespace springboard
