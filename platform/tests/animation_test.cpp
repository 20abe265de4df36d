// The animation engine: curves, presentation values on the virtual clock, completions.
#include "platform/uikit/UIViewAnimation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/dispatch/dispatch.h"

using namespace objc;

// Progress outside 0 to 1 is held at the ends: 1.5 reads as 1 and -1 as 0. Ease-in and ease-out
// mirror each other, so their expected values at the midpoint add up to 1 (0.3154 + 0.6846).
TEST(AnimationCurves, BezierCurvesHaveTheirShapes) {
    struct Case {
        AnimationCurve curve;
        double t, expected;
    } cases[] = {
        {AnimationCurve::Linear, 0.25, 0.25},      {AnimationCurve::EaseInOut, 0.5, 0.5},
        {AnimationCurve::EaseIn, 0.5, 0.3154},     {AnimationCurve::EaseOut, 0.5, 0.6846},
        {AnimationCurve::EaseInOut, 0.25, 0.1291}, {AnimationCurve::EaseIn, 0, 0},
        {AnimationCurve::EaseOut, 1, 1},           {AnimationCurve::EaseInOut, 1.5, 1},
        {AnimationCurve::Linear, -1, 0},
    };
    // The expected values are rounded to four decimals, hence the tolerance of 1e-3.
    for (auto& c : cases)
        EXPECT_NEAR(animationCurveValue(c.curve, c.t), c.expected, 1e-3) << int(c.curve) << " at " << c.t;
    // Ease-in-out is symmetric about the middle.
    EXPECT_NEAR(
        animationCurveValue(AnimationCurve::EaseInOut, 0.2) + animationCurveValue(AnimationCurve::EaseInOut, 0.8), 1,
        1e-6);
}

TEST(AnimationCurves, AnUnderdampedSpringOvershootsAndSettlesByTheEnd) {
    const double duration = 0.6;
    // Here t is a fraction of the duration, not seconds: with 0.6 s, at(0.1) is the spring 0.06 s
    // after it starts.
    auto at = [&](double t) { return animationCurveValue(AnimationCurve::Spring, t, 0.4, 1.0, duration); };
    // Starts moving forward.
    EXPECT_GT(at(0.02), 0);
    EXPECT_GT(at(0.05), at(0.02));
    EXPECT_GT(at(0.1), at(0.05));
    double peak = 0;
    for (int i = 0; i <= 100; i++) peak = std::max(peak, at(i / 100.0));
    EXPECT_GT(peak, 1.05);
    EXPECT_LT(peak, 1.5);
    EXPECT_LT(std::fabs(at(0.97) - 1), 0.003);
    // An exact comparison, unlike the one at 0.97: a decaying swing merely comes near its target,
    // so the curve has to end on 1 itself or a view would stop slightly off its model value.
    EXPECT_EQ(at(1.0), 1.0);
    EXPECT_EQ(at(1.2), 1.0);
    // Held samples of this spring (0.6 s, damping 0.4, velocity 1).
    EXPECT_NEAR(at(0.1), 0.8160, 1e-3);
    // The samples fall on both sides of the target: 1.2528 is past it, 0.9363 is back below it,
    // and 0.9924 is closing in again.
    EXPECT_NEAR(at(0.2), 1.2528, 1e-3);
    EXPECT_NEAR(at(0.4), 0.9363, 1e-3);
    EXPECT_NEAR(at(0.5), 0.9924, 1e-3);
    // Critically damped and overdamped springs approach without overshooting.
    for (double damping : {1.0, 2.0}) {
        // Each sample must be no lower than the one before and no higher than 1; the tiny margins
        // allow for rounding.
        double prev = 0;
        for (int i = 1; i <= 100; i++) {
            double v = animationCurveValue(AnimationCurve::Spring, i / 100.0, damping, 0, duration);
            EXPECT_GE(v + 1e-12, prev);
            EXPECT_LE(v, 1 + 1e-9);
            prev = v;
        }
        EXPECT_LT(1 - animationCurveValue(AnimationCurve::Spring, 0.99, damping, 0, duration), 0.002);
    }
}

