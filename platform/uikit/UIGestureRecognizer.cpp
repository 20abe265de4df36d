/*
 * Recognises taps, swipes, pans and long presses, and settles which recognisers of a touch may
 * act. The touch methods compare the touch with m_startLocation and m_startTime, which must be set
 * beforehand, and propose a state; setState accepts it, holds it back for a required recogniser or
 * turns it into a failure. Recognitions made inside a RecognizerDeliveryScope wait in a shared
 * queue until the outermost scope closes, so that one delivery is settled as a whole. A winner
 * then fails its undecided competitors, which releases those waiting for them, and only after that
 * are its own actions sent.
 */
#include "platform/uikit/UIGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIApplication.h"

using namespace objc::literals;
using objc::ClassObject;
using objc::imp;
using objc::Object;
using S = UIGestureRecognizerState;

namespace {

constexpr double kAllowableMovement = 10;  // points a tap may wander and a pan must exceed
// The limits themselves are still allowed: a tap may drift exactly 10 points and a swipe of
// exactly 50 is long enough. A pan needs more than 10, the same distance at which a tap fails.
constexpr double kTapMaximumDuration = 0.75;
constexpr double kSwipeMinimumLength = 50;
constexpr double kSwipeMaximumDuration = 0.5;

// setState leaves these states only for Possible, which starts the recogniser afresh.
bool isFinished(S s) { return s == S::Ended || s == S::Cancelled || s == S::Failed; }

UIGestureRecognizer* asRecognizer(const id& o) { return dynamic_cast<UIGestureRecognizer*>(o.get()); }

double distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A null selector counts as having no colon.
bool hasColon(SEL s) { return s && std::strchr(sel_getName(s), ':'); }

// Every recogniser that shares a touch with g, g excluded, each once.
std::vector<id> peersOf(const UIGestureRecognizer* g) {
    // The result holds strong references, so callers can change states and run actions while
    // walking it, even if a recogniser is detached meanwhile.
    std::vector<id> out;
    for (const id& t : g->m_activeTouches)
        if (auto* touch = dynamic_cast<UITouch*>(t.get()))
            for (const id& r : touch->m_gestureRecognizers)
                if (r.get() != g && std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
    return out;
}

// Compared by identity. A required recogniser that has died locks to null and so never matches a
// live one.
bool mustWaitFor(const UIGestureRecognizer* g, const Object* other) {
    return std::any_of(g->m_requiredToFail.begin(), g->m_requiredToFail.end(),
                       [&](const std::weak_ptr<Object>& w) { return w.lock().get() == other; });
}

// A required recogniser that takes part in a touch and has not decided yet.
bool waitsForRequirement(const UIGestureRecognizer* g) {
    for (const auto& w : g->m_requiredToFail) {
        auto* r = asRecognizer(w.lock());
        // An idle recogniser is Possible too, but without a touch it has nothing to decide.
        // Waiting for it could hold g back for good, hence the check of its touches.
        if (r && r->m_state == S::Possible && !r->m_activeTouches.empty()) return true;
    }
    return false;
}

bool delegateAllowsSimultaneous(UIGestureRecognizer* g, UIGestureRecognizer* other) {
    static const SEL sel = "gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:"_sel;
    // Both delegates are asked, each with its own recogniser first, and one yes is enough.
    for (auto [a, b] : {std::pair{g, other}, std::pair{other, g}}) {
        id d = a->m_delegate.lock();
        if (d && objc::respondsToSelector(d, sel) && objc::send<bool>(d, sel, a, b)) return true;
    }
    return false;
}

// A tap on an enabled control goes to the control, not to a tap recogniser of a view around it.
bool controlTakesPrecedence(const UIGestureRecognizer* g) {
    auto* tap = dynamic_cast<const UITapGestureRecognizer*>(g);
    UITouch* t = g->firstTouch();
    // Only single-tap recognisers give way; pans, swipes and long presses around a control are not
    // affected.
    if (!tap || !t || tap->m_numberOfTapsRequired != 1) return false;
    id hit = t->m_view.lock();
    auto* control = dynamic_cast<UIControl*>(hit.get());
    // A tap recogniser attached to the control itself still works, because its view is then the
    // hit view.
    return control && control->m_enabled && g->m_view.lock() != hit;
}

// Declared early because claiming and releasing call each other: a released waiter goes through
// setState, which may claim touches in turn.
void releaseWaiters(UIGestureRecognizer* failed);

// Number of delivery scopes now open; above zero, new recognitions are queued instead of acted on.
int g_deliveryDepth = 0;
// The queue holds strong references, so a recogniser lives until its recognition is resolved.
std::vector<id>& recognitionQueue() {
    static std::vector<id> q;
    return q;
}

// Ended counts as well, so a tap or swipe that has finished still bars the recognisers that
// required it to fail, as long as it holds the touch.
bool isRecognised(S s) { return s == S::Began || s == S::Changed || s == S::Ended; }

// A required recogniser of g has recognised on the same touch, so g may not.
bool requirementRecognised(const UIGestureRecognizer* g) {
    // waitsForRequirement holds g back only while the other is Possible. If the other recognised
    // first, g is not held, and this test stops it. It matters when a delegate lets both run,
    // since claimTouches then spares g.
    for (const auto& w : g->m_requiredToFail) {
        auto* r = asRecognizer(w.lock());
        if (r && isRecognised(r->m_state) && !r->m_activeTouches.empty()) return true;
    }
    return false;
}

// g has recognised or begun: the undecided recognisers of its touches, and those recognised in
// the same delivery but not yet resolved, fail (unless a delegate lets both run); the hit views
// lose the touches when g cancels touches in view.
void claimTouches(UIGestureRecognizer* g) {
    std::vector<id> failed;
    for (const id& p : peersOf(g)) {
        auto* r = asRecognizer(p);
        // Peers already under way, with their own claim resolved, are left alone; only undecided
        // ones and those still in the queue can lose.
        if (!r || !(r->m_state == S::Possible || r->m_awaitingClaim) || delegateAllowsSimultaneous(g, r)) continue;
        // Written directly, because setState would refuse: a peer recognised in this delivery may
        // already be Ended.
        r->m_state = S::Failed;
        r->m_pendingRecognition = false;
        r->m_awaitingClaim = false;
        r->m_deferredStates.clear();
        failed.push_back(p);
    }
    // Waiters are released only after every loser is marked. One that is itself a loser is then
    // Failed and skipped; released earlier, it could have recognised.
    for (const id& f : failed) releaseWaiters(asRecognizer(f));
    // The touch list is copied because cancelling runs view code, which may change it.
    if (g->m_cancelsTouchesInView)
        for (const id& t : std::vector<id>(g->m_activeTouches))
            if (auto* touch = dynamic_cast<UITouch*>(t.get())) cancelTouchInView(touch);
}

// Resolves the recognitions of a delivery, in the order they happened.
void resolveRecognitions() {
    while (!recognitionQueue().empty()) {
        // The batch is taken out before any action runs, since an action may deliver touches and
        // so add to the queue.
        std::vector<id> queued = std::move(recognitionQueue());
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        recognitionQueue().clear();
        for (const id& r : queued) {
            auto* g = asRecognizer(r);
            if (!g || !g->m_awaitingClaim) continue;  // prevented by one resolved before it
            // Cleared before the actions, so that a state set by one of them is sent at once
            // instead of being added to the deferred list.
            g->m_awaitingClaim = false;
            // Taken out as well, because an action that resets g to Possible clears the list while
            // it is being walked.
            std::vector<S> states = std::move(g->m_deferredStates);
            g->m_deferredStates.clear();
            if (requirementRecognised(g)) {
                g->m_state = S::Failed;
                releaseWaiters(g);
                continue;
            }
            claimTouches(g);
            // Each state is put back before its action, so the target reads them in turn. A pan
            // that was released and ended within one delivery has Began and Ended here: its target
            // is called twice and sees first one, then the other.
            for (S st : states) {
                g->m_state = st;
                g->sendActions();
                // Going on would overwrite the state the action chose, for example a reset or a
                // cancel.
                if (g->m_state != st) break;  // an action moved it on
            }
        }
    }
}

// A recogniser failed: the ones that waited for it recognise now, if nothing else holds them.
void releaseWaiters(UIGestureRecognizer* failed) {
    // Waiters are found through the shared touches, so a recogniser has to fail while it still
    // holds its touches; without them it has no peers to release.
    for (const id& p : peersOf(failed)) {
        auto* w = asRecognizer(p);
        if (!w || !w->m_pendingRecognition || w->m_state != S::Possible || !mustWaitFor(w, failed)) continue;
        // Another required recogniser is still undecided. The waiter stays pending and gets its
        // next chance when that one fails.
        if (waitsForRequirement(w)) continue;
        id keep = p;
        S wanted = w->m_pendingState;
        bool ended = w->m_pendingEnd;
        // These must be cleared first: while a recognition is pending, setState returns early for
        // Began and Ended, and the waiter would never start.
        w->m_pendingRecognition = false;
        w->m_pendingEnd = false;
        w->setState(wanted);
        // The finger lifted during the wait, so the end follows the beginning straight away. If
        // the delegate refused the beginning, the state is Failed and there is nothing to end.
        if (ended && (w->m_state == S::Began || w->m_state == S::Changed)) w->setState(S::Ended);
    }
}

// Once the touch is gone, the last recorded location stands in, so translationInView: still has an
// answer.
CGPoint touchWindowLocation(const UIGestureRecognizer* g) {
    UITouch* t = g->firstTouch();
    return t ? t->m_location : g->m_lastLocation;
}

// Without a touch the run loop's clock stands in for the timestamp.
double touchTime(const UIGestureRecognizer* g) {
    UITouch* t = g->firstTouch();
    return t ? t->m_timestamp : runloop::now();
}

// The touch of a continuous recogniser lifted: a gesture under way (or waiting to be recognised)
// ends, one that never began fails.
void endContinuous(UIGestureRecognizer* g) {
    // For a pending recogniser the Ended asked for below does not recognise it: setState only
    // notes the end, and releaseWaiters replays it after the beginning.
    bool running = g->m_state == S::Began || g->m_state == S::Changed;
    g->setState(running || g->m_pendingRecognition ? S::Ended : S::Failed);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

UIView* UIGestureRecognizer::view() const { return dynamic_cast<UIView*>(m_view.lock().get()); }

UITouch* UIGestureRecognizer::firstTouch() const {
    return m_activeTouches.empty() ? nullptr : dynamic_cast<UITouch*>(m_activeTouches.front().get());
}

void UIGestureRecognizer::sendActions() {
    id keep = self();  // an action may drop the last other reference to this recogniser
    // Walks a copy, because an action may add or remove targets.
    for (const id& entry : std::vector<id>(m_targets)) {
        auto* t = dynamic_cast<UIGestureRecognizerTarget*>(entry.get());
        if (!t || !t->m_action) continue;
        // Locked for the length of the call, so the target survives its own action. A dead target
        // is skipped, and its entry stays in the list.
        id target = t->m_target.lock();
        if (!target) continue;
        if (hasColon(t->m_action))
            objc::send(target, t->m_action, keep);
        else
            objc::send(target, t->m_action);
    }
}

// The gate for state changes. From Possible it goes to Began, Ended or Failed; from Began or
// Changed to Changed, Ended or Cancelled; from a finished state only back to Possible. Requests
// that do not fit are translated or ignored, so callers need not check the current state first.
void UIGestureRecognizer::setState(S s) {
    // A reset is accepted from any state and sends no action. If the recogniser is still in the
    // queue, the cleared claim flag makes resolveRecognitions pass over it.
    if (s == S::Possible) {
        m_state = s;
        m_pendingRecognition = false;
        m_pendingEnd = false;
        m_awaitingClaim = false;
        m_deferredStates.clear();
        return;
    }
    if (isFinished(m_state)) return;
    if (m_state == S::Possible) {
        if (s == S::Changed) return;  // nothing has begun yet
        // Nothing was reported yet, so there is nothing to cancel; as a failure it releases
        // waiters without calling targets.
        if (s == S::Cancelled) s = S::Failed;
        if (s == S::Began || s == S::Ended) {
            // The first request stays the pending one. A lift after a held-back Began is only
            // noted, to be replayed after it; a pending Ended needs nothing more.
            if (m_pendingRecognition) {
                if (s == S::Ended && m_pendingState == S::Began) m_pendingEnd = true;
                return;
            }
            static const SEL shouldBegin = "gestureRecognizerShouldBegin:"_sel;
            id d = m_delegate.lock();
            // The delegate is asked before any waiting, and again when the wait is over, since
            // releaseWaiters comes back through here. Its answer may have changed by then.
            if (controlTakesPrecedence(this) ||
                (d && objc::respondsToSelector(d, shouldBegin) && !objc::send<bool>(d, shouldBegin, this))) {
                s = S::Failed;
            } else if (waitsForRequirement(this)) {
                // The state stays Possible during the wait, so a peer that claims the touch can
                // still fail this recogniser.
                m_pendingRecognition = true;
                m_pendingState = s;
                return;
            }
        }
    } else {  // Began or Changed
        // Began is reported once per gesture; asking for it again means that the gesture goes on.
        if (s == S::Began) s = S::Changed;
        // Targets have already seen the beginning, so they are told of the end by Cancelled; a
        // failure would send them nothing.
        if (s == S::Failed) s = S::Cancelled;
    }
    // Releasing waiters or claiming touches runs other code, which may drop the last reference to
    // this recogniser.
    id keep = self();
    S previous = m_state;
    m_state = s;
    m_pendingRecognition = false;
    // A failure calls no targets; its effect is that waiters may go on.
    if (s == S::Failed) {
        m_awaitingClaim = false;
        m_deferredStates.clear();
        releaseWaiters(this);
        return;
    }
    // Only the step out of Possible is queued, once per gesture. Outside a delivery the touches
    // are claimed at once, further down.
    if (previous == S::Possible && g_deliveryDepth > 0) {
        m_awaitingClaim = true;
        recognitionQueue().push_back(keep);
    }
    // Later states of the same delivery are deferred too; sent directly, a Changed would reach the
    // target before its Began.
    if (m_awaitingClaim) {
        m_deferredStates.push_back(s);
        return;
    }
    // Claiming comes before the actions, so that a target already finds the competitors failed and
    // the touches taken from the views.
    if (previous == S::Possible) claimTouches(this);
    sendActions();
}

RecognizerDeliveryScope::RecognizerDeliveryScope() { ++g_deliveryDepth; }

// Actions of a delivery run from here. Closing an inner scope takes the depth from 2 to 1 and
// resolves nothing; the outermost takes it to 0. It is 0 before resolving starts, so states set by
// actions then take effect immediately.
RecognizerDeliveryScope::~RecognizerDeliveryScope() {
    if (--g_deliveryDepth == 0) resolveRecognitions();
}

// ---------------------------------------------------------------------------------------------
// Classes

Class UIGestureRecognizerTargetClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UIGestureRecognizerTarget>("UIGestureRecognizerTarget", objc::NSObjectClass());
        class_defineMethod(k, "target"_sel,
                           imp([](UIGestureRecognizerTarget* self, SEL) -> id { return self->m_target.lock(); }));
        class_defineMethod(k, "action"_sel, imp([](UIGestureRecognizerTarget* self, SEL) { return self->m_action; }));
        return k;
    }();
    return c;
}

// A nil target or null action adds nothing, and neither does a pair already present, so an action
// is sent once per state however often it was added.
static void addTarget(UIGestureRecognizer* g, Object* target, SEL action) {
    if (!target || !action) return;
    for (const id& e : g->m_targets) {
        auto* t = dynamic_cast<UIGestureRecognizerTarget*>(e.get());
        if (t && t->m_target.lock().get() == target && t->m_action == action) return;
    }
    auto entry = objc::cast<UIGestureRecognizerTarget>(objc::make(UIGestureRecognizerTargetClass()));
    // Held weakly, so a recogniser does not keep its target alive.
    entry->m_target = target->self();
    entry->m_action = action;
    g->m_targets.push_back(entry);
}

Class UIGestureRecognizerClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UIGestureRecognizer>("UIGestureRecognizer", objc::NSObjectClass());
        class_defineMethod(k, "initWithTarget:action:"_sel,
                           imp([](UIGestureRecognizer* self, SEL, Object* target, SEL action) -> id {
                               addTarget(self, target, action);
                               return self->self();
                           }));
        class_defineMethod(
            k, "addTarget:action:"_sel,
            imp([](UIGestureRecognizer* self, SEL, Object* target, SEL action) { addTarget(self, target, action); }));
        // A nil target or a null action matches every entry, as on the platform.
        class_defineMethod(
            k, "removeTarget:action:"_sel, imp([](UIGestureRecognizer* self, SEL, Object* target, SEL action) {
                std::erase_if(self->m_targets, [&](const id& e) {
                    auto* t = dynamic_cast<UIGestureRecognizerTarget*>(e.get());
                    return t && (!target || t->m_target.lock().get() == target) && (!action || t->m_action == action);
                });
            }));
        class_defineMethod(k, "view"_sel,
                           imp([](UIGestureRecognizer* self, SEL) -> id { return self->m_view.lock(); }));
        class_defineMethod(k, "setView:"_sel,
                           imp([](UIGestureRecognizer* self, SEL, Object* v) { self->m_view = v ? v->self() : id(); }));
        class_defineMethod(k, "state"_sel,
                           imp([](UIGestureRecognizer* self, SEL) { return static_cast<int64_t>(self->m_state); }));
        class_defineMethod(k, "setState:"_sel, imp([](UIGestureRecognizer* self, SEL, int64_t s) {
                               // Numbers outside the range are ignored, so no invalid value is
                               // cast to the enumeration.
                               if (s >= 0 && s <= static_cast<int64_t>(S::Failed)) self->setState(static_cast<S>(s));
                           }));
        class_defineMethod(k, "isEnabled"_sel, imp([](UIGestureRecognizer* self, SEL) { return self->m_enabled; }));
        // Disabling a recogniser that takes part in a touch ends its part in it.
        class_defineMethod(k, "setEnabled:"_sel, imp([](UIGestureRecognizer* self, SEL, bool e) {
                               self->m_enabled = e;
                               // With no touch in progress only the flag changes, and the state is
                               // kept.
                               if (e || self->m_activeTouches.empty()) return;
                               // An undecided recogniser fails silently and releases its waiters;
                               // one under way is cancelled, so its targets hear of it.
                               if (self->m_state == S::Possible) {
                                   self->m_pendingRecognition = false;
                                   self->setState(S::Failed);
                               } else if (self->m_state == S::Began || self->m_state == S::Changed) {
                                   self->setState(S::Cancelled);
                               }
                           }));
        class_defineMethod(k, "cancelsTouchesInView"_sel,
                           imp([](UIGestureRecognizer* self, SEL) { return self->m_cancelsTouchesInView; }));
        class_defineMethod(k, "setCancelsTouchesInView:"_sel,
                           imp([](UIGestureRecognizer* self, SEL, bool c) { self->m_cancelsTouchesInView = c; }));
        class_defineMethod(k, "delegate"_sel,
                           imp([](UIGestureRecognizer* self, SEL) -> id { return self->m_delegate.lock(); }));
        class_defineMethod(k, "setDelegate:"_sel, imp([](UIGestureRecognizer* self, SEL, Object* d) {
                               self->m_delegate = d ? d->self() : id();
                           }));
        class_defineMethod(k, "requireGestureRecognizerToFail:"_sel,
                           imp([](UIGestureRecognizer* self, SEL, Object* other) {
                               // A recogniser waiting for itself would never be released, and a
                               // second entry for the same one would add nothing.
                               if (!other || other == self || mustWaitFor(self, other)) return;
                               // Entries of recognisers that have died are swept out here,
                               // whenever a new one is added.
                               std::erase_if(self->m_requiredToFail, [](const auto& w) { return w.expired(); });
                               self->m_requiredToFail.push_back(other->self());
                           }));
        class_defineMethod(k, "locationInView:"_sel, imp([](UIGestureRecognizer* self, SEL, Object* v) {
                               auto* view = dynamic_cast<UIView*>(v);
                               // During a touch the touch answers; afterwards the last location is
                               // converted from the window it was recorded in. Without a view that
                               // location is returned as it is.
                               if (UITouch* t = self->firstTouch()) return t->locationInView(view);
                               if (!view) return self->m_lastLocation;
                               return view->convertPointFromView(
                                   self->m_lastLocation, dynamic_cast<UIView*>(self->m_lastWindow.lock().get()));
                           }));
        class_defineMethod(k, "numberOfTouches"_sel, imp([](UIGestureRecognizer* self, SEL) {
                               return static_cast<uint64_t>(self->m_activeTouches.size());
                           }));
        class_defineMethod(k, "reset"_sel, imp([](UIGestureRecognizer*, SEL) {}));
        // The base recogniser only watches; subclasses decide.
        for (SEL s : {"touchesBegan:withEvent:"_sel, "touchesMoved:withEvent:"_sel, "touchesEnded:withEvent:"_sel,
                      "touchesCancelled:withEvent:"_sel})
            class_defineMethod(k, s, imp([](UIGestureRecognizer*, SEL, Object*, Object*) {}));
        // Code that reads _targets by name gets the entry objects, which answer target and action
        // themselves.
        class_exposeIvar(k, "_targets", [](Object* o) -> id {
            auto* g = dynamic_cast<UIGestureRecognizer*>(o);
            return g ? ns::array(g->m_targets) : id();
        });
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------
// Tap: one finger, little movement, short.

Class UITapGestureRecognizerClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UITapGestureRecognizer>("UITapGestureRecognizer", UIGestureRecognizerClass());
        class_defineMethod(k, "numberOfTapsRequired"_sel,
                           imp([](UITapGestureRecognizer* self, SEL) { return self->m_numberOfTapsRequired; }));
        class_defineMethod(k, "setNumberOfTapsRequired:"_sel, imp([](UITapGestureRecognizer* self, SEL, uint64_t n) {
                               self->m_numberOfTapsRequired = n;
                           }));
        class_defineMethod(k, "numberOfTouchesRequired"_sel,
                           imp([](UITapGestureRecognizer* self, SEL) { return self->m_numberOfTouchesRequired; }));
        class_defineMethod(k, "setNumberOfTouchesRequired:"_sel, imp([](UITapGestureRecognizer* self, SEL, uint64_t n) {
                               self->m_numberOfTouchesRequired = n;
                           }));
        // Touches here come one finger at a time, and one sequence is one tap.
        class_defineMethod(k, "touchesBegan:withEvent:"_sel,
                           imp([](UITapGestureRecognizer* self, SEL, Object*, Object*) {
                               // More than one finger can never arrive, so it fails at the start
                               // and holds up nobody who waits for it.
                               if (self->m_numberOfTouchesRequired > 1) self->setState(S::Failed);
                           }));
        class_defineMethod(k, "touchesMoved:withEvent:"_sel,
                           imp([](UITapGestureRecognizer* self, SEL, Object*, Object*) {
                               // This is the distance from the start, not the path travelled: 8
                               // points out and back is 0. Once beyond the limit the tap has
                               // failed, even if the finger returns.
                               if (distance(touchWindowLocation(self), self->m_startLocation) > kAllowableMovement)
                                   self->setState(S::Failed);
                           }));
        class_defineMethod(
            k, "touchesEnded:withEvent:"_sel, imp([](UITapGestureRecognizer* self, SEL, Object*, Object*) {
                // Checked again at the lift, whose location may differ from that of the last move.
                bool still = distance(touchWindowLocation(self), self->m_startLocation) <= kAllowableMovement;
                bool quick = touchTime(self) - self->m_startTime <= kTapMaximumDuration;
                // A recogniser that wants two taps fails at the end of each touch, and that
                // failure releases a single-tap recogniser waiting for it.
                bool taps = self->m_numberOfTapsRequired <= 1;
                self->setState(still && quick && taps ? S::Ended : S::Failed);
            }));
        class_defineMethod(k, "touchesCancelled:withEvent:"_sel,
                           imp([](UITapGestureRecognizer* self, SEL, Object*, Object*) { self->setState(S::Failed); }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------
// Swipe: a quick stroke of enough length mostly along an allowed direction.

static bool swipeReached(const UISwipeGestureRecognizer* g) {
    CGPoint p = touchWindowLocation(g);
    double dx = p.x - g->m_startLocation.x, dy = p.y - g->m_startLocation.y;
    // For each direction, the signed movement along it and the sideways movement. Window y grows
    // downwards, so up is -dy.
    struct Dir {
        uint64_t bit;
        double along, across;
    };
    // The sideways part must stay under half of the forward part. Moving by (60, 20) is a swipe
    // right, as 60 reaches 50 and 20 is below 30; (60, 30) is not. A stroke the wrong way has a
    // negative forward part and fails the length test.
    for (Dir d :
         {Dir{UISwipeGestureRecognizerDirectionRight, dx, dy}, Dir{UISwipeGestureRecognizerDirectionLeft, -dx, dy},
          Dir{UISwipeGestureRecognizerDirectionUp, -dy, dx}, Dir{UISwipeGestureRecognizerDirectionDown, dy, dx}})
        if ((g->m_direction & d.bit) && d.along >= kSwipeMinimumLength && std::fabs(d.across) < d.along / 2)
            return true;
    return false;
}

static void swipeTrack(UISwipeGestureRecognizer* g, bool ended) {
    // A swipe that is decided or waits for another recogniser is left as it is; otherwise a slow
    // lift would fail one already reached.
    if (g->m_state != S::Possible || g->m_pendingRecognition) return;
    // Time is tested before length, so a long but slow stroke fails. The small margin absorbs
    // rounding in the subtraction, so that a stroke of exactly 0.5 still passes.
    if (touchTime(g) - g->m_startTime > kSwipeMaximumDuration + 1e-9) {
        g->setState(S::Failed);
    } else if (swipeReached(g)) {
        // Recognised as soon as the stroke is long enough, without waiting for the lift.
        g->setState(S::Ended);
    } else if (ended) {
        // The lift was the last chance: the stroke was in time, but too short or too slanted.
        g->setState(S::Failed);
    }
}

Class UISwipeGestureRecognizerClass() {
    static Class c = [] {
        Class k =
            objc::objc_defineClass<UISwipeGestureRecognizer>("UISwipeGestureRecognizer", UIGestureRecognizerClass());
        class_defineMethod(k, "direction"_sel,
                           imp([](UISwipeGestureRecognizer* self, SEL) { return self->m_direction; }));
        class_defineMethod(k, "setDirection:"_sel,
                           imp([](UISwipeGestureRecognizer* self, SEL, uint64_t d) { self->m_direction = d; }));
        class_defineMethod(k, "touchesMoved:withEvent:"_sel,
                           imp([](UISwipeGestureRecognizer* self, SEL, Object*, Object*) { swipeTrack(self, false); }));
        class_defineMethod(k, "touchesEnded:withEvent:"_sel,
                           imp([](UISwipeGestureRecognizer* self, SEL, Object*, Object*) { swipeTrack(self, true); }));
        class_defineMethod(
            k, "touchesCancelled:withEvent:"_sel,
            imp([](UISwipeGestureRecognizer* self, SEL, Object*, Object*) { self->setState(S::Failed); }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------
// Pan: begins after 10 points of movement, continuous.

// A window-coordinate vector expressed in the axes of `view` (its transforms applied).
static CGPoint vectorInView(CGPoint v, const UIView* view, UIView* window) {
    if (!view) return v;
    // Converting both ends and subtracting cancels the view's position and leaves its scale and
    // rotation. In a view scaled by 2, the window vector (10, 0) becomes (5, 0) wherever the view
    // sits.
    CGPoint a = view->convertPointFromView(CGPointZero, window);
    CGPoint b = view->convertPointFromView(v, window);
    return {b.x - a.x, b.y - a.y};
}

// After the lift the last known window stands in, matching the fallback of touchWindowLocation.
static UIView* touchWindow(const UIGestureRecognizer* g) {
    UITouch* t = g->firstTouch();
    return dynamic_cast<UIView*>((t ? t->m_window : g->m_lastWindow).lock().get());
}

// The velocity comes from the latest step alone, without smoothing: 6 points in 0.02 seconds give
// 300 points per second.
void UIPanGestureRecognizer::noteMove() {
    UITouch* t = firstTouch();
    if (!t) return;
    double dt = t->m_timestamp - m_lastMoveTime;
    // Two moves with the same timestamp would divide by zero, so the earlier velocity is kept.
    if (dt > 0)
        m_velocity = {(t->m_location.x - t->m_previousLocation.x) / dt,
                      (t->m_location.y - t->m_previousLocation.y) / dt};
    m_lastMoveTime = t->m_timestamp;
}

Class UIPanGestureRecognizerClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UIPanGestureRecognizer>("UIPanGestureRecognizer", UIGestureRecognizerClass());
        class_defineMethod(k, "touchesBegan:withEvent:"_sel,
                           imp([](UIPanGestureRecognizer* self, SEL, Object*, Object*) {
                               // Translation is the movement since the base plus the offset. A new
                               // touch starts both afresh, so nothing carries over from the
                               // previous pan.
                               self->m_translationBase = self->m_startLocation;
                               self->m_translationOffset = CGPointZero;
                               self->m_velocity = CGPointZero;
                               self->m_lastMoveTime = self->m_startTime;
                           }));
        class_defineMethod(k, "touchesMoved:withEvent:"_sel,
                           imp([](UIPanGestureRecognizer* self, SEL, Object*, Object*) {
                               // Noted before the state changes, so that an action sent for this
                               // move reads the current velocity.
                               self->noteMove();
                               if (self->m_state == S::Possible) {
                                   // The threshold only delays the start. Translation still counts
                                   // from the start of the touch: a pan that begins 12 points away
                                   // reports 12 at first, not 0.
                                   if (distance(touchWindowLocation(self), self->m_startLocation) > kAllowableMovement)
                                       self->setState(S::Began);
                               } else {
                                   // After a failure or an end setState ignores this, so further
                                   // moves do no harm.
                                   self->setState(S::Changed);
                               }
                           }));
        class_defineMethod(k, "touchesEnded:withEvent:"_sel,
                           imp([](UIPanGestureRecognizer* self, SEL, Object*, Object*) { endContinuous(self); }));
        // Asking for Cancelled suits both cases, as setState makes it Failed when the pan had not
        // begun.
        class_defineMethod(
            k, "touchesCancelled:withEvent:"_sel,
            imp([](UIPanGestureRecognizer* self, SEL, Object*, Object*) { self->setState(S::Cancelled); }));
        class_defineMethod(k, "translationInView:"_sel, imp([](UIPanGestureRecognizer* self, SEL, Object* v) {
                               CGPoint p = touchWindowLocation(self);
                               CGPoint d{p.x - self->m_translationBase.x, p.y - self->m_translationBase.y};
                               d = vectorInView(d, dynamic_cast<UIView*>(v), touchWindow(self));
                               // The offset is added after the conversion, because the caller gave
                               // it in the view's axes already.
                               return CGPoint{d.x + self->m_translationOffset.x, d.y + self->m_translationOffset.y};
                           }));
        class_defineMethod(k, "setTranslation:inView:"_sel,
                           imp([](UIPanGestureRecognizer* self, SEL, CGPoint t, Object*) {
                               // Counting restarts from the present location with the given value.
                               // A target that sets zero after each change gets steps: after 12
                               // points and a reset, moving on to 15 reports 3.
                               self->m_translationBase = touchWindowLocation(self);
                               self->m_translationOffset = t;
                           }));
        // The lift does not update the velocity, so at the end of a pan this is still the speed of
        // the last move.
        class_defineMethod(k, "velocityInView:"_sel, imp([](UIPanGestureRecognizer* self, SEL, Object* v) {
                               return vectorInView(self->m_velocity, dynamic_cast<UIView*>(v), touchWindow(self));
                           }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------
// Long press: begins when held long enough with little movement, continuous while it moves.

Class UILongPressGestureRecognizerClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UILongPressGestureRecognizer>("UILongPressGestureRecognizer",
                                                                       UIGestureRecognizerClass());
        class_defineMethod(k, "minimumPressDuration"_sel,
                           imp([](UILongPressGestureRecognizer* self, SEL) { return self->m_minimumPressDuration; }));
        class_defineMethod(
            k, "setMinimumPressDuration:"_sel,
            imp([](UILongPressGestureRecognizer* self, SEL, double d) { self->m_minimumPressDuration = d; }));
        class_defineMethod(k, "allowableMovement"_sel,
                           imp([](UILongPressGestureRecognizer* self, SEL) { return self->m_allowableMovement; }));
        class_defineMethod(k, "setAllowableMovement:"_sel, imp([](UILongPressGestureRecognizer* self, SEL, double d) {
                               self->m_allowableMovement = d;
                           }));
        // The press is timed on the main queue, so it begins as the clock moves with the finger down.
        class_defineMethod(
            k, "touchesBegan:withEvent:"_sel, imp([](UILongPressGestureRecognizer* self, SEL, Object*, Object*) {
                // The timer holds only a weak reference, so a waiting press does not keep the
                // recogniser alive.
                std::weak_ptr<UILongPressGestureRecognizer> weak = self->selfAs<UILongPressGestureRecognizer>();
                // The timer is not withdrawn when the touch ends. It carries the generation it
                // started with, and does nothing if the recogniser has a different one by then.
                uint64_t generation = self->m_generation;
                // Dispatch times are in nanoseconds: 0.5 becomes 500000000. A negative duration
                // counts as zero, which still begins through the queue and not inside this call.
                auto delay = static_cast<int64_t>(std::max(0.0, self->m_minimumPressDuration) * NSEC_PER_SEC);
                dispatch_after(dispatch_time(DISPATCH_TIME_NOW, delay), dispatch_get_main_queue(), [weak, generation] {
                    auto g = weak.lock();
                    // By now the finger may have lifted or moved too far, or the recogniser may
                    // have been disabled; each of these means the press no longer counts.
                    if (!g || g->m_generation != generation || !g->m_enabled || g->m_activeTouches.empty() ||
                        g->m_state != S::Possible || g->m_pendingRecognition)
                        return;
                    g->setState(S::Began);
                });
            }));
        class_defineMethod(
            k, "touchesMoved:withEvent:"_sel, imp([](UILongPressGestureRecognizer* self, SEL, Object*, Object*) {
                if (self->m_state == S::Possible) {
                    // Movement counts against the press only until its time is reached. After that
                    // it is either waiting for another recogniser, and may move, or under way, and
                    // each move is reported as Changed.
                    if (!self->m_pendingRecognition &&
                        distance(touchWindowLocation(self), self->m_startLocation) > self->m_allowableMovement)
                        self->setState(S::Failed);
                } else {
                    self->setState(S::Changed);
                }
            }));
        // A lift before the time is up fails the press, and the timer then finds it no longer
        // Possible.
        class_defineMethod(k, "touchesEnded:withEvent:"_sel,
                           imp([](UILongPressGestureRecognizer* self, SEL, Object*, Object*) { endContinuous(self); }));
        class_defineMethod(
            k, "touchesCancelled:withEvent:"_sel,
            imp([](UILongPressGestureRecognizer* self, SEL, Object*, Object*) { self->setState(S::Cancelled); }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------

void registerGestureClasses() {
    // Each call builds its class on first use, so that all of them exist before code asks for one
    // by name. A subclass's function fetches its superclass itself, so the order here is not
    // critical.
    UITouchClass();
    UIEventClass();
    UIGestureRecognizerTargetClass();
    UIGestureRecognizerClass();
    UITapGestureRecognizerClass();
    UISwipeGestureRecognizerClass();
    UIPanGestureRecognizerClass();
    UILongPressGestureRecognizerClass();
    UIControlClass();
    UIButtonClass();
    UIApplicationClass();
}
