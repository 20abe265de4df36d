// Touches as a user makes them: hit tested from the topmost window, seen by the recognisers of
// the hit view and its ancestors, then by the view itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/dispatch/dispatch.h"
#include "platform/platform.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"

using namespace objc::literals;
using objc::imp;
using objc::Object;
using S = UIGestureRecognizerState;

namespace {

// Target of the actions: what it was sent, when, and in which state.
class Recorder : public objc::Object {
public:
    // Counts `fire` alone. A test can give one recogniser `fire` and another `handle:` and tell
    // from this count and `states` which of the two acted.
    int plain = 0;
    std::vector<int64_t> states;
    // Filled by both `fire` and `handle:`, so it can be longer than `states`, and an index into
    // one is not an index into the other.
    std::vector<double> times;
    // Grows just for senders that answer translationInView:, so it lines up with `states` only
    // while such a recogniser is the sole user of `handle:`.
    std::vector<CGPoint> translations;
    std::vector<id> senders;
};

// The static local defines the class on the first call and hands the same one to later calls, so
// tests in one process share it and the name is registered once. LogViewClass works the same way.
Class RecorderClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<Recorder>("GestureTestRecorder", objc::NSObjectClass());
        class_defineMethod(k, "fire"_sel, imp([](Recorder* self, SEL) {
                               ++self->plain;
                               self->times.push_back(runloop::now());
                           }));
        class_defineMethod(
            k, "handle:"_sel, imp([](Recorder* self, SEL, Object* g) {
                self->senders.push_back(g->self());
                self->times.push_back(runloop::now());
                // The state has to be read inside the action. By the time injectTouches returns,
                // the recogniser is back at 0, as several tests check, and the state it acted in
                // could no longer be seen.
                self->states.push_back(objc::send<int64_t>(g, "state"_sel));
                if (objc::respondsToSelector(g, "translationInView:"_sel))
                    self->translations.push_back(objc::send<CGPoint>(g, "translationInView:"_sel, nullptr));
            }));
        // Keeps neither time nor state, because a button sends this action and it is not a
        // recogniser.
        class_defineMethod(k, "pressed:"_sel,
                           imp([](Recorder* self, SEL, Object* sender) { self->senders.push_back(sender->self()); }));
        return k;
    }();
    return c;
}

// A view that logs the touch messages it gets.
class LogView : public UIView {
public:
    // Messages in the order of arrival, one word each. A touch taken over by a recogniser ends in
    // "cancelled", one left to the view in "ended".
    std::vector<std::string> log;
    bool has(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }
};

Class LogViewClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<LogView>("GestureTestLogView", UIViewClass());
        // Static, because the method body below captures nothing and reads this table on each
        // later message, after the defining lambda has returned.
        static const std::pair<SEL, const char*> names[] = {{"touchesBegan:withEvent:"_sel, "began"},
                                                            {"touchesMoved:withEvent:"_sel, "moved"},
                                                            {"touchesEnded:withEvent:"_sel, "ended"},
                                                            {"touchesCancelled:withEvent:"_sel, "cancelled"}};
        for (const auto& [sel, name] : names)
            class_defineMethod(k, sel, imp([](LogView* self, SEL cmd, Object*, Object*) {
                                   // One body serves the four selectors and finds its word by
                                   // comparing the selector it was called with:
                                   // touchesMoved:withEvent: logs "moved". It does not pass the
                                   // message on to UIView.
                                   for (const auto& [s, n] : names)
                                       if (s == cmd) self->log.push_back(n);
                               }));
        return k;
    }();
    return c;
}

// The level is set before the window is shown. Among windows of one level the one shown last lies
// on top, so the order in which a test calls this function is also the stacking order.
std::shared_ptr<UIWindow> makeWindow(CGRect frame, double level) {
    auto w = objc::cast<UIWindow>(objc::send<id>(objc::alloc(UIWindowClass()), "initWithFrame:"_sel, frame));
    objc::send(w, "setWindowLevel:"_sel, level);
    objc::send(w, "makeKeyAndVisible"_sel);
    return w;
}

