// Haptic feedback. The model has no motor: every impact is counted process-wide.
#pragma once

#include <cstdint>

#include "platform/uikit/constants.h"
#include "runtime/objc.h"

// prepare (nothing to warm up here).
class UIFeedbackGenerator : public objc::Object {
public:
    bool m_prepared = false;
};
objc::Class UIFeedbackGeneratorClass();

// init / new (medium style), initWithStyle: (int64_t), prepare, impactOccurred.
class UIImpactFeedbackGenerator : public UIFeedbackGenerator {
public:
    int64_t m_style = UIImpactFeedbackStyleMedium;
};
objc::Class UIImpactFeedbackGeneratorClass();

namespace haptics {
uint64_t impacts();         // impactOccurred calls so far in this process
int64_t lastImpactStyle();  // -1 before the first
void reset();
}  // namespace haptics

void registerFeedbackGeneratorClasses();