namespace {

class Animations : public ::testing::Test {
protected:
    // The start time is read last, after settling, so an animation begun before the test advances
    // the clock starts at m_t0 plus its delay. A failed ASSERT here keeps the test body from
    // running with a null view.
    void SetUp() override {
        runloop::settle();
        m_view = objc::cast<UIView>(make(UIViewClass()));
        ASSERT_TRUE(m_view);
        m_view->setFrame(CGRectMake(0, 0, 100, 100));  // center (50, 50)
        m_t0 = runloop::now();
    }
    // Goes through the class message, as an app would, rather than calling the engine directly.
    // Leaving out done passes an empty function as the completion.
    void animate(double duration, double delay, uint64_t options, std::function<void()> block,
                 std::function<void(bool)> done = nullptr) {
        send(UIViewClass(), "animateWithDuration:delay:options:animations:completion:"_sel, duration, delay, options,
             std::move(block), std::move(done));
    }
    UIViewRef m_view;
    double m_t0 = 0;
};

}  // namespace

TEST_F(Animations, TheModelChangesAtOnceAndThePresentationMovesOnTheClock) {
    m_view->setCenter({60, 50});  // outside a block: not animated
    EXPECT_TRUE(m_view->animations().empty());
    animate(1.0, 0, UIViewAnimationOptionCurveLinear, [&] {
        m_view->setCenter({160, 50});
        m_view->setAlpha(0);
    });
    EXPECT_EQ(m_view->center().x, 160);
    EXPECT_EQ(m_view->alpha(), 0);
    EXPECT_NEAR(m_view->presentationCenter(m_t0).x, 60, 1e-9);
    // The clock stays put in this test; the presentation is asked for at explicit times. A quarter
    // of the way from 60 to 160 is 85.
    EXPECT_NEAR(m_view->presentationCenter(m_t0 + 0.25).x, 85, 1e-9);
    EXPECT_NEAR(m_view->presentationAlpha(m_t0 + 0.5), 0.5, 1e-9);
    // The frame follows the animated center: halfway the center is at 110, and half the width of
    // 100 is taken off, giving 60.
    EXPECT_NEAR(m_view->presentationFrame(m_t0 + 0.5).origin.x, 60, 1e-9);
    EXPECT_NEAR(m_view->presentationCenter(m_t0 + 1).x, 160, 1e-9);
    EXPECT_EQ(m_view->presentationCenter(m_t0 + 0.5).y, 50);
}

TEST_F(Animations, ASecondMoveAddsToTheFirstWithoutAJump) {
    animate(1.0, 0, UIViewAnimationOptionCurveLinear, [&] { m_view->setCenter({150, 50}); });
    runloop::advance(0.5);
    EXPECT_NEAR(m_view->presentationCenter(runloop::now()).x, 100, 1e-9);
    animate(1.0, 0, UIViewAnimationOptionCurveLinear, [&] { m_view->setCenter({250, 50}); });
    double t = runloop::now();
    // The model is already at 250. The first move still lacks 50 and the second its whole 100, so
    // 250 - 50 - 100 = 100, the value shown just before the change.
    EXPECT_NEAR(m_view->presentationCenter(t).x, 100, 1e-9);  // continuous at the change
    EXPECT_NEAR(m_view->presentationCenter(t + 0.5).x, 250 - 0 - 100 * 0.5, 1e-9);
    EXPECT_NEAR(m_view->presentationCenter(t + 1).x, 250, 1e-9);
    // A past time shows the first animation as it was, while it is still recorded.
    EXPECT_NEAR(m_view->presentationCenter(m_t0 + 0.25).x, 250 - 100 - 100 * 0.75, 1e-9);
    // Finished animations are dropped.
    m_view->pruneAnimations(t + 1);
    // The second move ends exactly at t + 1, so an animation whose end equals the given time
    // counts as finished.
    EXPECT_TRUE(m_view->animations().empty());
}