// T has to be the C++ type that objects of `cls` really have, since the result is cast to it. The
// frame is in the coordinates of the parent, not of the screen.
template <class T = UIView>
std::shared_ptr<T> makeView(Class cls, CGRect frame, const id& parent) {
    auto v = objc::cast<T>(objc::send<id>(objc::alloc(cls), "initWithFrame:"_sel, frame));
    objc::send(parent, "addSubview:"_sel, v);
    return v;
}

class GestureTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::load();
        window = makeWindow(CGRectMake(0, 0, 375, 667), UIWindowLevelNormal);
        view = makeView<LogView>(LogViewClass(), CGRectMake(50, 100, 200, 300), window);
        // The fixture holds the recorder for the length of the test. Recognisers do not own their
        // target, so without this reference the actions would have nobody to go to.
        recorder = objc::cast<Recorder>(objc::make(RecorderClass()));
    }

    // Makes a recogniser without attaching it, for tests that must change it first. With "handle:"
    // the recorder keeps each state, with "fire" it just counts.
    id recognizer(Class cls, SEL action = "handle:"_sel) {
        return objc::send<id>(objc::alloc(cls), "initWithTarget:action:"_sel, recorder, action);
    }
    id addRecognizer(const id& v, Class cls, SEL action = "handle:"_sel) {
        id g = recognizer(cls, action);
        objc::send(v, "addGestureRecognizer:"_sel, g);
        return g;
    }
    static int64_t state(const id& g) { return objc::send<int64_t>(g, "state"_sel); }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<LogView> view;  // spans screen (50, 100) to (250, 400)
    std::shared_ptr<Recorder> recorder;
};

// Held as int64_t, the type the recorder stores, so that they compare with `states` without casts.
constexpr int64_t kBegan = static_cast<int64_t>(S::Began), kChanged = static_cast<int64_t>(S::Changed),
                  kEnded = static_cast<int64_t>(S::Ended), kCancelled = static_cast<int64_t>(S::Cancelled);

}  // namespace

TEST_F(GestureTest, SwipeUpSendsTheActionAndCancelsTheViewsTouches) {
    id swipe = addRecognizer(view, UISwipeGestureRecognizerClass());
    // The mask 12 is 4 + 8, up and down together; the cases of the next test show each bit by
    // itself.
    objc::send(swipe, "setDirection:"_sel, uint64_t{12});

    // y grows downwards, so going from 300 to 200 is a move up of 100 points, made here at 500
    // points a second.
    id hit = injectTouches(strokeSequence({150, 300}, {150, 200}, 0.2));

    EXPECT_EQ(hit, view);
    ASSERT_EQ(recorder->states, std::vector<int64_t>{kEnded});
    EXPECT_EQ(recorder->senders.front(), swipe);
    ASSERT_FALSE(view->log.empty());
    EXPECT_EQ(view->log.front(), "began");
    // The view hears of the touch before the swipe can be recognised, so it gets "began" first.
    // Recognition then takes the touch away, and the view must see exactly one cancel in place of
    // the end.
    EXPECT_EQ(view->log.back(), "cancelled");
    EXPECT_EQ(std::count(view->log.begin(), view->log.end(), "cancelled"), 1);
    EXPECT_FALSE(view->has("ended"));
    EXPECT_EQ(state(swipe), 0) << "ready for the next touch";
}

