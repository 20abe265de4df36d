/*
 * Turns screen points into touches and carries them through hit testing, gesture recognisers and
 * views. LiveTouch hit tests once, when the finger lands, and keeps that view and window until the
 * finger lifts, sending the same event object to the application for each phase. deliverTouchEvent
 * offers a touch to its recognisers first and to its view second. attachRecognizers links a touch
 * and its recognisers in both directions, and finishTouch undoes those links after the last phase.
 * injectTouches plays a timed sequence through one LiveTouch.
 */
#include <algorithm>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"

using namespace objc::literals;
using objc::imp;
using objc::Object;
using S = UIGestureRecognizerState;

namespace {

UIView* asView(const id& o) { return dynamic_cast<UIView*>(o.get()); }
UIGestureRecognizer* asRecognizer(const id& o) { return dynamic_cast<UIGestureRecognizer*>(o.get()); }

// A screen point in the coordinates of a window's bounds (its center, bounds and transform).
CGPoint screenToWindow(const UIWindow& w, CGPoint p) {
    // A window placed at center (160, 240) with bounds 320 by 480 from zero maps the screen point
    // (10, 20) to d = (-150, -220) and back to (10, 20). A transform is undone on d, because it
    // acts about the center.
    CGPoint c = w.center();
    CGRect b = w.bounds();
    CGPoint d{p.x - c.x, p.y - c.y};
    if (!CGAffineTransformIsIdentity(w.transform()))
        d = CGPointApplyAffineTransform(d, CGAffineTransformInvert(w.transform()));
    return {b.origin.x + b.size.width / 2 + d.x, b.origin.y + b.size.height / 2 + d.y};
}

SEL touchSelector(UITouchPhase phase) {
    switch (phase) {
        case UITouchPhase::Began:
            return "touchesBegan:withEvent:"_sel;
        case UITouchPhase::Moved:
        case UITouchPhase::Stationary:
            // A finger at rest is delivered as a move, since there is no selector for it.
            return "touchesMoved:withEvent:"_sel;
        case UITouchPhase::Ended:
            return "touchesEnded:withEvent:"_sel;
        case UITouchPhase::Cancelled:
            break;
    }
    return "touchesCancelled:withEvent:"_sel;
}

// The enabled recognisers of the hit view and its ancestors, the hit view's first.
void attachRecognizers(const std::shared_ptr<UITouch>& touch, const id& hit) {
    for (UIView* v = asView(hit); v; v = v->superview()) {
        // The list is copied because setState below may run code that changes the view's
        // recognisers.
        for (const id& r : std::vector<id>(v->gestureRecognizers())) {
            auto* g = asRecognizer(r);
            if (!g || !g->m_enabled) continue;
            auto& list = touch->m_gestureRecognizers;
            if (std::find(list.begin(), list.end(), r) != list.end()) continue;
            list.push_back(r);
            // The first finger resets the recogniser and sets its start point and time. A further
            // finger joins what is under way and leaves the start alone.
            if (g->m_activeTouches.empty()) {
                g->setState(S::Possible);
                g->m_startLocation = touch->m_location;
                g->m_startTime = touch->m_timestamp;
                // Counted up here and again in finishTouch, so a number read during one touch no
                // longer matches in the next.
                ++g->m_generation;
            }
            g->m_activeTouches.push_back(touch);
            g->m_lastLocation = touch->m_location;
            g->m_lastWindow = touch->m_window;
        }
    }
}

// The touch is over: undecided recognisers fail (releasing those that waited on them), running
// ones that never ended are cancelled, and every one is made ready for the next touch.
void finishTouch(UITouch* touch) {
    // The order of the three loops matters. Undecided recognisers fail first, while the ones
    // waiting on them are passed over, so that a waiting one can still be recognised as a result.
    // What is still waiting or running is then closed, and states are reset last.
    std::vector<id> recognizers = touch->m_gestureRecognizers;
    for (const id& r : recognizers)
        if (auto* g = asRecognizer(r); g && g->m_state == S::Possible && !g->m_pendingRecognition)
            g->setState(S::Failed);
    for (const id& r : recognizers) {
        auto* g = asRecognizer(r);
        if (!g) continue;
        // Still waiting after the undecided ones have failed, so its recognition is given up.
        if (g->m_pendingRecognition) {
            g->m_pendingRecognition = false;
            g->setState(S::Failed);
        }
        if (g->m_state == S::Began || g->m_state == S::Changed) g->setState(S::Cancelled);
    }
    for (const id& r : recognizers) {
        auto* g = asRecognizer(r);
        if (!g) continue;
        g->m_lastLocation = touch->m_location;
        g->m_lastWindow = touch->m_window;
        std::erase_if(g->m_activeTouches, [&](const id& t) { return t.get() == touch; });
        // Another finger still holds this recogniser, so its state must survive this one.
        if (!g->m_activeTouches.empty()) continue;
        g->setState(S::Possible);
        ++g->m_generation;
        objc::send(r, "reset"_sel);
    }
    touch->m_gestureRecognizers.clear();
}

// Moves the touch on to a new phase. The old location is saved first. When the window is gone the
// location stays as it was, while phase and time still advance.
void moveTouch(UITouch& touch, CGPoint screenPoint, UITouchPhase phase) {
    touch.m_previousLocation = touch.m_location;
    if (auto* w = dynamic_cast<UIWindow*>(touch.m_window.lock().get()))
        touch.m_location = screenToWindow(*w, screenPoint);
    touch.m_phase = phase;
    touch.m_timestamp = runloop::now();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CGPoint UITouch::locationInView(const UIView* v) const {
    if (!v) return m_location;
    // m_location is in window coordinates, hence the window as the source. If the window is gone,
    // null is passed and the point is read in v's own window or tree root.
    return v->convertPointFromView(m_location, asView(m_window.lock()));
}

CGPoint UITouch::previousLocationInView(const UIView* v) const {
    if (!v) return m_previousLocation;
    return v->convertPointFromView(m_previousLocation, asView(m_window.lock()));
}

Class UITouchClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UITouch>("UITouch", objc::NSObjectClass());
        class_defineMethod(k, "locationInView:"_sel, imp([](UITouch* self, SEL, Object* v) {
                               return self->locationInView(dynamic_cast<UIView*>(v));
                           }));
        class_defineMethod(k, "previousLocationInView:"_sel, imp([](UITouch* self, SEL, Object* v) {
                               return self->previousLocationInView(dynamic_cast<UIView*>(v));
                           }));
        class_defineMethod(k, "view"_sel, imp([](UITouch* self, SEL) -> id { return self->m_view.lock(); }));
        class_defineMethod(k, "window"_sel, imp([](UITouch* self, SEL) -> id { return self->m_window.lock(); }));
        class_defineMethod(k, "phase"_sel, imp([](UITouch* self, SEL) { return static_cast<int64_t>(self->m_phase); }));
        class_defineMethod(k, "timestamp"_sel, imp([](UITouch* self, SEL) { return self->m_timestamp; }));
        class_defineMethod(k, "force"_sel, imp([](UITouch* self, SEL) { return self->m_force; }));
        class_defineMethod(k, "maximumPossibleForce"_sel, imp([](UITouch*, SEL) { return 20.0 / 3.0; }));
        class_defineMethod(k, "tapCount"_sel, imp([](UITouch*, SEL) { return uint64_t{1}; }));
        class_defineMethod(k, "gestureRecognizers"_sel,
                           imp([](UITouch* self, SEL) -> id { return ns::array(self->m_gestureRecognizers); }));
        return k;
    }();
    return c;
}

