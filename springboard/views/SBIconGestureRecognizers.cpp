/*
 * Decides whether a touch is a firm press and, if so, asks the icon controller for the menu.
 * touchesBegan tests the force and starts a timer; the timer or an earlier touchesEnded calls
 * recognise, which lets a press through once and then calls present. A generation number ties the
 * timer to its press: the end, a cancel and reset raise it, so an old timer finds a different
 * number and does nothing. All of this runs on the state Possible, and reset readies the
 * recogniser for the next touch.
 */
#include "springboard/views/SBIconGestureRecognizers.h"

#include "platform/dispatch/dispatch.h"

using namespace objc::literals;

namespace {

// Weak, so that noting the presenting recogniser does not keep it alive.
std::weak_ptr<SBUIForceTouchGestureRecognizer> s_presenting;

// Accepts a set, an array or a single touch. One firm touch among several is enough; an empty
// collection, or an object that is not a UITouch, counts as not firm.
bool anyFirmTouch(const id& touches) {
    auto check = [](const id& t) {
        auto touch = objc::cast<UITouch>(t);
        return touch && touch->m_force >= SBUIForceTouchGestureRecognizer::kMinimumForce;
    };
    if (auto set = objc::cast<NSSet>(touches)) {
        for (const id& t : set->items())
            if (check(t)) return true;
        return false;
    }
    if (auto array = objc::cast<NSArray>(touches)) {
        for (const id& t : array->items())
            if (check(t)) return true;
        return false;
    }
    return check(touches);
}

// Both the timer and the end of the touch can get here. m_presented is set before the state
// changes and the message goes out, so a call arriving during either one returns at once.
void recognise(SBUIForceTouchGestureRecognizer* r) {
    if (r->m_presented || r->state() != UIGestureRecognizerState::Possible) return;
    r->m_presented = true;
    r->setState(UIGestureRecognizerStateRecognized);
    r->present();
}

}  // namespace

std::shared_ptr<SBUIForceTouchGestureRecognizer> SBUIForceTouchGestureRecognizer::presentingRecognizer() {
    return s_presenting.lock();
}

void SBUIForceTouchGestureRecognizer::present() {
    // The view it acts for now, through the runtime: it may have been moved while the touch began.
    id view = objc::send<id>(this, "view"_sel);
    // Without a view no menu is asked for, although recognise has already set the state to
    // recognised.
    if (!view) return;
    // Looked up by name at run time; if the class is not registered, the controller stays nil and
    // the method returns at the next test.
    Class controllerClass = objc::objc_getClass("SBIconController");
    id controller = controllerClass ? objc::send<id>(controllerClass, "sharedInstance"_sel) : id();
    if (!objc::respondsToSelector(controller, "presentForceTouchMenuForIconView:"_sel)) return;
    // Saved and put back rather than cleared, so that a presentation started inside another one
    // leaves the outer recogniser as the answer when it returns.
    auto previous = s_presenting;
    s_presenting = selfAs<SBUIForceTouchGestureRecognizer>();
    objc::send(controller, "presentForceTouchMenuForIconView:"_sel, view);
    s_presenting = previous;
}

Class SBIconTapGestureRecognizerClass() {
    static Class c =
        objc::objc_defineClass<SBIconTapGestureRecognizer>("SBIconTapGestureRecognizer", UITapGestureRecognizerClass());
    return c;
}

Class SBUIForceTouchGestureRecognizerClass() {
    static Class c = [] {
        Class c = objc::objc_defineClass<SBUIForceTouchGestureRecognizer>("SBUIForceTouchGestureRecognizer",
                                                                          UIGestureRecognizerClass());
        objc::class_defineMethod(
            c, "touchesBegan:withEvent:"_sel,
            objc::imp([](SBUIForceTouchGestureRecognizer* self, SEL cmd, id touches, id event) {
                objc::sendSuper(self, SBUIForceTouchGestureRecognizerClass(), cmd, touches, event);
                // The superclass has handled the touch first and may have moved the state on; such
                // a touch is left alone.
                if (self->state() != UIGestureRecognizerState::Possible) return;
                if (!anyFirmTouch(touches)) {
                    self->setState(UIGestureRecognizerState::Failed);  // a light touch is a tap or a drag
                    return;
                }
                // A firm press held for a moment; one that ends sooner is recognised at its end.
                self->m_firmPress = true;
                // If this press gets number 5 and ends after 0.05 s, touchesEnded raises the
                // number to 6, and the timer that fires at 0.1 s with 5 is ignored.
                uint64_t press = ++self->m_pressGeneration;
                // The pending block must not keep the recogniser alive; if it is gone by then,
                // lock() gives null.
                std::weak_ptr<SBUIForceTouchGestureRecognizer> weak = self->selfAs<SBUIForceTouchGestureRecognizer>();
                dispatch_after(dispatch_time(DISPATCH_TIME_NOW,
                                             static_cast<int64_t>(SBUIForceTouchGestureRecognizer::kMinimumDuration *
                                                                  NSEC_PER_SEC)),
                               dispatch_get_main_queue(), [weak, press] {
                                   auto r = weak.lock();
                                   if (r && r->m_pressGeneration == press) recognise(r.get());
                               });
            }));
        objc::class_defineMethod(c, "touchesEnded:withEvent:"_sel,
                                 objc::imp([](SBUIForceTouchGestureRecognizer* self, SEL cmd, id touches, id event) {
                                     objc::sendSuper(self, SBUIForceTouchGestureRecognizerClass(), cmd, touches, event);
                                     // This test has to come before m_firmPress is cleared below.
                                     // After a press the timer has already recognised, the state
                                     // is no longer Possible and nothing is sent twice.
                                     if (self->state() == UIGestureRecognizerState::Possible && self->m_firmPress)
                                         recognise(self);
                                     self->m_firmPress = false;
                                     self->m_pressGeneration++;  // the pending timer is stale now
                                 }));
        objc::class_defineMethod(c, "touchesCancelled:withEvent:"_sel,
                                 objc::imp([](SBUIForceTouchGestureRecognizer* self, SEL cmd, id touches, id event) {
                                     objc::sendSuper(self, SBUIForceTouchGestureRecognizerClass(), cmd, touches, event);
                                     // Makes the timer stale, so a cancelled press cannot open the
                                     // menu afterwards.
                                     self->m_pressGeneration++;
                                     self->m_firmPress = false;
                                     if (self->state() == UIGestureRecognizerState::Possible)
                                         self->setState(UIGestureRecognizerState::Failed);
                                 }));
        objc::class_defineMethod(c, "reset"_sel, objc::imp([](SBUIForceTouchGestureRecognizer* self, SEL cmd) {
                                     objc::sendSuper(self, SBUIForceTouchGestureRecognizerClass(), cmd);
                                     // Until this is cleared, recognise turns down further
                                     // presses.
                                     self->m_presented = false;
                                     self->m_firmPress = false;
                                     self->m_pressGeneration++;
                                 }));
        return c;
    }();
    return c;
}