TEST_F(GestureTest, SwipeDirectionLengthAndSpeed) {
    struct Case {
        // Direction bits: 1 right, 2 left, 4 up, 8 down. The failing cases each break one
        // condition: the direction, the length (30 points), the speed (100 points in a whole
        // second) or the straightness (100 points along both axes).
        uint64_t mask;
        CGPoint from, to;
        double duration;
        bool recognised;
    } cases[] = {
        {1, {150, 300}, {150, 200}, 0.2, false},   // right only ignores up
        {8, {150, 300}, {150, 200}, 0.2, false},   // down only ignores up
        {4, {150, 300}, {150, 200}, 0.2, true},    // up
        {8, {150, 200}, {150, 300}, 0.2, true},    // down
        {1, {60, 250}, {200, 250}, 0.2, true},     // right
        {2, {200, 250}, {60, 250}, 0.2, true},     // left
        {12, {150, 300}, {150, 270}, 0.2, false},  // too short
        {12, {150, 300}, {150, 200}, 1.0, false},  // too slow
        {12, {100, 300}, {200, 200}, 0.2, false},  // diagonal: not mostly vertical
    };
    for (const Case& c : cases) {
        // Each case gets its own recogniser, which is removed again at the end of the loop. One
        // left behind would still judge the strokes of later cases with its old mask.
        id swipe = addRecognizer(view, UISwipeGestureRecognizerClass());
        objc::send(swipe, "setDirection:"_sel, c.mask);
        recorder->states.clear();
        view->log.clear();
        injectTouches(strokeSequence(c.from, c.to, c.duration));
        EXPECT_EQ(!recorder->states.empty(), c.recognised) << "mask " << c.mask << " to " << c.to.x << "," << c.to.y;
        // The two outcomes exclude each other: either the recogniser acts and the view is
        // cancelled, or nothing acts and the view gets the normal end.
        EXPECT_EQ(view->has("ended"), !c.recognised) << "the view keeps a touch no recogniser took";
        objc::send(view, "removeGestureRecognizer:"_sel, swipe);
    }
}

TEST_F(GestureTest, TapOnAShortTouchPanOnALongMove) {
    // The tap uses "fire" and the pan "handle:", so `plain` counts taps and `states` follows the
    // pan.
    id tap = addRecognizer(view, UITapGestureRecognizerClass(), "fire"_sel);
    id pan = addRecognizer(view, UIPanGestureRecognizerClass());

    injectTouches(tapSequence({150, 250}));
    EXPECT_EQ(recorder->plain, 1);
    EXPECT_TRUE(recorder->states.empty());

    injectTouches(strokeSequence({100, 250}, {200, 250}, 0.6, 9));
    EXPECT_EQ(recorder->plain, 1) << "the tap fails once the finger moves";
    // At least three, for the beginning, one or more changes and the end. The exact number of
    // changes is left open, as it depends on how the stroke is cut into moves.
    ASSERT_GE(recorder->states.size(), 3u);
    EXPECT_EQ(recorder->states.front(), kBegan);
    EXPECT_EQ(recorder->states[1], kChanged);
    EXPECT_EQ(recorder->states.back(), kEnded);
    // The translation is measured from where the finger went down, 200 - 100 = 100, and not from
    // the point at which the pan was recognised.
    EXPECT_DOUBLE_EQ(recorder->translations.back().x, 100);
    EXPECT_DOUBLE_EQ(recorder->translations.back().y, 0);
    EXPECT_EQ(state(tap), 0);
    EXPECT_EQ(state(pan), 0);

    // The finger stays on one point for a second, so it is the time alone that makes the tap fail.
    injectTouches(TouchSequence{{{{150, 250}, 0}, {{150, 250}, 1.0}}});
    EXPECT_EQ(recorder->plain, 1) << "a touch held too long is no tap";
}

