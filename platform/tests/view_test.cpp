/*
 * Checks views through the Objective-C runtime: tree changes and their callbacks, geometry, hit
 * testing, layout, windows, scroll offsets and image loading. Most steps send a message by
 * selector, so an overridden or hooked method is reached as an app would reach it, and the result
 * is then read back through either a message or the C++ object. Handlers are lambdas without
 * captures, so what they count or log lives in statics, in g_log or in the receiving object.
 * Classes and hooks made here are not undone when a test ends, which is why hook slots are static
 * and each test class has its own name. Window lists, the device root and the icon provider are
 * shared by the whole process, so the tests that use them depend on what others leave behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/device.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIStatusBar.h"
#include "platform/uikit/UIView.h"

using namespace objc;
using objc::literals::operator""_sel;

namespace {

// Filled by the callbacks of loggingViewClass in the order they run. A test clears it just before
// the step it wants to compare, since building the tree logs entries too.
std::vector<std::string> g_log;

// Creates the view by alloc and initWithFrame: messages rather than a C++ constructor, so a
// subclass's or hook's initWithFrame: runs. The status bar test counts on this.
std::shared_ptr<UIView> makeView(Class c, CGRect frame) {
    return cast<UIView>(send<id>(alloc(c), "initWithFrame:"_sel, frame));
}
std::shared_ptr<UIView> makeView(CGRect frame) { return makeView(UIViewClass(), frame); }

// Keep the returned pointer for as long as the window should count as shown: being visible does
// not hold a reference. The window is only unhidden, not made key.
std::shared_ptr<UIWindow> shownWindow(double level = UIWindowLevelNormal) {
    auto w = cast<UIWindow>(make(UIWindowClass()));
    send(w, "setWindowLevel:"_sel, level);
    send(w, "setHidden:"_sel, false);
    return w;
}

// A view class that logs its tree callbacks by tag.
Class loggingViewClass() {
    // The static initialiser defines the class on the first call and hands the same one back
    // afterwards, so the name is registered once however many tests ask for it.
    static Class c = [] {
        Class k = objc_defineClass("TestLoggingView", UIViewClass());
        class_defineMethod(
            k, "didMoveToWindow"_sel, imp([](UIView* self, SEL) {
                // The suffix comes from the view's own window() at the time of the call, so the
                // log also proves that the window was already updated when didMoveToWindow ran.
                g_log.push_back("didMoveToWindow " + std::to_string(self->tag()) + (self->window() ? " in" : " out"));
            }));
        class_defineMethod(
            k, "willMoveToWindow:"_sel, imp([](UIView* self, SEL, Object* w) {
                // Here the suffix comes from the argument, the window about to be entered; null
                // means the view is leaving.
                g_log.push_back("willMoveToWindow " + std::to_string(self->tag()) + (w ? " in" : " out"));
            }));
        class_defineMethod(k, "didMoveToSuperview"_sel, imp([](UIView* self, SEL) {
                               g_log.push_back("didMoveToSuperview " + std::to_string(self->tag()));
                           }));
        return k;
    }();
    return c;
}

// A plain object standing in for a view controller.
struct Recorder : Object {
    // Callback names in the order they arrived. The layout test lets its views append to the same
    // vector, which puts controller and view calls in one sequence.
    std::vector<std::string> calls;
    UIViewRef view;
};
// Defined with Recorder as the instance type, so make() yields an object with these fields and the
// tests may static_pointer_cast it to Recorder.
Class recorderClass() {
    static Class c = [] {
        Class k = objc_defineClass<Recorder>("TestLayoutRecorder", NSObjectClass());
        class_defineMethod(k, "viewWillLayoutSubviews"_sel,
                           imp([](Recorder* self, SEL) { self->calls.push_back("willLayout"); }));
        class_defineMethod(k, "viewDidLayoutSubviews"_sel,
                           imp([](Recorder* self, SEL) { self->calls.push_back("didLayout"); }));
        // Builds the view on first request and keeps it, so later requests get the same one. It
        // starts at 10 x 10, which lets the window test see that a root view is resized.
        class_defineMethod(k, "view"_sel, imp([](Recorder* self, SEL) -> id {
                               if (!self->view) self->view = makeView(CGRectMake(0, 0, 10, 10));
                               return self->view;
                           }));
        return k;
    }();
    return c;
}

}  // namespace

TEST(ViewTree, ReplacedDidMoveToWindowOnSubclassIsSeenAndReachesOriginal) {
    // Static because the method bodies capture nothing and still have to reach the counters.
    static int original = 0, replaced = 0;
    Class icon = objc_defineClass("TestHostIconView", UIViewClass());
    class_defineMethod(icon, "didMoveToWindow"_sel, imp([](UIView*, SEL) { original++; }));
    Class subIcon = objc_defineClass("TestHostSubIconView", icon);
    static Original<void()> slot;
    // The replacement goes in after subIcon was defined, and subIcon has no didMoveToWindow of its
    // own. Its instances must still find the new method by inheritance, and slot must then lead to
    // the one it replaced.
    MSHookMessageEx(icon, "didMoveToWindow"_sel, imp([](Object* self, SEL cmd) {
                        replaced++;
                        slot(self, cmd);
                    }),
                    &slot);
    ASSERT_TRUE(slot);

    auto window = shownWindow();
    auto container = makeView(CGRectMake(0, 0, 100, 100));
    auto a = makeView(icon, CGRectMake(0, 0, 60, 60));
    auto b = makeView(subIcon, CGRectMake(0, 0, 60, 60));
    container->addSubview(a);
    a->addSubview(b);
    EXPECT_EQ(replaced, 0);  // no window yet

    send(window, "addSubview:"_sel, container);
    EXPECT_EQ(replaced, 2);  // both, the subclass through the inherited replacement
    EXPECT_EQ(original, 2);

    // Moving inside the same window changes no window.
    auto other = makeView(CGRectMake(0, 0, 10, 10));
    window->addSubview(other);
    // Takes a, with b inside it, straight from container to other without removing it first. Both
    // parents are in the same window, so neither view may be told anything.
    send(other, "addSubview:"_sel, a);
    EXPECT_EQ(replaced, 2);

    // Nothing is counted because a and b left container in the step before. Removing other below
    // takes the two of them out of the window, so the count goes from 2 to 4.
    send(container, "removeFromSuperview"_sel);
    EXPECT_EQ(replaced, 2);
    send(other, "removeFromSuperview"_sel);
    EXPECT_EQ(replaced, 4);
    EXPECT_EQ(a->window(), nullptr);
}

TEST(ViewTree, NotificationsGoParentFirstWithTheNewWindow) {
    g_log.clear();
    auto window = shownWindow();
    auto parent = makeView(loggingViewClass(), CGRectMake(0, 0, 10, 10));
    auto child = makeView(loggingViewClass(), CGRectMake(0, 0, 10, 10));
    parent->setTag(1);
    child->setTag(2);
    parent->addSubview(child);
    // The parent is in no window yet, so the child hears only about its new superview.
    EXPECT_EQ(g_log, std::vector<std::string>{"didMoveToSuperview 2"});

    g_log.clear();
    window->addSubview(parent);
    // Three passes show here: willMoveToWindow over the whole subtree, didMoveToSuperview for just
    // the view that was added, then didMoveToWindow over the subtree. The child's superview did
    // not change, so it has no entry in the middle.
    EXPECT_EQ(g_log, (std::vector<std::string>{"willMoveToWindow 1 in", "willMoveToWindow 2 in", "didMoveToSuperview 1",
                                               "didMoveToWindow 1 in", "didMoveToWindow 2 in"}));

    g_log.clear();
    parent->removeFromSuperview();
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"willMoveToWindow 1 out", "willMoveToWindow 2 out", "didMoveToSuperview 1",
                                        "didMoveToWindow 1 out", "didMoveToWindow 2 out"}));
    EXPECT_EQ(send<id>(window, "window"_sel), window);  // a window's window is itself
}

// Guards the walk that tells a subtree about its new window against callbacks that change the
// subtree. When v is told, it removes lateChild and adds it again; a walk that took no notice
// could tell lateChild a second time for the same entry.
TEST(ViewTree, ViewMovedByACallbackIsToldOnce) {
    static int childCalls = 0;
    static std::shared_ptr<UIView> lateChild;
    Class builder = objc_defineClass("TestBuildingView", UIViewClass());
    // The loop runs over a copy of the subviews because removeFromSuperview changes the list being
    // read.
    class_defineMethod(builder, "didMoveToWindow"_sel, imp([](UIView* self, SEL) {
                           // Rebuilds its content on entering a window, as a sub-icon does.
                           for (auto& s : std::vector<UIViewRef>(self->subviews())) s->removeFromSuperview();
                           // Adds the child only on entry. When the view leaves, window() is null
                           // and it stays empty.
                           if (self->window()) self->addSubview(lateChild);
                       }));
    Class counting = objc_defineClass("TestCountingView", UIViewClass());
    class_defineMethod(counting, "didMoveToWindow"_sel, imp([](UIView*, SEL) { childCalls++; }));
    lateChild = makeView(counting, CGRectZero);

    auto window = shownWindow();
    auto v = makeView(builder, CGRectZero);
    v->addSubview(lateChild);  // taken out and put back by v's callback
    window->addSubview(v);
    EXPECT_EQ(childCalls, 1);
    EXPECT_EQ(lateChild->superview(), v.get());
    // The static would otherwise keep the view alive after the test.
    lateChild.reset();
}

TEST(ViewTree, SubviewOrderChangesAndCyclesAreRefused) {
    auto parent = makeView(CGRectZero);
    UIViewRef v[4];
    for (int i = 0; i < 4; i++) {
        v[i] = makeView(CGRectZero);
        v[i]->setTag(i);
        parent->addSubview(v[i]);
    }
    // Writes the tags from back to front, so "1230" means that view 0 is in front.
    auto order = [&] {
        std::string s;
        for (const UIViewRef& x : parent->subviews()) s += std::to_string(x->tag());
        return s;
    };
    send(parent, "bringSubviewToFront:"_sel, v[0]);
    EXPECT_EQ(order(), "1230");
    send(parent, "sendSubviewToBack:"_sel, v[3]);
    EXPECT_EQ(order(), "3120");
    // Inserting a view that is already a child moves it and does not list it twice: from 3120,
    // view 3 is taken out and put just in front of 2, giving 1230.
    send(parent, "insertSubview:aboveSubview:"_sel, v[3], v[2]);
    EXPECT_EQ(order(), "1230");
    send(parent, "insertSubview:belowSubview:"_sel, v[0], v[1]);
    EXPECT_EQ(order(), "0123");
    // From 0123, view 3 lands between 0 and 1, giving 0312.
    send(parent, "insertSubview:atIndex:"_sel, v[3], int64_t{1});
    EXPECT_EQ(order(), "0312");
    EXPECT_EQ(send<id>(parent, "viewWithTag:"_sel, int64_t{2}), v[2]);

    // A view never holds one of its ancestors.
    send(v[0], "addSubview:"_sel, parent);
    // A view counts as its own ancestor for this rule. Both refused calls must leave the tree as
    // it was, so parent stays a root and v[0] stays its childless child.
    send(v[0], "addSubview:"_sel, v[0]);
    EXPECT_EQ(parent->superview(), nullptr);
    EXPECT_TRUE(v[0]->subviews().empty());
    EXPECT_TRUE(send<bool>(v[0], "isDescendantOfView:"_sel, parent));
    EXPECT_FALSE(send<bool>(parent, "isDescendantOfView:"_sel, v[0]));
}

TEST(ViewTree, SubclassInitWithFrameIsReachedFromInit) {
    static int calls = 0;
    // Holds the initWithFrame: that was there before. It is static because the hook stays on the
    // class after the test returns and still calls through it.
    static Original<id(CGRect)> slot;
    MSHookMessageEx(UIStatusBarClass(), "initWithFrame:"_sel, imp([](Object* self, SEL cmd, CGRect f) -> id {
                        calls++;
                        id r = slot(self, cmd, f);
                        // Tags the object the original returned. Finding 7 on the bar afterwards
                        // shows that make() handed back the hook's result, not just that the hook
                        // ran.
                        static_cast<UIView*>(r.get())->setTag(7);
                        return r;
                    }),
                    &slot);
    // make() does not name initWithFrame: itself; init has to forward to it as a message for the
    // hook to count this bar.
    auto bar = cast<UIStatusBar>(make(UIStatusBarClass()));
    ASSERT_TRUE(bar);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bar->tag(), 7);
    EXPECT_EQ(bar->timeText(), UIStatusBarDefaultTimeText);

    auto framed = cast<UIStatusBar>(makeView(UIStatusBarClass(), CGRectMake(0, 0, 375, 20)));
    EXPECT_EQ(calls, 2);
    // The label is laid over the bar's full bounds, here 375 x 20.
    EXPECT_EQ(framed->m_timeLabel->frame(), CGRectMake(0, 0, 375, 20));
    send(framed, "setTimeText:"_sel, ns::str("10:09"));
    EXPECT_EQ(ns::text(send<id>(framed, "timeText"_sel)), "10:09");
}

// window > scroll view (offset 0, 100) > a (scaled 2x about its centre) > b, plus c outside a.
struct HitTree : ::testing::Test {
    std::shared_ptr<UIWindow> window = shownWindow();
    std::shared_ptr<UIScrollView> scroll =
        cast<UIScrollView>(makeView(UIScrollViewClass(), CGRectMake(0, 0, 375, 667)));
    UIViewRef a = makeView(CGRectMake(50, 150, 100, 100));
    UIViewRef b = makeView(CGRectMake(0, 0, 50, 50));
    UIViewRef c = makeView(CGRectMake(120, 0, 20, 20));  // outside a's bounds

    void SetUp() override {
        window->addSubview(scroll);
        // Scrolling by 100 draws content 100 points higher, so something at y 150 in the scroll
        // view shows at 50 in the window.
        scroll->setContentOffset(CGPointMake(0, 100));
        // The centre (100, 200) stays put while the size doubles, so a covers (0, 100) to (200,
        // 300) in the content and (0, 0) to (200, 200) on screen. A point (x, y) inside a
        // therefore shows at (2x, 2y): b covers 0 to 100, and c covers 240 to 280 across and 0 to
        // 40 down.
        a->setTransform(CGAffineTransformMakeScale(2, 2));
        a->addSubview(b);
        a->addSubview(c);
        scroll->addSubview(a);
    }
    // Asks the window, as a touch would, and returns a bare pointer for comparing identity. It
    // holds no reference; the tree and the fixture keep the views alive.
    UIView* hit(double x, double y) {
        return send<std::shared_ptr<UIView>>(window, "hitTest:withEvent:"_sel, CGPointMake(x, y), nullptr).get();
    }
};

TEST_F(HitTree, FrameAndConversionFollowOffsetAndScale) {
    EXPECT_EQ(a->frame(), CGRectMake(0, 100, 200, 200));  // scaled about the centre (100, 200)
    // A null view stands for the window's coordinates: (25, 25) in b doubles to (50, 50), and the
    // scroll offset cancels a's position.
    EXPECT_EQ(send<CGPoint>(b, "convertPoint:toView:"_sel, CGPointMake(25, 25), nullptr), CGPointMake(50, 50));
    EXPECT_EQ(send<CGPoint>(b, "convertPoint:toView:"_sel, CGPointMake(50, 50), window), CGPointMake(100, 100));
    EXPECT_EQ(send<CGPoint>(b, "convertPoint:fromView:"_sel, CGPointMake(100, 100), nullptr), CGPointMake(50, 50));
    // Between siblings the scale is applied on the way up and undone on the way down, so only c's
    // distance from b inside a remains.
    EXPECT_EQ(send<CGPoint>(c, "convertPoint:toView:"_sel, CGPointMake(0, 0), b), CGPointMake(120, 0));
    // The scroll view's own coordinates include its offset, so the rectangle starts at y 100
    // although it shows at the top of the window.
    EXPECT_EQ(send<CGRect>(b, "convertRect:toView:"_sel, b->bounds(), scroll), CGRectMake(0, 100, 100, 100));
    EXPECT_EQ(send<CGRect>(scroll, "convertRect:fromView:"_sel, b->bounds(), b), CGRectMake(0, 100, 100, 100));

    scroll->setContentOffset(CGPointMake(0, 0));  // the content moves down by 100
    EXPECT_EQ(b->convertPointToView(CGPointMake(0, 0), nullptr), CGPointMake(0, 100));
}

// Covers both edge rules: the left and top edges belong to a view, the right and bottom ones do
// not. A point outside a parent's bounds does not reach a child there, so the spot over c falls
// through to the scroll view.
TEST_F(HitTree, HitTestingHonoursTheEdgeRuleAndSkipsInvisibleViews) {
    struct Case {
        double x, y;
        UIView* expected;
    } cases[] = {
        {0, 0, b.get()},          // top-left edge is inside
        {99.9, 10, b.get()},      // b spans 0..100 on screen
        {100, 10, a.get()},       // its right edge is not
        {199.9, 199.9, a.get()},  // a spans 0..200
        {200, 50, scroll.get()},  // a's right edge
        {250, 10, scroll.get()},  // over c, which lies outside a's bounds
        {374.9, 666.9, scroll.get()},
        {375, 10, nullptr},  // outside the window
    };
    for (const Case& k : cases) EXPECT_EQ(hit(k.x, k.y), k.expected) << k.x << "," << k.y;

    // Three separate ways to drop out of hit testing. An alpha of 0.005 is not zero, so this also
    // checks that a nearly transparent view is skipped.
    const std::function<void(UIView*)> hide[] = {
        [](UIView* v) { send(v, "setHidden:"_sel, true); },
        [](UIView* v) { send(v, "setUserInteractionEnabled:"_sel, false); },
        [](UIView* v) { send(v, "setAlpha:"_sel, 0.005); },
    };
    // Each round starts with a new b, so one way of hiding cannot mask another. The hit before f
    // proves that the view was reachable; after f the same point must fall through to a.
    for (const auto& f : hide) {
        auto fresh = makeView(CGRectMake(0, 0, 50, 50));
        b->removeFromSuperview();
        b = fresh;
        a->insertSubview(b, 0);
        EXPECT_EQ(hit(10, 10), b.get());
        f(b.get());
        EXPECT_EQ(hit(10, 10), a.get());
    }
    // Siblings are asked front to back: the one added last covers b.
    auto cover = makeView(CGRectMake(0, 0, 20, 20));
    a->addSubview(cover);
    EXPECT_EQ(hit(10, 10), cover.get());
    EXPECT_EQ(hit(45, 45), a.get());  // b is hidden, the cover spans 0..40 on screen
    // A hidden window answers null for itself, whatever views it holds.
    send(window, "setHidden:"_sel, true);
    EXPECT_EQ(hit(10, 10), nullptr);
}

TEST_F(HitTree, HitTestSendsPointInsideAndSubviewHitTestThroughTheRuntime) {
    // A subclass that takes points outside its bounds, as an open stack's parent would.
    Class wide = objc_defineClass("TestWideView", UIViewClass());
    // Accepts whatever point it is asked about. This matters only if the hit test sends
    // pointInside:withEvent: as a message instead of comparing bounds directly.
    class_defineMethod(wide, "pointInside:withEvent:"_sel, imp([](UIView*, SEL, CGPoint, Object*) { return true; }));
    auto host = makeView(wide, CGRectMake(50, 150, 100, 100));
    host->setTransform(CGAffineTransformMakeScale(2, 2));
    // The new host takes over a's place and scale, so a goes first; adding c to host then moves it
    // out of a.
    a->removeFromSuperview();
    host->addSubview(c);
    scroll->addSubview(host);
    // (250, 10) on screen is (125, 5) in host, beyond its width of 100, and (5, 5) in c.
    EXPECT_EQ(hit(250, 10), c.get());

    static int hooked = 0;
    static Original<id(CGPoint, Object*)> slot;
    // The class defines no hitTest:withEvent: of its own, so slot leads to the inherited one. A
    // count of one shows that the scroll view asks its subview by message, and asks it once.
    MSHookMessageEx(wide, "hitTest:withEvent:"_sel, imp([](Object* self, SEL cmd, CGPoint p, Object* e) -> id {
                        hooked++;
                        return slot(self, cmd, p, e);
                    }),
                    &slot);
    EXPECT_EQ(hit(250, 10), c.get());
    EXPECT_EQ(hooked, 1);
}

TEST(ViewGeometry, AutoresizingFollowsTheSuperviewsSize) {
    auto parent = makeView(CGRectMake(0, 0, 100, 100));
    struct Case {
        // Bits naming the parts that may stretch. The parent grows by 100 across and 50 down; that
        // growth goes to the flexible part, so a flexible size turns 80 x 80 into 180 x 130 and
        // flexible left and top margins move the origin from (10, 10) to (110, 60).
        uint64_t mask;
        CGRect expected;  // after the parent grows to 200 x 150
    } cases[] = {
        {0, CGRectMake(10, 10, 80, 80)},
        {18, CGRectMake(10, 10, 180, 130)},    // flexible width and height
        {1 | 8, CGRectMake(110, 60, 80, 80)},  // flexible left and top margins
        {4 | 32, CGRectMake(10, 10, 80, 80)},  // flexible right and bottom margins
    };
    std::vector<UIViewRef> children;
    for (const Case& k : cases) {
        auto v = makeView(CGRectMake(10, 10, 80, 80));
        send(v, "setAutoresizingMask:"_sel, k.mask);
        parent->addSubview(v);
        // Kept in the order of cases, because the check below pairs the two by index.
        children.push_back(v);
    }
    auto effect = cast<UIVisualEffectView>(send<id>(alloc(UIVisualEffectViewClass()), "initWithEffect:"_sel,
                                                    send<id>(UIBlurEffectClass(), "effectWithStyle:"_sel, int64_t{1})));
    effect->setFrame(parent->bounds());
    parent->addSubview(effect);

    send(parent, "setFrame:"_sel, CGRectMake(0, 0, 200, 150));
    for (size_t i = 0; i < children.size(); i++) EXPECT_EQ(children[i]->frame(), cases[i].expected) << cases[i].mask;
    EXPECT_EQ(effect->m_effect->m_style, 1);
    // The effect view's content view fills it and follows it.
    effect->setFrame(CGRectMake(0, 0, 45, 45));
    EXPECT_EQ(effect->m_contentView->frame(), CGRectMake(0, 0, 45, 45));
}

TEST(ViewGeometry, FrameOfATransformedViewAndSetFrame) {
    auto v = makeView(CGRectMake(10, 20, 60, 40));
    EXPECT_EQ(v->center(), CGPointMake(40, 40));
    send(v, "setTransform:"_sel, CGAffineTransformMakeScale(0.5, 0.5));
    // The centre (40, 40) holds still while 60 x 40 shrinks to 30 x 20, so the origin becomes (40
    // - 15, 40 - 10). The bounds keep their size.
    EXPECT_EQ(send<CGRect>(v, "frame"_sel), CGRectMake(25, 30, 30, 20));
    EXPECT_EQ(v->bounds(), CGRectMake(0, 0, 60, 40));
    // Replaces the scale and does not add to it: the size is back to 60 x 40 and only x moves,
    // from 10 to 15.
    send(v, "setTransform:"_sel, CGAffineTransformMakeTranslation(5, 0));
    EXPECT_EQ(v->frame(), CGRectMake(15, 20, 60, 40));
}

TEST(ViewLayout, LayoutRunsOnceWithTheControllerCallbacksAroundIt) {
    // Points at the controller's own log so that the capture-free layoutSubviews can write there.
    // It is valid only while controller lives.
    static std::vector<std::string>* calls;
    auto controller = std::static_pointer_cast<Recorder>(make(recorderClass()));
    calls = &controller->calls;
    Class laying = objc_defineClass("TestLayingView", UIViewClass());
    class_defineMethod(laying, "layoutSubviews"_sel, imp([](UIView* self, SEL) {
                           calls->push_back("layoutSubviews " + std::to_string(self->tag()));
                       }));
    auto root = makeView(laying, CGRectMake(0, 0, 100, 100));
    auto child = makeView(laying, CGRectMake(0, 0, 10, 10));
    root->setTag(1);
    child->setTag(2);
    root->addSubview(child);
    // The delegate is the controller whose callbacks surround this view's layout. The child has
    // none, so it adds a single entry, after the root's didLayout.
    root->setViewDelegate(controller);

    send(root, "layoutIfNeeded"_sel);
    EXPECT_EQ(*calls, (std::vector<std::string>{"willLayout", "layoutSubviews 1", "didLayout", "layoutSubviews 2"}));
    calls->clear();
    send(root, "layoutIfNeeded"_sel);
    EXPECT_TRUE(calls->empty());

    // Marks only the child: the root is asked to lay out but has nothing pending, so neither it
    // nor its controller is called.
    send(child, "setFrame:"_sel, CGRectMake(0, 0, 20, 10));  // a size change
    send(root, "layoutIfNeeded"_sel);
    EXPECT_EQ(*calls, std::vector<std::string>{"layoutSubviews 2"});
    calls->clear();
    send(child, "setCenter:"_sel, CGPointMake(50, 50));  // a move alone does not
    // The root is marked by hand so that a pass does take place. Had the move marked the child,
    // "layoutSubviews 2" would follow didLayout.
    send(root, "setNeedsLayout"_sel);
    send(root, "layoutIfNeeded"_sel);
    EXPECT_EQ(*calls, (std::vector<std::string>{"willLayout", "layoutSubviews 1", "didLayout"}));

    // A controller that lacks the callbacks is not sent them.
    auto plain = make(NSObjectClass());
    // There is no expectation after this: the test passes if layout finishes without sending a
    // plain NSObject a selector it does not implement.
    child->setViewDelegate(plain);
    send(child, "setNeedsLayout"_sel);
    send(child, "layoutIfNeeded"_sel);
}

TEST(ViewTree, ViewControllerForAncestorAndGestureList) {
    auto controller = make(recorderClass());
    auto top = makeView(CGRectZero);
    auto middle = makeView(CGRectZero);
    auto leaf = makeView(CGRectZero);
    top->addSubview(middle);
    middle->addSubview(leaf);
    EXPECT_EQ(send<id>(leaf, "_viewControllerForAncestor"_sel), nullptr);
    top->setViewDelegate(controller);
    EXPECT_EQ(send<id>(leaf, "_viewControllerForAncestor"_sel), controller);
    // The search starts with the view itself, so a view that has a controller finds its own.
    EXPECT_EQ(send<id>(top, "_viewControllerForAncestor"_sel), controller);
    EXPECT_EQ(send<id>(leaf, "nextResponder"_sel), middle);
    EXPECT_EQ(send<id>(top, "nextResponder"_sel), controller);

    auto g = std::make_shared<UIGestureRecognizer>();
    send(leaf, "addGestureRecognizer:"_sel, g);
    EXPECT_EQ(g->m_view.lock(), leaf);
    // Reads the list by instance variable name rather than through the getter, as code working on
    // the runtime's variables would. It has to be a real NSArray holding the recogniser.
    const Ivar* ivar = class_getInstanceVariable(object_getClass(leaf.get()), "_gestureRecognizers");
    ASSERT_TRUE(ivar);
    auto list = cast<NSArray>(object_getIvar(leaf.get(), ivar));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 1u);
    EXPECT_EQ(list->at(0), g);
    send(middle, "addGestureRecognizer:"_sel, g);  // a recogniser moves to its new view
    EXPECT_EQ(leaf->gestureRecognizers().size(), 0u);
    EXPECT_EQ(g->m_view.lock(), middle);
    send(middle, "removeGestureRecognizer:"_sel, g);
    // The recogniser refers to its view weakly, so being removed leaves that reference empty.
    EXPECT_TRUE(g->m_view.expired());
    // With nothing attached the getter still returns an array, an empty one.
    EXPECT_EQ(cast<NSArray>(send<id>(middle, "gestureRecognizers"_sel))->count(), 0u);
}

TEST(Windows, VisibleWindowsByLevelKeyWindowAndRootController) {
    // Shown first yet expected last: the list goes by level, and windows on the same level keep
    // the order they were shown in. The lists are compared whole, so a window still held by
    // another test would appear in them.
    auto alert = shownWindow(UIWindowLevelAlert);
    auto normal = shownWindow();
    auto hidden = cast<UIWindow>(make(UIWindowClass()));
    EXPECT_EQ(hidden->frame(), CGRectMake(0, 0, 375, 667));
    auto later = cast<UIWindow>(make(UIWindowClass()));
    send(later, "makeKeyAndVisible"_sel);
    EXPECT_EQ(visibleWindows(), (std::vector<UIWindowRef>{normal, later, alert}));
    EXPECT_EQ(keyWindow(), later);
    EXPECT_TRUE(send<bool>(later, "isKeyWindow"_sel));
    // Hiding the key window leaves no key window, even though two others are still visible.
    send(later, "setHidden:"_sel, true);
    EXPECT_EQ(keyWindow(), nullptr);
    EXPECT_EQ(visibleWindows(), (std::vector<UIWindowRef>{normal, alert}));

    auto controller = std::static_pointer_cast<Recorder>(make(recorderClass()));
    // Asks the controller for its view, which creates it at 10 x 10, then adds that view to the
    // window and stretches it to fill.
    send(normal, "setRootViewController:"_sel, controller);
    ASSERT_TRUE(controller->view);
    EXPECT_EQ(controller->view->superview(), normal.get());
    EXPECT_EQ(controller->view->frame(), CGRectMake(0, 0, 375, 667));
    EXPECT_EQ(send<id>(normal, "rootViewController"_sel), controller);

    normal.reset();  // windows are not kept alive by being shown
    EXPECT_EQ(visibleWindows(), std::vector<UIWindowRef>{alert});

    auto screen = send<id>(UIScreenClass(), "mainScreen"_sel);
    EXPECT_EQ(send<CGRect>(screen, "bounds"_sel), CGRectMake(0, 0, 375, 667));
    EXPECT_EQ(send<double>(screen, "scale"_sel), 2.0);
}

TEST(ViewProperties, LayerColoursFontsAndLabels) {
    auto v = makeView(CGRectMake(0, 0, 60, 60));
    id layer = send<id>(v, "layer"_sel);
    send(layer, "setCornerRadius:"_sel, 22.5);
    send(layer, "setZPosition:"_sel, -10.0);
    EXPECT_EQ(v->layer()->cornerRadius(), 22.5);
    EXPECT_EQ(send<double>(layer, "zPosition"_sel), -10.0);
    send(v, "setClipsToBounds:"_sel, true);
    // The view's clipsToBounds and the layer's masksToBounds are one setting under two names, so a
    // change through either shows in the other.
    EXPECT_TRUE(send<bool>(layer, "masksToBounds"_sel));
    send(layer, "setMasksToBounds:"_sel, false);
    EXPECT_FALSE(send<bool>(v, "clipsToBounds"_sel));

    send(v, "setBackgroundColor:"_sel, send<id>(UIColorClass(), "colorWithWhite:alpha:"_sel, 1.0, 0.8));
    // A white value sets the colour components alike; green stands in for the three.
    EXPECT_EQ(v->backgroundColor()->m_green, 1.0);
    EXPECT_EQ(v->backgroundColor()->m_alpha, 0.8);

    auto label = cast<UILabel>(makeView(UILabelClass(), CGRectMake(0, 0, 100, 20)));
    EXPECT_FALSE(label->isUserInteractionEnabled());
    send(label, "setText:"_sel, ns::str("Mail"));
    send(label, "setFont:"_sel, send<id>(UIFontClass(), "boldSystemFontOfSize:"_sel, 12.0));
    EXPECT_EQ(ns::text(send<id>(label, "text"_sel)), "Mail");
    EXPECT_TRUE(label->m_font->m_bold);
    EXPECT_EQ(label->m_font->m_pointSize, 12.0);
}

TEST(ScrollView, OffsetIsTheBoundsOriginAndTellsTheDelegate) {
    struct Delegate : Object {
        int scrolls = 0;
    };
    Class k = objc_defineClass<Delegate>("TestScrollDelegate", NSObjectClass());
    class_defineMethod(k, "scrollViewDidScroll:"_sel, imp([](Delegate* self, SEL, Object*) { self->scrolls++; }));
    auto delegate = std::static_pointer_cast<Delegate>(make(k));
    auto scroll = cast<UIScrollView>(makeView(UIScrollViewClass(), CGRectMake(0, 0, 375, 551)));
    // Set before the size, the paging and the offset, so the final count of 1 also shows that only
    // the change of offset was reported.
    send(scroll, "setDelegate:"_sel, delegate);
    send(scroll, "setContentSize:"_sel, CGSizeMake(750, 551));
    send(scroll, "setPagingEnabled:"_sel, true);
    send(scroll, "setContentOffset:"_sel, CGPointMake(375, 0));
    EXPECT_EQ(scroll->bounds(), CGRectMake(375, 0, 375, 551));
    EXPECT_EQ(send<CGPoint>(scroll, "contentOffset"_sel), CGPointMake(375, 0));
    // Animated or not, setting the offset it already has tells the delegate nothing.
    send(scroll, "setContentOffset:animated:"_sel, CGPointMake(375, 0), true);  // no change
    EXPECT_EQ(delegate->scrolls, 1);
    EXPECT_TRUE(send<bool>(scroll, "isPagingEnabled"_sel));
    EXPECT_EQ(send<CGSize>(scroll, "contentSize"_sel), CGSizeMake(750, 551));
    EXPECT_TRUE(scroll->clipsToBounds());
}

namespace {

// A PNG signature and IHDR chunk: all that is read of the file.
void writePNG(const std::filesystem::path& path, uint32_t w, uint32_t h) {
    std::filesystem::create_directories(path.parent_path());
    // Width and height go in with the highest byte first, as PNG stores integers: 120 becomes 0,
    // 0, 0, 120.
    unsigned char bytes[] = {0x89,
                             'P',
                             'N',
                             'G',
                             '\r',
                             '\n',
                             0x1a,
                             '\n',
                             0,
                             0,
                             0,
                             13,
                             'I',
                             'H',
                             'D',
                             'R',
                             static_cast<unsigned char>(w >> 24),
                             static_cast<unsigned char>(w >> 16),
                             static_cast<unsigned char>(w >> 8),
                             static_cast<unsigned char>(w),
                             static_cast<unsigned char>(h >> 24),
                             static_cast<unsigned char>(h >> 16),
                             static_cast<unsigned char>(h >> 8),
                             static_cast<unsigned char>(h),
                             8,
                             6,
                             0,
                             0,
                             0,
                             0x1f,
                             0x15,
                             0xc4,
                             0x89};
    // Binary mode keeps the newline bytes of the signature from being translated. The temporary
    // stream closes at the end of the statement, so the file is complete before it is read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

TEST(Images, ImageNamedInBundleReadsThePNGOnDisk) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    auto root = std::filesystem::temp_directory_path() / ("views-images-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    // From here on device paths such as /Library resolve inside this folder, so the messages below
    // use device paths while the files are written under root.
    device::setRoot(root.string());
    auto folder = root / "Library/Application Support/Cairn.bundle";
    writePNG(folder / "plain.png", 120, 80);
    writePNG(folder / "plus@2x.png", 90, 90);
    writePNG(folder / "overlay@3x.png", 180, 180);
    std::ofstream(folder / "broken.png") << "not an image";

    id bundle = send<id>(NSBundleClass(), "bundleWithPath:"_sel, ns::str("/Library/Application Support/Cairn.bundle"));
    ASSERT_TRUE(bundle);
    auto named = [&](const char* name) {
        return send<std::shared_ptr<UIImage>>(UIImageClass(), "imageNamed:inBundle:"_sel, ns::str(name), bundle);
    };
    // Size is in points, pixels divided by the scale in the file name: 90 pixels at @2x give 45,
    // 180 at @3x give 60. The name may carry its extension, and an unreadable file counts as not
    // found.
    struct Case {
        const char* name;
        bool found;
        CGSize size;
        double scale;
    } cases[] = {
        {"plain", true, {120, 80}, 1}, {"plus", true, {45, 45}, 2}, {"overlay", true, {60, 60}, 3},
        {"missing", false, {}, 0},     {"broken", false, {}, 0},    {"plain.png", true, {120, 80}, 1},
    };
    for (const Case& k : cases) {
        auto image = named(k.name);
        ASSERT_EQ(image != nullptr, k.found) << k.name;
        if (!image) continue;
        EXPECT_EQ(send<CGSize>(image, "size"_sel), k.size) << k.name;
        EXPECT_EQ(send<double>(image, "scale"_sel), k.scale) << k.name;
    }

    auto file = send<std::shared_ptr<UIImage>>(UIImageClass(), "imageWithContentsOfFile:"_sel,
                                               ns::str("/Library/Application Support/Cairn.bundle/plain.png"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->m_size, CGSizeMake(120, 80));

    // Without a frame of its own, the view takes the image's size in points.
    auto view = cast<UIImageView>(send<id>(alloc(UIImageViewClass()), "initWithImage:"_sel, named("plus")));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 45, 45));
    EXPECT_FALSE(view->isUserInteractionEnabled());
    send(view, "setImage:"_sel, nullptr);
    EXPECT_EQ(send<id>(view, "image"_sel), nullptr);
    std::filesystem::remove_all(root);
}

TEST(Images, ApplicationIconComesFromTheHostsProvider) {
    // Used before and after a provider is set, so the same request shows both outcomes.
    auto ask = [] {
        return send<id>(UIImageClass(), "_applicationIconImageForBundleIdentifier:format:scale:"_sel,
                        ns::str("com.apple.mobilemail"), int32_t{2}, 2.0);
    };
    EXPECT_EQ(ask(), nullptr);
    setApplicationIconImageProvider([](const std::string& bundleID) {
        // The provider makes a bare instance and fills in its fields; the bundle identifier stored
        // in it proves which application was asked for.
        auto image = std::static_pointer_cast<UIImage>(class_createInstance(UIImageClass()));
        image->m_applicationIcon = bundleID;
        image->m_size = CGSizeMake(60, 60);
        return image;
    });
    auto icon = cast<UIImage>(ask());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->m_applicationIcon, "com.apple.mobilemail");
    // The provider is shared by the process, and the null expected at the start of this test holds
    // only while none is set.
    setApplicationIconImageProvider(nullptr);
}