Class UIEventClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UIEvent>("UIEvent", objc::NSObjectClass());
        class_defineMethod(k, "allTouches"_sel, imp([](UIEvent* self, SEL) -> id { return ns::set(self->m_touches); }));
        class_defineMethod(k, "touchesForView:"_sel, imp([](UIEvent* self, SEL, Object* v) -> id {
                               std::vector<id> out;
                               // Matched by identity. Passing null picks the touches whose view is
                               // gone or was never set.
                               for (const id& t : self->m_touches)
                                   if (auto* touch = dynamic_cast<UITouch*>(t.get());
                                       touch && touch->m_view.lock().get() == v)
                                       out.push_back(t);
                               return ns::set(out);
                           }));
        class_defineMethod(k, "timestamp"_sel, imp([](UIEvent* self, SEL) { return self->m_timestamp; }));
        class_defineMethod(k, "type"_sel, imp([](UIEvent*, SEL) { return int64_t{0}; }));  // touches
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------
// Delivery

void cancelTouchInView(UITouch* touch) {
    // The flag is set before the message goes out, so a second call, even from inside the handler,
    // does nothing. A view that never saw the touch begin gets no cancel, but the flag still keeps
    // later phases from it.
    if (!touch || touch->m_viewCancelled) return;
    touch->m_viewCancelled = true;
    if (!touch->m_viewBegan) return;
    id view = touch->m_view.lock();
    objc::send(view, "touchesCancelled:withEvent:"_sel, ns::set({touch->self()}), touch->m_event.lock());
}