TEST_F(GestureTest, PanWaitsForTheSwipeToFail) {
    id swipe = addRecognizer(view, UISwipeGestureRecognizerClass(), "fire"_sel);
    id pan = addRecognizer(view, UIPanGestureRecognizerClass());
    // Without this both would judge the touch on their own, and the pan could begin during a quick
    // stroke before the swipe has decided.
    objc::send(pan, "requireGestureRecognizerToFail:"_sel, swipe);

    // Quick: the swipe wins, the pan never begins.
    injectTouches(strokeSequence({60, 250}, {200, 250}, 0.2));
    EXPECT_EQ(recorder->plain, 1);
    EXPECT_TRUE(recorder->states.empty());

    // Slow: the swipe fails once too slow, and only then does the pan begin.
    double start = runloop::now();
    // 140 points in 2 seconds is 70 points a second, so 50 points are reached after 50 / 70 = 0.71
    // s. That leaves time for the swipe to give up as too slow while the finger is still moving.
    injectTouches(strokeSequence({60, 250}, {200, 250}, 2.0, 19));  // 50 points only after 0.7 s
    // Still 1 from the quick stroke, so the swipe did not act on the slow one.
    EXPECT_EQ(recorder->plain, 1);
    ASSERT_FALSE(recorder->states.empty());
    EXPECT_EQ(recorder->states.front(), kBegan);
    EXPECT_EQ(recorder->states.back(), kEnded);
    EXPECT_GT(recorder->times.back() - start, 0.5);
    // `times` also holds the `fire` of the first stroke, while `states` holds pan actions alone.
    // With one `fire` and n pan actions the index is (n + 1) - n = 1, the time at which the pan
    // began.
    EXPECT_GT(recorder->times[recorder->times.size() - recorder->states.size()] - start, 0.5)
        << "the pan began after the swipe gave up, not at the first move";
}

TEST_F(GestureTest, PanThatWaitedEndsWhenTheTouchEndsFirst) {
    // The required swipe decides only at the end of the touch; the pan, waiting, then begins and ends.
    // The pan comes first, so it sees the end of the touch while it still waits.
    id pan = addRecognizer(view, UIPanGestureRecognizerClass());
    id swipe = addRecognizer(view, UISwipeGestureRecognizerClass(), "fire"_sel);
    // Up only, so a stroke to the right can never satisfy the swipe and it is bound to fail.
    objc::send(swipe, "setDirection:"_sel, uint64_t{4});
    objc::send(pan, "requireGestureRecognizerToFail:"_sel, swipe);

    // 30 points to the right: enough for the pan to begin, but over before the swipe has given up.
    injectTouches(strokeSequence({100, 250}, {130, 250}, 0.2, 2));
    EXPECT_EQ(recorder->plain, 0);
    // There is no change in between: the beginning is held back until the touch is already over,
    // so the end follows it directly.
    EXPECT_EQ(recorder->states, (std::vector<int64_t>{kBegan, kEnded}));
}

TEST_F(GestureTest, LongPressBeginsAfterHalfASecondOfVirtualTime) {
    id press = addRecognizer(view, UILongPressGestureRecognizerClass());
    id tap = addRecognizer(view, UITapGestureRecognizerClass(), "fire"_sel);

    double start = runloop::now();
    // No touch event falls between 0 and 0.7 s, so the beginning at 0.5 s can come only from a
    // timer. The small move at 0.7 s gives the change and the release at 0.9 s the end.
    injectTouches(TouchSequence{{{{150, 250}, 0}, {{152, 251}, 0.7}, {{152, 251}, 0.9}}});
    ASSERT_EQ(recorder->states, (std::vector<int64_t>{kBegan, kChanged, kEnded}));
    EXPECT_NEAR(recorder->times.front() - start, 0.5, 1e-6);
    EXPECT_EQ(recorder->plain, 0) << "the press took the touch from the tap";
    EXPECT_TRUE(view->has("cancelled"));

    recorder->states.clear();
    // Released at 0.3 s, before the half second is up, so the press fails and the same touch
    // counts as a tap.
    injectTouches(TouchSequence{{{{150, 250}, 0}, {{150, 250}, 0.3}}});
    EXPECT_TRUE(recorder->states.empty()) << "released too early";
    EXPECT_EQ(recorder->plain, 1);

    // The finger moves 40 points at 0.2 s and then rests until 0.8 s. The half second passes while
    // it is down, yet the press must not begin, because the move has already ruled it out.
    injectTouches(TouchSequence{{{{150, 250}, 0}, {{190, 250}, 0.2}, {{190, 250}, 0.8}}});
    EXPECT_TRUE(recorder->states.empty()) << "moved away before it began";

    // Runs the virtual clock well past half a second with no finger down, so a timer left over
    // from the touches above would show up here.
    runloop::advance(1);
    EXPECT_TRUE(recorder->states.empty()) << "no timer of an earlier touch fires later";
    EXPECT_EQ(state(press), 0);
    EXPECT_EQ(state(tap), 0);
}

