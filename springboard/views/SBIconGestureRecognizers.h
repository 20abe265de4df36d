// The recognisers of an icon view: the tap that launches, the firm press that opens the quick
// actions. Both take part in touch delivery through the runtime, so replacements of their
// touches... methods are seen.
#pragma once

#include "platform/uikit/UIGestureRecognizer.h"

// A UITapGestureRecognizer whose target is its icon view (action tapGestureDidChange:).
class SBIconTapGestureRecognizer : public UITapGestureRecognizer {};
Class SBIconTapGestureRecognizerClass();

// Recognises a press whose touch force reaches 1 and lasts 0.1 s (or ends first), then sends
// presentForceTouchMenuForIconView: with its `view` (the view it acts for, which may have been
// changed by setView: while the touch began) to [SBIconController sharedInstance]. While that
// message runs, presentingRecognizer() answers this recogniser, so that the menu controller
// knows which one opened it. A touch without force fails it at once.
// Runtime methods: the touches... methods (id, id), reset.
class SBUIForceTouchGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr double kMinimumForce = 1;
    static constexpr double kMinimumDuration = 0.1;

    // The recogniser whose presentation is running (null outside it).
    static std::shared_ptr<SBUIForceTouchGestureRecognizer> presentingRecognizer();

    void present();                  // sends presentForceTouchMenuForIconView:
    uint64_t m_pressGeneration = 0;  // tells the 0.1 s timer which press it belongs to
    bool m_presented = false;
    bool m_firmPress = false;  // the touch down was firm enough
};
Class SBUIForceTouchGestureRecognizerClass();
