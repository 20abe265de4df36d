/*
 * Decides when a downward pan reveals search and blocks it while a reason disables it. Setting a
 * reason also switches the host's pan on or off. A stroke is judged once when it wants to begin,
 * then handleSearchPan: follows it and sends revealAnimated: when it has gone far enough. Search
 * then counts as revealed until resetAnimated:.
 */
#include "springboard/controllers/SBSearchGesture.h"

#include <cmath>

#include "platform/foundation/values.h"
#include "platform/uikit/UIGestureRecognizer.h"

using namespace objc;

namespace {
// A pan counts as a pull-down once it has gone this far, mostly downwards.
constexpr CGFloat kRevealDistance = 30;
}  // namespace

// Reasons stand side by side: lifting one does not enable the gesture while another is still set.
bool SBSearchGesture::isDisabled() const {
    for (const auto& [reason, disabled] : m_disabledReasons)
        if (disabled) return true;
    return false;
}

Class SBSearchGestureClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBSearchGesture>("SBSearchGesture", NSObjectClass());
        class_defineMethod(k, "init"_sel, imp([](SBSearchGesture* self, SEL) -> id {
                               self->m_initialized = true;
                               return self->self();
                           }));
        class_defineMethod(k, "setDisabled:forReason:"_sel,
                           imp([](SBSearchGesture* self, SEL, bool disabled, Object* reason) {
                               // Each reason holds one flag, not a count, so a single enable
                               // undoes several disables made for the same reason.
                               self->m_disabledReasons[ns::text(reason)] = disabled;
                               // A disabled gesture's pan takes no touches, so swipes on icons stay free.
                               if (id pan = self->m_pan.lock()) send(pan, "setEnabled:"_sel, !self->isDisabled());
                           }));
        // The pull-down begins only downwards: upward and sideways strokes stay with the icons.
        class_defineMethod(k, "gestureRecognizerShouldBegin:"_sel, imp([](SBSearchGesture* self, SEL, Object* pan) {
                               if (self->isDisabled()) return false;
                               CGPoint t = send<CGPoint>(pan, "translationInView:"_sel, nullptr);
                               // A translation of (-5, 12) begins; (10, 10) does not, as the
                               // comparison is strict, and an upward stroke has a negative y.
                               return t.y > std::fabs(t.x);
                           }));
        class_defineMethod(k, "isDisabled"_sel, imp([](SBSearchGesture* self, SEL) { return self->isDisabled(); }));
        class_defineMethod(k, "revealAnimated:"_sel, imp([](SBSearchGesture* self, SEL, bool) {
                               self->m_revealed = true;
                               self->m_reveals++;
                           }));
        class_defineMethod(k, "resetAnimated:"_sel,
                           imp([](SBSearchGesture* self, SEL, bool) { self->m_revealed = false; }));
        class_defineMethod(k, "isRevealed"_sel, imp([](SBSearchGesture* self, SEL) { return self->m_revealed; }));
        class_defineMethod(k, "handleSearchPan:"_sel, imp([](SBSearchGesture* self, SEL, Object* recognizer) {
                               auto* pan = dynamic_cast<UIGestureRecognizer*>(recognizer);
                               if (!pan) return;
                               UIGestureRecognizerState state = pan->state();
                               // Cleared at the start of each pan, so one stroke reveals search at
                               // most once and the next can do so again.
                               if (state == UIGestureRecognizerState::Began) self->m_panRevealed = false;
                               // Ended counts too, because a quick stroke may pass the distance
                               // only in its last step.
                               if (state != UIGestureRecognizerState::Began &&
                                   state != UIGestureRecognizerState::Changed &&
                                   state != UIGestureRecognizerState::Ended)
                                   return;
                               // The reasons are asked again at each step, since one may be set
                               // while the pan is running.
                               if (self->m_panRevealed || self->isDisabled()) return;
                               CGPoint t = send<CGPoint>(recognizer, "translationInView:"_sel, nullptr);
                               // (12, 30) reveals search; (0, 29) is still too short and (35, 32)
                               // goes too far sideways.
                               if (t.y >= kRevealDistance && t.y > std::fabs(t.x)) {
                                   self->m_panRevealed = true;
                                   send(self, "revealAnimated:"_sel, true);
                               }
                           }));
        return k;
    }();
    return c;
}
