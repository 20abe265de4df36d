// Touches, events, gesture recognisers and controls. A touch sequence is hit tested from the
// topmost shown window down; the hit view gets touchesBegan/Moved/Ended:withEvent: and every
// enabled recogniser on it and its ancestors sees the touches first, as on the platform.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/uikit/UIView.h"
#include "platform/uikit/constants.h"

enum class UITouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// locationInView: (id view) -> CGPoint, previousLocationInView:, view, window, phase,
// timestamp, force, tapCount
class UITouch : public objc::Object {
public:
    CGPoint m_location{};  // in window coordinates of m_window
    CGPoint m_previousLocation{};
    double m_timestamp = 0;
    double m_force = 0;  // 0 for a light touch; 1 or more is a firm press
    UITouchPhase m_phase = UITouchPhase::Began;
    weak_id m_view;
    weak_id m_window;
    CGPoint locationInView(const UIView* v) const;  // null: window coordinates
    CGPoint previousLocationInView(const UIView* v) const;

    // Delivery state of the touch system, fixed when the touch begins.
    std::vector<id> m_gestureRecognizers;  // enabled recognisers of the hit view and its ancestors
    weak_id m_event;
    bool m_viewBegan = false;      // the hit view got touchesBegan:withEvent:
    bool m_viewCancelled = false;  // a recogniser took the touch; the view got touchesCancelled once
};
Class UITouchClass();

// allTouches (NSSet), touchesForView:, timestamp
class UIEvent : public objc::Object {
public:
    std::vector<id> m_touches;
    double m_timestamp = 0;
};
Class UIEventClass();

enum class UIGestureRecognizerState : int64_t { Possible, Began, Changed, Ended, Cancelled, Failed };
inline constexpr UIGestureRecognizerState UIGestureRecognizerStateRecognized = UIGestureRecognizerState::Ended;

// target, action: one target-action entry of a recogniser's "_targets".
class UIGestureRecognizerTarget : public objc::Object {
public:
    weak_id m_target;  // recognisers do not own their targets
    SEL m_action = nullptr;
};
Class UIGestureRecognizerTargetClass();

// initWithTarget:action: (id, SEL) -> id, addTarget:action:, removeTarget:action:, view,
// setView: (changes the view the recogniser acts for, not the view's list), state,
// isEnabled, setEnabled:, cancelsTouchesInView, setCancelsTouchesInView:,
// requireGestureRecognizerToFail:, locationInView:, numberOfTouches, reset, delegate, setDelegate:
// (weak; asked gestureRecognizerShouldBegin: and
// gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer: when it answers them),
// touchesBegan:withEvent:, touchesMoved:withEvent:, touchesEnded:withEvent:,
// touchesCancelled:withEvent: (each sent through the runtime, so subclasses and replacements
// take part), instance variable "_targets" (NSArray of UIGestureRecognizerTarget).
// Actions are sent as `action` with no argument when the selector has no colon, else with the
// recogniser, on Began, Changed, Ended (Recognized) and Cancelled. When a recogniser recognises
// (or begins), the others on its touches that are still undecided fail, and with
// cancelsTouchesInView the hit view gets touchesCancelled:withEvent:. One that must wait for a
// required recogniser's failure stays Possible (pending) until that one decides.
class UIGestureRecognizer : public objc::Object {
public:
    UIView* view() const;
    UIGestureRecognizerState state() const { return m_state; }
    bool isEnabled() const { return m_enabled; }

    // Subclasses (and the touch system) move the state; a recognised or began state sends the
    // actions, a failure releases recognisers waiting on this one.
    void setState(UIGestureRecognizerState s);

    std::vector<id> m_targets;  // UIGestureRecognizerTarget
    weak_id m_view;
    UIGestureRecognizerState m_state = UIGestureRecognizerState::Possible;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    std::vector<std::weak_ptr<objc::Object>> m_requiredToFail;
    std::vector<id> m_activeTouches;
    CGPoint m_startLocation{};  // window coordinates of the first touch
    double m_startTime = 0;
    bool m_pendingRecognition = false;  // recognised, waiting for a required failure
    UIGestureRecognizerState m_pendingState = UIGestureRecognizerState::Possible;  // Began or Ended
    bool m_pendingEnd = false;     // the touch ended while a continuous recognition was waiting
    bool m_awaitingClaim = false;  // recognised during a delivery, resolved when it is over
    std::vector<UIGestureRecognizerState> m_deferredStates;  // states to report once resolved
    uint64_t m_generation = 0;                               // counts touch sequences, so that stale timers do nothing
    weak_id m_delegate;
    CGPoint m_lastLocation{};  // window coordinates of the last touch seen, for locationInView:
    weak_id m_lastWindow;

    // Sends every target its action (with the recogniser when the selector takes an argument).
    void sendActions();
    UITouch* firstTouch() const;
};
Class UIGestureRecognizerClass();

// numberOfTapsRequired, setNumberOfTapsRequired:, numberOfTouchesRequired,
// setNumberOfTouchesRequired: (uint64_t). One finger, one tap, little movement, short.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    uint64_t m_numberOfTapsRequired = 1;
    uint64_t m_numberOfTouchesRequired = 1;
};
Class UITapGestureRecognizerClass();

