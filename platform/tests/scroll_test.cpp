// Scroll views moved by touch: the pan of their own begins along the axes the content can
// scroll, the offset follows the finger (rubber-banded past the edges), and after the release it
// glides on the clock: to a page, decelerating, or back to the edge.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "platform/platform.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScrollView.h"

using namespace objc::literals;
using objc::imp;
using objc::Object;

namespace {

// The scroll view's delegate: every offset it is told of, and the drag's ends.
class Watcher : public objc::Object {
public:
    std::vector<CGPoint> offsets;
    std::vector<double> times;
    int beganDragging = 0, endedDragging = 0, endedDecelerating = 0;
    bool willDecelerate = false;
    int pressed = 0, tapped = 0;  // the content's button and tap recogniser
};

Class WatcherClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<Watcher>("ScrollTestWatcher", objc::NSObjectClass());
        class_defineMethod(k, "scrollViewDidScroll:"_sel, imp([](Watcher* self, SEL, Object* v) {
                               self->offsets.push_back(objc::send<CGPoint>(v, "contentOffset"_sel));
                               self->times.push_back(runloop::now());
                           }));
        class_defineMethod(k, "scrollViewWillBeginDragging:"_sel,
                           imp([](Watcher* self, SEL, Object*) { self->beganDragging++; }));
        class_defineMethod(k, "scrollViewDidEndDragging:willDecelerate:"_sel,
                           imp([](Watcher* self, SEL, Object*, bool decelerate) {
                               self->endedDragging++;
                               self->willDecelerate = decelerate;
                           }));
        class_defineMethod(k, "scrollViewDidEndDecelerating:"_sel,
                           imp([](Watcher* self, SEL, Object*) { self->endedDecelerating++; }));
        class_defineMethod(k, "pressed:"_sel, imp([](Watcher* self, SEL, Object*) { self->pressed++; }));
        class_defineMethod(k, "tapped:"_sel, imp([](Watcher* self, SEL, Object*) { self->tapped++; }));
        return k;
    }();
    return c;
}

class ScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::load();
        window = objc::cast<UIWindow>(
            objc::send<id>(objc::alloc(UIWindowClass()), "initWithFrame:"_sel, CGRectMake(0, 0, 375, 667)));
        objc::send(window, "makeKeyAndVisible"_sel);
        watcher = objc::cast<Watcher>(objc::make(WatcherClass()));
    }

    // A scroll view over the whole window with content of the given size.
    std::shared_ptr<UIScrollView> scrollView(CGSize content, bool paging) {
        auto v = objc::cast<UIScrollView>(
            objc::send<id>(objc::alloc(UIScrollViewClass()), "initWithFrame:"_sel, CGRectMake(0, 0, 375, 667)));
        objc::send(v, "setContentSize:"_sel, content);
        objc::send(v, "setPagingEnabled:"_sel, paging);
        objc::send(v, "setDelegate:"_sel, watcher);
        window->addSubview(v);
        return v;
    }

    // A drag that stops before it lifts, so nothing flings.
    static void dragAndHold(CGPoint from, CGPoint to) {
        TouchSequence seq = strokeSequence(from, to, 0.5, 29);
        seq.steps.back().time = 0.5;
        seq.steps.push_back({to, 0.6});
        seq.steps.push_back({to, 0.7});
        injectTouches(seq);
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<Watcher> watcher;
};

}  // namespace

TEST_F(ScrollTest, TheOffsetFollowsTheFingerAlongTheAxisThatScrolls) {
    auto v = scrollView(CGSizeMake(375, 2000), false);
    id pan = objc::send<id>(v, "panGestureRecognizer"_sel);
    ASSERT_TRUE(pan);
    EXPECT_TRUE(objc::isKindOfClass(pan, UIScrollViewPanGestureRecognizerClass()));

    dragAndHold({200, 500}, {260, 200});
    // The first 10 points of the finger's travel start the pan; the content follows the rest.
    EXPECT_EQ(v->contentOffset().x, 0) << "it cannot scroll sideways";
    EXPECT_GT(v->contentOffset().y, 270);
    EXPECT_LT(v->contentOffset().y, 300);
    EXPECT_EQ(watcher->beganDragging, 1);
    EXPECT_EQ(watcher->endedDragging, 1);
    EXPECT_FALSE(watcher->willDecelerate) << "held still before lifting";
    EXPECT_GE(watcher->offsets.size(), 20u) << "one offset a move";
    EXPECT_FALSE(v->isDragging());

    // A sideways stroke on a view that only scrolls down leaves the touch to others.
    CGPoint before = v->contentOffset();
    injectTouches(strokeSequence({100, 300}, {300, 310}, 0.3));
    EXPECT_EQ(v->contentOffset(), before);
    EXPECT_EQ(watcher->beganDragging, 1);
}

TEST_F(ScrollTest, AFlickDeceleratesOnTheClockAndATouchStopsIt) {
    auto v = scrollView(CGSizeMake(375, 20000), false);
    injectTouches(strokeSequence({200, 600}, {200, 300}, 0.2, 11));  // 1500 points a second
    EXPECT_TRUE(watcher->willDecelerate);
    EXPECT_TRUE(v->isDecelerating());
    double released = runloop::now();
    double y0 = v->contentOffset().y;
    runloop::advance(0.5);
    double y1 = v->contentOffset().y;
    runloop::advance(0.5);
    double y2 = v->contentOffset().y;
    EXPECT_GT(y1 - y0, y2 - y1) << "it slows down";
    EXPECT_GT(y2 - y1, 0);
    // One offset a frame.
    size_t frames = 0;
    for (double t : watcher->times) frames += t > released;
    EXPECT_NEAR(static_cast<double>(frames), 60, 2);

    // A finger coming down stops it where it is.
    injectTouches(tapSequence({200, 300}));
    double stopped = v->contentOffset().y;
    EXPECT_FALSE(v->isDecelerating());
    EXPECT_EQ(watcher->endedDecelerating, 1);
    runloop::advance(1);
    EXPECT_EQ(v->contentOffset().y, stopped);

    // Unstopped, it comes to rest on its own within a few seconds, about half a second's travel
    // at the release speed further on.
    injectTouches(strokeSequence({200, 600}, {200, 300}, 0.2, 11));
    double from = v->contentOffset().y;
    runloop::advance(4);
    EXPECT_FALSE(v->isDecelerating());
    EXPECT_NEAR(v->contentOffset().y - from, 1500 * 0.4995, 5);
    EXPECT_EQ(watcher->endedDecelerating, 2);
}

