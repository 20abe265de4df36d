// The animation engine behind UIView's animation class methods: the context of the animation
// block that is running, the curves, and the presentation values that follow from the recorded
// animations (see ViewAnimation in UIView.h).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/uikit/UIView.h"

// Registers on the UIView class (as class methods):
//   animateWithDuration:animations: (double, std::function<void()>), ease-in-out
//   animateWithDuration:animations:completion: (..., std::function<void(bool)>)
//   animateWithDuration:delay:options:animations:completion: (double, double, uint64_t, block,
//     completion); the curve comes from options bits 16-19
//   animateWithDuration:delay:usingSpringWithDamping:initialSpringVelocity:options:animations:completion:
//     (double, double, double, double, uint64_t, block, completion)
//   performWithoutAnimation: (block): changes inside it are not animated
// A completion runs on the main queue with finished = true when the clock reaches start +
// duration (the delay included), or at the next turn when that time has already come.
void installAnimationMethods(Class uiview);

// Registers CALayer's explicit animations (addAnimation:forKey: and the rest, see CALayer).
void installLayerAnimationMethods(Class layer);

namespace animation {

struct Parameters {
    double duration = 0;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    CGFloat damping = 1, velocity = 0;
};

// Runs `animations` with the parameters in force (the innermost block's apply inside nested
// ones), then queues the completion, if any.
void animate(const Parameters& p, const std::function<void()>& animations,
             const std::function<void(bool)>& completion = {});

// The curve an options value selects.
AnimationCurve curveFromOptions(uint64_t options);

}  // namespace animation