void deliverTouchEvent(const id& event) {
    auto* ev = dynamic_cast<UIEvent*>(event.get());
    if (!ev) return;
    // A copy, since handlers may change the event's touches while they run.
    for (const id& t : std::vector<id>(ev->m_touches)) {
        auto* touch = dynamic_cast<UITouch*>(t.get());
        if (!touch) continue;
        SEL sel = touchSelector(touch->m_phase);
        id touches = ns::set({t});
        {
            // The scope spans the recognisers alone and closes before the view is told. Because
            // they go first, a cancelTouchInView made during this pass takes effect in the view
            // check below.
            RecognizerDeliveryScope scope;
            for (const id& r : std::vector<id>(touch->m_gestureRecognizers)) {
                auto* g = asRecognizer(r);
                // Recognisers that have failed, been cancelled or ended are passed over, except an
                // ended one still awaiting its claim.
                if (!g || !g->m_enabled || g->m_state == S::Failed || g->m_state == S::Cancelled ||
                    (g->m_state == S::Ended && !g->m_awaitingClaim))
                    continue;
                g->m_lastLocation = touch->m_location;
                objc::send(r, sel, touches, event);
            }
        }
        if (!touch->m_viewCancelled) {
            // Remembers that the view saw the start; without it the later phases are withheld, so
            // a view does not get an end with no beginning.
            if (touch->m_phase == UITouchPhase::Began) touch->m_viewBegan = true;
            if (touch->m_viewBegan) objc::send(touch->m_view.lock(), sel, touches, event);
        }
        // Done after the view's handler, which can therefore still read the touch's recognisers
        // and their states.
        if (touch->m_phase == UITouchPhase::Ended || touch->m_phase == UITouchPhase::Cancelled) finishTouch(touch);
    }
}

id hitTestScreen(CGPoint screenPoint, const id& event, UIWindowRef* window) {
    // visibleWindows runs from back to front, so it is walked in reverse and the frontmost window
    // that returns a hit wins. A window that returns none lets the point through to those behind
    // it.
    std::vector<UIWindowRef> windows = visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const UIWindowRef& w = *it;
        if (!w) continue;
        id hit = objc::send<id>(w, "hitTest:withEvent:"_sel, screenToWindow(*w, screenPoint), event);
        if (!hit) continue;
        if (window) *window = w;
        return hit;
    }
    return {};
}