TEST_F(GestureTest, LiveTouchIsRecognisedWhileTheFingerIsDownAndCancelledWhenDropped) {
    addRecognizer(view, UILongPressGestureRecognizerClass());
    {
        LiveTouch touch({150, 250}, 0);
        EXPECT_EQ(touch.hitView(), id(view));
        // Time passes with no touch event, and the press begins from the clock alone while the
        // finger is still down.
        runloop::advance(0.6);
        EXPECT_EQ(recorder->states, std::vector<int64_t>{kBegan}) << "recognised before the release";
        touch.move({160, 255});
        EXPECT_EQ(recorder->states, (std::vector<int64_t>{kBegan, kChanged}));
    }  // dropped while down
    // The LiveTouch went out of scope without end(), and its destruction counts as a cancelled
    // touch, so a press that had begun is told so.
    EXPECT_EQ(recorder->states, (std::vector<int64_t>{kBegan, kChanged, kCancelled}));

    recorder->states.clear();
    LiveTouch outside({10, 10}, 0);  // on the window, outside the view with the recogniser
    runloop::advance(1);
    // The touch ends in the normal way, so isDown() is false and nothing is left to cancel when
    // the object is destroyed.
    outside.end({10, 10});
    EXPECT_TRUE(recorder->states.empty());
    EXPECT_FALSE(outside.isDown());
}

namespace {
// The replacement method captures nothing, so the slot for the original, the recorded points and
// the switch live at namespace scope, where both it and the test can reach them.
objc::Original<void(Object*, Object*)> g_originalTouchesEnded;
// Never cleared during the test, so the expected sizes 1, 2 and 3 are running totals over its
// three taps.
std::vector<CGPoint> g_seenLocations;
bool g_callOriginal = true;
}  // namespace

TEST_F(GestureTest, ReplacedTouchesEndedOfASubclassSeesTheTouch) {
    Class hostTap = objc::objc_defineClass("GestureTestHostTapRecognizer", UITapGestureRecognizerClass());
    // The hook goes on the subclass, which has no touchesEnded of its own, and the slot receives
    // the implementation it had until then from the tap class. Plain tap recognisers are not
    // touched by it.
    objc::MSHookMessageEx(
        hostTap, "touchesEnded:withEvent:"_sel,
        imp([](UIGestureRecognizer* self, SEL cmd, Object* touches, Object* event) {
            auto* set = dynamic_cast<NSSet*>(touches);
            // A failed ASSERT here leaves the replacement method only; the test itself runs on.
            ASSERT_TRUE(set && set->count() == 1);
            id touch = set->items().front();
            g_seenLocations.push_back(objc::send<CGPoint>(touch, "locationInView:"_sel, self->view()));
            if (g_callOriginal) g_originalTouchesEnded(self, cmd, touches, event);
        }),
        &g_originalTouchesEnded);
    ASSERT_TRUE(g_originalTouchesEnded);
    id host = addRecognizer(view, hostTap, "fire"_sel);
    auto inner = makeView(UIViewClass(), CGRectMake(10, 10, 50, 50), view);
    id plain = addRecognizer(inner, UITapGestureRecognizerClass(), "fire"_sel);
    // Switched off for now, so that the recogniser on the outer view is the one that can take the
    // tap inside `inner`.
    objc::send(plain, "setEnabled:"_sel, false);

    injectTouches(tapSequence({70, 120}));  // inside `inner`: the host recogniser is on its superview
    ASSERT_EQ(g_seenLocations.size(), 1u);
    // The location is asked for in the view of the recogniser, which starts at (50, 100): 70 - 50
    // = 20 and 120 - 100 = 20. In `inner` the same touch would be at (10, 10).
    EXPECT_DOUBLE_EQ(g_seenLocations[0].x, 20);
    EXPECT_DOUBLE_EQ(g_seenLocations[0].y, 20);
    EXPECT_EQ(recorder->plain, 1) << "the original, reached through its slot, recognised the tap";

    g_callOriginal = false;
    injectTouches(tapSequence({150, 250}));
    EXPECT_EQ(g_seenLocations.size(), 2u);
    EXPECT_EQ(recorder->plain, 1) << "without the original nothing is recognised";
    EXPECT_EQ(state(host), 0);

    // The plain class keeps its own implementation.
    objc::send(plain, "setEnabled:"_sel, true);
    // The original is still not called for the host, so the one further `fire` can come only from
    // the inner recogniser.
    injectTouches(tapSequence({70, 120}));
    EXPECT_EQ(g_seenLocations.size(), 3u) << "the outer recogniser sees the same touch end";
    EXPECT_EQ(recorder->plain, 2) << "the inner tap recognised";
}