TEST_F(Animations, DelaysCurvesNestingAndSprings) {
    // A delay holds the old value; the ease-in-out curve is slow at its start.
    animate(1.0, 0.5, 0, [&] { m_view->setCenter({150, 50}); });
    EXPECT_NEAR(m_view->presentationCenter(m_t0 + 0.4).x, 50, 1e-9);
    // Half a second after the delay is the middle of the curve, so the center is halfway from 50
    // to 150. At 0.75 linear motion would give 75, and the slow start keeps it below that.
    EXPECT_NEAR(m_view->presentationCenter(m_t0 + 1.0).x, 100, 1e-6);
    EXPECT_LT(m_view->presentationCenter(m_t0 + 0.75).x, 75);

    // Inner parameters apply inside a nested block; changes after it take the outer ones again.
    m_view->pruneAnimations(m_t0 + 10);
    // Pruning takes a time as its argument and leaves the clock alone, so the animations below
    // still start at m_t0.
    ASSERT_TRUE(m_view->animations().empty());
    send(UIViewClass(), "animateWithDuration:animations:"_sel, 2.0, std::function<void()>([&] {
             animate(0.5, 0, UIViewAnimationOptionCurveLinear, [&] { m_view->setAlpha(0.5); });
             send(UIViewClass(), "performWithoutAnimation:"_sel, std::function<void()>([&] {
                      m_view->setCenter({20, 50});
                  }));
             m_view->setTransform(CGAffineTransformMakeScale(2, 2));
         }));
    // The center set without animation adds no entry, and scaling from the identity changes just a
    // and d. Entries keep the order in which the properties were set, which the indexes below rely
    // on.
    ASSERT_EQ(m_view->animations().size(), 3u);  // alpha, transform a and d
    EXPECT_EQ(m_view->animations()[0].duration, 0.5);
    EXPECT_EQ(m_view->animations()[0].curve, AnimationCurve::Linear);
    EXPECT_EQ(m_view->animations()[1].duration, 2.0);
    EXPECT_EQ(m_view->animations()[1].curve, AnimationCurve::EaseInOut);
    EXPECT_NEAR(m_view->presentationTransform(m_t0 + 1).a, 1.5, 1e-9);

    m_view->pruneAnimations(m_t0 + 100);
    // The center was left at 20 above, so this spring travels 130 points to 150.
    send(UIViewClass(),
         "animateWithDuration:delay:usingSpringWithDamping:initialSpringVelocity:options:animations:completion:"_sel,
         0.6, 0.0, 0.4, 1.0, uint64_t{0}, std::function<void()>([&] {
             m_view->setCenter({150, 50});
         }),
         std::function<void(bool)>());
    ASSERT_EQ(m_view->animations().size(), 1u);
    EXPECT_EQ(m_view->animations()[0].curve, AnimationCurve::Spring);
    EXPECT_EQ(m_view->animations()[0].damping, 0.4);
    double peak = 0;
    // Samples every 0.01 s across the 0.6 s duration. At 0.12 s, a fifth of the way, the curve is
    // about 1.25, which puts the center near 183.
    for (int i = 0; i <= 60; i++) peak = std::max(peak, m_view->presentationCenter(m_t0 + i / 100.0).x);
    EXPECT_GT(peak, 155);  // past the target before it settles
}

TEST_F(Animations, CompletionsRunWhenTheClockReachesTheEnd) {
    std::vector<std::pair<bool, double>> done;
    // Captures the list by reference, so both completions must run before the test returns.
    auto record = [&](bool finished) { done.push_back({finished, runloop::now()}); };
    animate(
        0.3, 0.2, 0, [&] { m_view->setAlpha(0.2); }, record);
    // The completion is due at delay plus duration, 0.2 + 0.3 = 0.5 s; this stops just short of
    // it.
    runloop::advance(0.49);
    EXPECT_TRUE(done.empty());
    runloop::advance(0.01);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].first);
    EXPECT_NEAR(done[0].second, m_t0 + 0.5, 1e-9);

    // No duration: the completion waits for the next turn, not for the call to return.
    send(UIViewClass(), "animateWithDuration:animations:completion:"_sel, 0.0,
         std::function<void()>([&] { m_view->setAlpha(1); }), std::function<void(bool)>(record));
    EXPECT_EQ(done.size(), 1u);
    // One turn is enough, without advancing the clock.
    EXPECT_TRUE(runloop::runOneTurn());
    ASSERT_EQ(done.size(), 2u);
    EXPECT_TRUE(done[1].first);
}