// A tap on a gliding view only stops it: the button and the tap recogniser under the finger
// get nothing. The next tap, on the view at rest, reaches them.
TEST_F(ScrollTest, ATapThatStopsAGlideReachesNothingInTheContent) {
    for (bool paging : {false, true}) {
        SCOPED_TRACE(paging ? "paging" : "decelerating");
        watcher->pressed = watcher->tapped = 0;
        auto v = scrollView(paging ? CGSizeMake(375 * 40, 667) : CGSizeMake(375, 20000), paging);
        auto content =
            objc::cast<UIView>(objc::send<id>(objc::alloc(UIViewClass()), "initWithFrame:"_sel,
                                              CGRectMake(0, 0, v->contentSize().width, v->contentSize().height)));
        v->addSubview(content);
        // Buttons on the left half of every screenful; the recogniser has the content's taps elsewhere.
        for (double at = 0; at < (paging ? v->contentSize().width : v->contentSize().height);
             at += paging ? 375 : 100) {
            id button = objc::send<id>(UIButtonClass(), "buttonWithType:"_sel, int64_t{1});
            objc::send(button, "setFrame:"_sel, paging ? CGRectMake(at, 0, 187, 667) : CGRectMake(0, at, 187, 100));
            objc::send(button, "addTarget:action:forControlEvents:"_sel, watcher, "pressed:"_sel,
                       UIControlEventTouchUpInside);
            objc::send(content, "addSubview:"_sel, button);
        }
        id tap = objc::send<id>(objc::alloc(UITapGestureRecognizerClass()), "initWithTarget:action:"_sel, watcher,
                                "tapped:"_sel);
        objc::send(content, "addGestureRecognizer:"_sel, tap);

        for (CGPoint target : {CGPointMake(90, 300), CGPointMake(280, 300)}) {
            if (paging)
                injectTouches(strokeSequence({300, 300}, {150, 300}, 0.1, 6));  // a flick to the next page
            else
                injectTouches(strokeSequence({200, 600}, {200, 300}, 0.2, 11));
            ASSERT_TRUE(v->isDecelerating());
            runloop::advance(0.1);
            CGPoint gliding = v->contentOffset();
            injectTouches(tapSequence(target));
            EXPECT_EQ(watcher->pressed, 0);
            EXPECT_EQ(watcher->tapped, 0);
            if (!paging) {
                EXPECT_FALSE(v->isDecelerating());
                EXPECT_NE(v->contentOffset(), CGPointZero);
                EXPECT_GE(v->contentOffset().y, gliding.y);
            }
            runloop::advance(1);  // a paging view goes on to the nearest page
            EXPECT_FALSE(v->isDecelerating());
        }
        injectTouches(tapSequence({90, 300}));
        EXPECT_EQ(watcher->pressed, 1) << "the view at rest: the button";
        injectTouches(tapSequence({280, 300}));
        EXPECT_EQ(watcher->tapped, 1) << "the view at rest: the recogniser";
        v->removeFromSuperview();
    }
}

TEST_F(ScrollTest, PagingSettlesOnAPageAndBouncesBackAtTheEnds) {
    auto v = scrollView(CGSizeMake(375 * 3, 667), true);
    struct Case {
        CGPoint from, to;
        double duration;
        double page;  // the page it settles on
    } cases[] = {
        {{300, 300}, {200, 300}, 1.0, 0},                                  // a slow, short drag: back
        {{300, 300}, {50, 300}, 1.5, 1},                                   // slow, past the middle: the next page
        {{300, 300}, {230, 300}, 0.1, 2},                                  // a flick, however short: the next page
        {{50, 300}, {350, 300}, 0.15, 1},                                  // back one page only, however far
        {{300, 300}, {0, 300}, 0.5, 2},   {{300, 300}, {0, 300}, 0.5, 2},  // past the last page: rubber band, then back
    };
    for (const Case& c : cases) {
        injectTouches(strokeSequence(c.from, c.to, c.duration, static_cast<int>(c.duration * 60)));
        runloop::advance(1);
        EXPECT_EQ(v->contentOffset(), CGPointMake(375 * c.page, 0)) << c.from.x << " to " << c.to.x;
    }
    // A tap while it settles stops it there; once lifted it goes on to the nearest page.
    injectTouches(strokeSequence({100, 300}, {200, 300}, 0.1, 6));  // a flick back a page
    runloop::advance(0.1);
    injectTouches(tapSequence({200, 300}));
    EXPECT_NE(std::fmod(v->contentOffset().x, 375), 0) << "stopped between pages";
    runloop::advance(1);
    EXPECT_EQ(std::fmod(v->contentOffset().x, 375), 0) << "on a page again";

    // Past the end the content gives way less and less: never as far as the finger went.
    double farthest = 0;
    for (const CGPoint& o : watcher->offsets) farthest = std::max(farthest, o.x);
    EXPECT_GT(farthest, 375 * 2);
    EXPECT_LT(farthest, 375 * 2 + 150);
}