TEST_F(GestureTest, RecognisersCreatedDisabledJoinOnceEnabled) {
    // Made with recognizer() rather than addRecognizer(), because it has to be disabled before the
    // view gets it.
    id tap = recognizer(UITapGestureRecognizerClass(), "fire"_sel);
    objc::send(tap, "setEnabled:"_sel, false);
    objc::send(view, "addGestureRecognizer:"_sel, tap);
    injectTouches(tapSequence({150, 250}));
    EXPECT_EQ(recorder->plain, 0);
    // A disabled recogniser takes nothing, so the view gets the touch to its normal end.
    EXPECT_TRUE(view->has("ended"));

    objc::send(tap, "setEnabled:"_sel, true);
    injectTouches(tapSequence({150, 250}));
    EXPECT_EQ(recorder->plain, 1);
}

TEST_F(GestureTest, DisablingARunningPanCancelsIt) {
    id pan = addRecognizer(view, UIPanGestureRecognizerClass());
    // The block comes due at 0.5 s, halfway through a stroke of one second. By then the finger has
    // gone about 50 points and the pan has begun, so it is switched off in the middle of its work.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC / 2), dispatch_get_main_queue(),
                   [pan] { objc::send(pan, "setEnabled:"_sel, false); });
    injectTouches(strokeSequence({100, 250}, {200, 250}, 1.0, 9));
    ASSERT_GE(recorder->states.size(), 2u);
    EXPECT_EQ(recorder->states.front(), kBegan);
    // The cancel is the last action: the remaining moves and the lift of the same stroke send
    // nothing more.
    EXPECT_EQ(recorder->states.back(), kCancelled);
    EXPECT_EQ(std::count(recorder->states.begin(), recorder->states.end(), kCancelled), 1);
    EXPECT_EQ(state(pan), 0);
}

TEST_F(GestureTest, ButtonSendsTouchUpInside) {
    id button = objc::send<id>(UIButtonClass(), "buttonWithType:"_sel, int64_t{1});
    // In the coordinates of `view`, so the button covers the screen from (70, 120) to (170, 160),
    // and a tap at (100, 140) lands inside it.
    objc::send(button, "setFrame:"_sel, CGRectMake(20, 20, 100, 40));
    objc::send(view, "addSubview:"_sel, button);
    objc::send(button, "addTarget:action:forControlEvents:"_sel, recorder, "pressed:"_sel, UIControlEventTouchUpInside);
    objc::send(button, "setTitle:forState:"_sel, ns::str("Done"), uint64_t{0});

    EXPECT_EQ(injectTouches(tapSequence({100, 140})), button);
    ASSERT_EQ(recorder->senders.size(), 1u);
    EXPECT_EQ(recorder->senders[0], button);
    EXPECT_EQ(objc::send<int64_t>(button, "buttonType"_sel), 1);
    // No title was set for state 1, so the one given for state 0 is returned.
    EXPECT_EQ(ns::text(objc::send<id>(button, "titleForState:"_sel, uint64_t{1})), "Done") << "falls back to normal";

    // The stroke starts on the button but is lifted at y = 300, 140 points below its lower edge,
    // so the number of senders stays at one.
    injectTouches(strokeSequence({100, 140}, {100, 300}, 0.3));
    EXPECT_EQ(recorder->senders.size(), 1u) << "lifted outside: no touch-up-inside";

    // A tap recogniser around the button leaves the tap to the button.
    addRecognizer(view, UITapGestureRecognizerClass(), "fire"_sel);
    injectTouches(tapSequence({100, 140}));
    EXPECT_EQ(recorder->senders.size(), 2u);
    EXPECT_EQ(recorder->plain, 0);
    // Still inside `view` but below the button, so the hit view is not the button and the tap
    // recogniser may act.
    injectTouches(tapSequence({150, 300}));
    EXPECT_EQ(recorder->plain, 1) << "elsewhere the recogniser has the tap";
}