LiveTouch::LiveTouch(CGPoint screenPoint, double force)
    : m_touch(objc::cast<UITouch>(objc::make(UITouchClass()))),
      m_event(objc::cast<UIEvent>(objc::make(UIEventClass()))) {
    // The event owns the touch, and the touch refers back weakly, so the two do not keep each
    // other alive.
    m_event->m_touches = {m_touch};
    m_event->m_timestamp = runloop::now();
    m_touch->m_event = m_event;
    m_touch->m_force = force;
    m_touch->m_timestamp = runloop::now();
    m_touch->m_phase = UITouchPhase::Began;

    // Every phase reaches the app in a turn of the main run loop of its own, as the system's
    // events do: the hit test and the delivery alike.
    runloop::TurnScope turn;
    UIWindowRef window;
    m_point = screenPoint;
    m_hit = hitTestScreen(screenPoint, m_event, &window);
    // m_down stays false here, which turns later moves, the end and the destructor's cancel into
    // no-ops.
    if (!m_hit) return;  // nothing takes the touch
    m_down = true;
    m_touch->m_view = m_hit;
    m_touch->m_window = window;
    m_touch->m_location = m_touch->m_previousLocation = screenToWindow(*window, screenPoint);
    // Must come before sendEvent:, or the recognisers would miss the began phase.
    attachRecognizers(m_touch, m_hit);
    objc::send(sharedApplication(), "sendEvent:"_sel, m_event);
}

LiveTouch::~LiveTouch() {
    // A touch dropped halfway is cancelled, so its recognisers are still released by finishTouch.
    if (m_down) cancel();
}

void LiveTouch::send(CGPoint screenPoint, UITouchPhase phase) {
    if (!m_down) return;
    runloop::TurnScope turn;
    // Cleared before the event is sent, so the touch ends once even if a handler calls back in.
    if (phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled) m_down = false;
    m_point = screenPoint;
    moveTouch(*m_touch, screenPoint, phase);
    m_event->m_timestamp = m_touch->m_timestamp;
    objc::send(sharedApplication(), "sendEvent:"_sel, m_event);
}

void LiveTouch::move(CGPoint screenPoint) { send(screenPoint, UITouchPhase::Moved); }
void LiveTouch::end(CGPoint screenPoint) { send(screenPoint, UITouchPhase::Ended); }

// A cancel has no point of its own and reuses the last one sent.
void LiveTouch::cancel() { send(m_point, UITouchPhase::Cancelled); }

// Returns the view that was hit, or nil for an empty sequence or a miss. Times are relative to the
// first step, and the clock is advanced by the gap between steps.
id injectTouches(const TouchSequence& seq) {
    if (seq.steps.empty()) return {};
    LiveTouch touch(seq.steps.front().point, seq.force);
    double last = seq.steps.front().time;
    for (size_t i = 1; i < seq.steps.size(); ++i) {
        const TouchStep& step = seq.steps[i];
        // A touch that hit nothing still lasts as long.
        if (step.time > last) runloop::advance(step.time - last);
        last = std::max(last, step.time);
        if (i + 1 == seq.steps.size())
            touch.end(step.point);
        else
            touch.move(step.point);
    }
    // A lone step never enters the loop, so the finger is lifted here where it landed.
    if (seq.steps.size() == 1) touch.end(seq.steps.front().point);
    // Runs after the finger has lifted, before the hit view is returned.
    runloop::settle();
    return touch.hitView();
}

TouchSequence strokeSequence(CGPoint a, CGPoint b, double duration, int moves) {
    TouchSequence seq;
    // With 3 moves n is 4, giving five steps: down, three moves and up. Over 0.4 seconds they fall
    // at 0, 0.1, 0.2, 0.3 and 0.4. A negative count is taken as zero, which also keeps n from
    // being zero in the division.
    int n = std::max(moves, 0) + 1;
    for (int i = 0; i <= n; ++i) {
        double f = static_cast<double>(i) / n;
        seq.steps.push_back({{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}, duration * f});
    }
    return seq;
}

// Down and up at the same point, 0.05 seconds apart, with no move between.
TouchSequence tapSequence(CGPoint p) { return TouchSequence{{{p, 0}, {p, 0.05}}}; }