// direction, setDirection: (uint64_t mask: right 1, left 2, up 4, down 8; default right).
// Recognises a quick stroke of enough length mostly along one allowed direction.
class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    uint64_t m_direction = 1;
};
Class UISwipeGestureRecognizerClass();

// translationInView:; begins after a movement of 10 points, continuous.
// setTranslation:inView:, velocityInView:.
class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    void noteMove();  // takes the velocity from the touch's last move

    CGPoint m_translationBase{};    // window point the translation is measured from
    CGPoint m_translationOffset{};  // set by setTranslation:inView:, in window coordinates
    CGPoint m_velocity{};           // window points per second, from the last move
    double m_lastMoveTime = 0;
};
Class UIPanGestureRecognizerClass();

// minimumPressDuration, setMinimumPressDuration: (double, default 0.5); begins when held that
// long with little movement, continuous while the touch moves.
// allowableMovement, setAllowableMovement: (double, default 10).
class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    double m_minimumPressDuration = 0.5;
    double m_allowableMovement = 10;
};
Class UILongPressGestureRecognizerClass();

// ---------------------------------------------------------------------------------------------

// addTarget:action:forControlEvents: (id, SEL, uint64_t), removeTarget:action:forControlEvents:,
// sendActionsForControlEvents:, sendAction:to:forEvent:, isEnabled, setEnabled:, isTracking,
// isHighlighted. A touch that begins and ends inside sends touch-up-inside.
class UIControl : public UIView {
public:
    struct Action {
        weak_id target;
        SEL action;
        uint64_t events;
    };
    std::vector<Action> m_actions;
    bool m_enabled = true;
    bool m_tracking = false;
    bool m_highlighted = false;
};
Class UIControlClass();

// buttonWithType: (int64_t; 0 custom, 1 system), setTitle:forState:, titleForState:
// setImage:forState:, imageForState:, currentTitle, buttonType.
class UIButton : public UIControl {
public:
    int64_t m_buttonType = 0;
    std::string m_title;              // the title shown now (the normal state's)
    std::map<uint64_t, id> m_titles;  // by control state
    std::map<uint64_t, id> m_images;  // by control state
};
Class UIButtonClass();

// ---------------------------------------------------------------------------------------------
// Touch injection, for the simulator and the tests.

struct TouchStep {
    CGPoint point;  // screen coordinates
    double time;    // seconds after the start of the sequence
};

struct TouchSequence {
    std::vector<TouchStep> steps;  // the first begins, the last ends, the others move
    double force = 0;              // force of every step (1 or more for a firm press)
};

// A straight stroke from a to b lasting `duration`, with `moves` intermediate points.
TouchSequence strokeSequence(CGPoint a, CGPoint b, double duration, int moves = 6);
TouchSequence tapSequence(CGPoint p);

// Delivers the sequence: the clock is moved between steps (running what falls due), so timers
// and animations go on while the finger is down. Each step goes through UIApplication's
// sendEvent:. Returns the view that was hit, or null.
id injectTouches(const TouchSequence& seq);

// One finger delivered phase by phase as it happens, for input that arrives live (a pointer a
// person moves); the caller moves the clock between phases. The touch begins when made: the
// topmost shown window hit tests the point and the phase goes through sendEvent:. A touch that
// hit nothing takes no further phases. Ends (as cancelled) when destroyed while still down.
class LiveTouch {
public:
    LiveTouch(CGPoint screenPoint, double force);
    ~LiveTouch();
    LiveTouch(const LiveTouch&) = delete;
    LiveTouch& operator=(const LiveTouch&) = delete;

    void move(CGPoint screenPoint);
    void end(CGPoint screenPoint);
    void cancel();

    bool isDown() const { return m_down; }
    const id& hitView() const { return m_hit; }

private:
    void send(CGPoint screenPoint, UITouchPhase phase);

    std::shared_ptr<UITouch> m_touch;
    std::shared_ptr<UIEvent> m_event;
    id m_hit;
    CGPoint m_point{};  // the last screen point
    bool m_down = false;
};

// The view the topmost shown window finds at a screen point through hitTest:withEvent:, or null.
id hitTestScreen(CGPoint screenPoint, const id& event, UIWindowRef* window = nullptr);

// What UIApplication's sendEvent: does with a touch event: recognisers first, then the hit view.
void deliverTouchEvent(const id& event);

// While one phase of a touch is handed to the recognisers, recognitions are collected and resolved
// when every recogniser has seen it: in order, the first to recognise prevents the others (and
// one whose required recogniser recognised fails); then the actions are sent.
class RecognizerDeliveryScope {
public:
    RecognizerDeliveryScope();
    ~RecognizerDeliveryScope();
    RecognizerDeliveryScope(const RecognizerDeliveryScope&) = delete;
    RecognizerDeliveryScope& operator=(const RecognizerDeliveryScope&) = delete;
};

// The touch system's side of a recognition: the hit view of the touch gets
// touchesCancelled:withEvent: once (if it saw the touch begin) and no more touch messages.
void cancelTouchInView(UITouch* touch);

void registerGestureClasses();