TEST_F(GestureTest, HitTestingPicksTheTopmostWindow) {
    // Covers the screen from y = 200 to 300. The point (150, 250) lies in this window and in
    // `view`, while (150, 350) lies in `view` alone.
    auto alert = makeWindow(CGRectMake(0, 200, 375, 100), UIWindowLevelAlert);
    auto onAlert = makeView<LogView>(LogViewClass(), CGRectMake(0, 0, 375, 100), alert);
    auto low = makeWindow(CGRectMake(0, 0, 375, 667), UIWindowLevelNormal);  // shown last, yet lower
    // Must be hidden for the later taps: as the last shown of the normal windows it would lie
    // above the fixture's window and take the touch at (150, 350).
    objc::send(low, "setHidden:"_sel, true);

    EXPECT_EQ(injectTouches(tapSequence({150, 250})), onAlert);
    EXPECT_TRUE(onAlert->has("ended"));
    EXPECT_TRUE(view->log.empty());
    EXPECT_EQ(injectTouches(tapSequence({150, 350})), view);

    // At one level the window shown last is on top.
    auto same = makeWindow(CGRectMake(0, 0, 375, 667), UIWindowLevelNormal);
    auto cover = makeView<LogView>(LogViewClass(), CGRectMake(0, 0, 375, 667), same);
    EXPECT_EQ(injectTouches(tapSequence({150, 350})), cover);
    // Set on the window and not on the view within it: the whole window then drops out of hit
    // testing and the search goes on to the one beneath.
    objc::send(same, "setUserInteractionEnabled:"_sel, false);
    EXPECT_EQ(injectTouches(tapSequence({150, 350})), view) << "a window that takes no touches lets them through";
}

TEST_F(GestureTest, FirmPressRecogniserMovedToAnotherViewAsTheTouchBegins) {
    // A recogniser that, like the home screen's force-touch one, may be pointed at another view
    // while a touch begins; its location follows the view it now acts for.
    Class firm = objc::objc_defineClass("GestureTestFirmPress", UIGestureRecognizerClass());
    // Static so that the method below, which captures nothing, can read it, and weak so that it
    // does not keep the view alive after the test.
    static std::weak_ptr<Object> s_target;
    class_defineMethod(
        firm, "touchesBegan:withEvent:"_sel, imp([](UIGestureRecognizer* self, SEL, Object* touches, Object*) {
            id touch = dynamic_cast<NSSet*>(touches)->items().front();
            objc::send(self, "setView:"_sel, s_target.lock());
            // Firmness is decided once, as the touch begins: 1.5 recognises at once, a lighter
            // touch leaves the state as it was.
            if (objc::send<double>(touch, "force"_sel) >= 1)
                objc::send(self, "setState:"_sel, static_cast<int64_t>(UIGestureRecognizerStateRecognized));
        }));
    auto other = makeView(UIViewClass(), CGRectMake(100, 150, 40, 40), view);
    s_target = other;
    id press = addRecognizer(view, firm);

    TouchSequence seq = tapSequence({170, 280});
    seq.force = 1.5;
    injectTouches(seq);
    ASSERT_EQ(recorder->states.size(), 1u);
    EXPECT_EQ(objc::send<id>(press, "view"_sel), other);
    CGPoint p = objc::send<CGPoint>(press, "locationInView:"_sel, objc::send<id>(press, "view"_sel));
    // `other` starts at (50 + 100, 100 + 150) = (150, 250) on the screen, so the touch at (170,
    // 280) is at (20, 30) in it.
    EXPECT_DOUBLE_EQ(p.x, 20);
    EXPECT_DOUBLE_EQ(p.y, 30);
    // Recognition happens during the first message of the touch, so the view may have been told of
    // the beginning and then cancelled, or told nothing. Both are accepted, a normal end is not.
    EXPECT_TRUE(view->has("cancelled") || view->log.empty());
    EXPECT_FALSE(view->has("ended"));

    recorder->states.clear();
    injectTouches(tapSequence({170, 280}));
    EXPECT_TRUE(recorder->states.empty()) << "a light touch is no firm press";
}

TEST_F(GestureTest, TargetsAreReadableAndNotOwned) {
    id tap = addRecognizer(view, UITapGestureRecognizerClass(), "fire"_sel);
    // Reads the instance variable by name through the runtime, so both the name `_targets` and its
    // form, an array of objects with `action` and `target`, are part of what is tested.
    const objc::Ivar* ivar = objc::class_getInstanceVariable(objc::object_getClass(tap.get()), "_targets");
    ASSERT_NE(ivar, nullptr);
    auto targets = objc::cast<NSArray>(objc::object_getIvar(tap.get(), ivar));
    ASSERT_TRUE(targets && targets->count() == 1);
    EXPECT_EQ(objc::send<SEL>(targets->at(0), "action"_sel), "fire"_sel);
    EXPECT_EQ(objc::send<id>(targets->at(0), "target"_sel), recorder);

    std::weak_ptr<Recorder> weak = recorder;
    // Drops the last strong reference. The `targets` array is still in scope here, so the check
    // also shows that its entries do not own the target.
    recorder.reset();
    EXPECT_TRUE(weak.expired()) << "a recogniser does not keep its target alive";
    injectTouches(tapSequence({150, 250}));  // the action has nobody to go to
}

TEST(Application, SharedApplicationAndItsReplacement) {
    platform::load();
    id first = objc::send<id>(UIApplicationClass(), "sharedApplication"_sel);
    ASSERT_TRUE(first);
    EXPECT_EQ(objc::send<id>(UIApplicationClass(), "sharedApplication"_sel), first);
    // Set before the application is replaced, so that the checks below show the settings reaching
    // an object that was not there when they were made.
    setUserInterfaceLayoutDirection(UIUserInterfaceLayoutDirectionRightToLeft);
    setDeviceLocked(true);

    Class sub = objc::objc_defineClass("GestureTestApplication", UIApplicationClass());
    id app = objc::make(sub);
    setSharedApplication(app);
    EXPECT_EQ(objc::send<id>(sub, "sharedApplication"_sel), app);
    EXPECT_EQ(objc::send<int64_t>(app, "userInterfaceLayoutDirection"_sel), 1) << "settings carry over";
    EXPECT_TRUE(objc::send<bool>(app, "isLocked"_sel));
    // Changed after the replacement, which shows that later settings reach the new application
    // too.
    setDeviceLocked(false);
    EXPECT_FALSE(objc::send<bool>(app, "isLocked"_sel));

    auto w = makeWindow(CGRectMake(0, 0, 375, 667), UIWindowLevelNormal);
    EXPECT_EQ(objc::send<id>(app, "keyWindow"_sel), w);
    auto windows = objc::cast<NSArray>(objc::send<id>(app, "windows"_sel));
    ASSERT_TRUE(windows);
    // Just the window made above counts; windows of earlier tests do not appear in the list.
    EXPECT_EQ(windows->count(), 1u);
}
