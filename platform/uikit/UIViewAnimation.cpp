/*
 * Turns property changes made inside an animation block into recorded animations, and works out
 * what a view shows at a given time. animate() keeps a Context on the stack while the block runs;
 * recordChange() reads the innermost one and appends a ViewAnimation to the view. The model
 * already holds the final value, and the presentation functions take away the part of each
 * recorded change still to come, so nothing is stepped from frame to frame. A ViewAnimation turns
 * clock seconds into a fraction of its duration, and the curve functions turn that fraction into
 * progress.
 */
#include "platform/uikit/UIViewAnimation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/dispatch/dispatch.h"

using namespace objc;

namespace {

// The parameters are those animate() has already cleaned up, and the start already includes the
// delay. Only the last entry of the stack is ever consulted.
struct Context {
    animation::Parameters params;
    double start = 0;  // clock time the block's animations begin
};

// UIKit is used from the main thread; each thread still keeps its own stack of blocks, so a
// change made on another thread is never taken for part of the main thread's animation.
thread_local std::vector<Context> contexts;

// ---------------------------------------------------------------------------------------------
// Curves

// y of the cubic Bézier (0,0) (x1,y1) (x2,y2) (1,1) at x.
double cubicBezier(double x1, double y1, double x2, double y2, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // s is the curve's own parameter, not x, so x has to be turned back into s before y can be
    // read. The first control point is 0 and drops out; the last is 1 and leaves s * s * s.
    auto bx = [&](double s) { return 3 * (1 - s) * (1 - s) * s * x1 + 3 * (1 - s) * s * s * x2 + s * s * s; };
    auto by = [&](double s) { return 3 * (1 - s) * (1 - s) * s * y1 + 3 * (1 - s) * s * s * y2 + s * s * s; };
    auto dbx = [&](double s) {
        return 3 * (1 - s) * (1 - s) * x1 + 6 * (1 - s) * s * (x2 - x1) + 3 * s * s * (1 - x2);
    };
    // Newton's method, with bisection when the slope is too flat to trust.
    double s = x;
    // Each round moves s by error over slope. For ease-in at x = 0.5, bx(0.5) is 0.6575 and the
    // slope 1.185, so s goes from 0.5 to about 0.367.
    for (int i = 0; i < 8; i++) {
        double err = bx(s) - x;
        if (std::fabs(err) < 1e-9) return by(s);
        double d = dbx(s);
        if (std::fabs(d) < 1e-6) break;
        s -= err / d;
        // Outside 0..1 the polynomial is no longer the curve, so the bisection takes over.
        if (s < 0 || s > 1) break;
    }
    // Halving works because bx rises with s, which holds while x1 and x2 lie in 0..1, as they do
    // for the curves below.
    double lo = 0, hi = 1;
    s = x;
    for (int i = 0; i < 60; i++) {
        s = (lo + hi) / 2;
        if (bx(s) < x)
            lo = s;
        else
            hi = s;
    }
    return by(s);
}

// A damped harmonic oscillator that starts at 0 with velocity v0 (distance per second) and
// moves to 1. displacement(τ) is 1 − position; bound(τ) is an upper bound of |displacement|
// from τ on, used to choose the stiffness.
struct Spring {
    // zeta is the damping ratio and omega the natural frequency in radians per second. The three
    // cases below share displacement 1 and slope −v0 at τ = 0.
    double zeta, v0, omega;

    double displacement(double tau) const {
        if (zeta < 1) {
            double wd = omega * std::sqrt(1 - zeta * zeta);
            return std::exp(-zeta * omega * tau) * (std::cos(wd * tau) + (zeta * omega - v0) / wd * std::sin(wd * tau));
        }
        // Critical damping needs its own formula, because wd and root would both be 0 here and the
        // other two cases divide by them.
        if (zeta == 1) return (1 + (omega - v0) * tau) * std::exp(-omega * tau);
        double root = std::sqrt(zeta * zeta - 1);
        double r1 = -omega * (zeta - root), r2 = -omega * (zeta + root);
        // c1 + c2 = 1, r1 c1 + r2 c2 = −v0
        double c2 = (-v0 - r1) / (r2 - r1), c1 = 1 - c2;
        return c1 * std::exp(r1 * tau) + c2 * std::exp(r2 * tau);
    }

    double bound(double tau) const {
        if (zeta < 1) {
            double wd = omega * std::sqrt(1 - zeta * zeta);
            // cos + b·sin has amplitude sqrt(1 + b²). Using that envelope keeps a moment when the
            // oscillation merely crosses its target from counting as settled.
            double b = (zeta * omega - v0) / wd;
            return std::exp(-zeta * omega * tau) * std::sqrt(1 + b * b);
        }
        if (zeta == 1) return (1 + std::fabs(omega - v0) * tau) * std::exp(-omega * tau);
        double root = std::sqrt(zeta * zeta - 1);
        double r1 = -omega * (zeta - root), r2 = -omega * (zeta + root);
        double c2 = (-v0 - r1) / (r2 - r1), c1 = 1 - c2;
        // c1 and c2 can have opposite signs, so their sizes are added to stop the two terms from
        // cancelling.
        return std::fabs(c1) * std::exp(r1 * tau) + std::fabs(c2) * std::exp(r2 * tau);
    }
};

constexpr double kSettled = 0.001;  // within 0.1% of the distance at the end

// The smallest natural frequency whose motion has settled by the end of the duration.
double springOmega(double zeta, double v0, double duration) {
    struct Entry {
        double zeta, v0, duration, omega;
    };
    thread_local std::array<Entry, 8> cache{};
    thread_local size_t nextSlot = 0;
    for (auto& e : cache)
        if (e.omega > 0 && e.zeta == zeta && e.v0 == v0 && e.duration == duration) return e.omega;

    auto settled = [&](double w) { return Spring{zeta, v0, w}.bound(duration) <= kSettled; };
    // Doubling finds a frequency that settles, then halving narrows it down. With zeta 1, v0 0 and
    // duration 1, hi runs 1, 2, 4, 8, 16 and the search closes in on about 9.23. The cap of 1e9
    // ends the doubling when nothing settles.
    double lo = 1e-3, hi = 1;
    while (!settled(hi) && hi < 1e9) hi *= 2;
    if (settled(lo)) hi = lo;
    // lo stays on the unsettled side and hi on the settled one, which is why hi is the result. If
    // lo had already settled, hi equals lo and the loop is skipped.
    for (int i = 0; i < 80 && hi - lo > 1e-9 * hi; i++) {
        double mid = (lo + hi) / 2;
        if (settled(mid))
            hi = mid;
        else
            lo = mid;
    }
    cache[nextSlot] = {zeta, v0, duration, hi};
    nextSlot = (nextSlot + 1) % cache.size();
    return hi;
}

double springValue(double t, double damping, double velocity, double duration) {
    if (t <= 0) return 0;
    // The duration is tested before springOmega(), since no frequency settles in zero time. Ending
    // at exactly 1 hides the remainder of up to kSettled.
    if (t >= 1 || duration <= 0) return 1;
    // No damping would never settle; the platform's own springs are damped too.
    double zeta = std::clamp(static_cast<double>(damping), 0.01, 100.0);
    double v0 = std::isfinite(velocity) ? static_cast<double>(velocity) : 0;
    Spring s{zeta, v0, springOmega(zeta, v0, duration)};
    // The oscillator runs in seconds, so the fraction t is scaled back by the duration.
    return 1 - s.displacement(t * duration);
}

// Contributions add up, so a new change starts from what is shown, without a jump. With 0 to 100
// and then 100 to 40 both half done, the model is 40 and the result is 40 − 50 + 30 = 20. An
// animation still waiting for its start has progress 0 and holds its full difference back.
double value(AnimatedProperty p, CGFloat model, const std::vector<ViewAnimation>& animations, double t) {
    double v = model;
    for (const ViewAnimation& a : animations)
        if (a.property == p) v -= (a.to - a.from) * (1 - a.progress(t));
    return v;
}

}  // namespace

double animationCurveValue(AnimationCurve curve, double t, CGFloat damping, CGFloat velocity, double duration) {
    // Written as a negation so that NaN also gives 0.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    switch (curve) {
        case AnimationCurve::Linear:
            return t;
        case AnimationCurve::EaseIn:
            return cubicBezier(0.42, 0, 1, 1, t);
        case AnimationCurve::EaseOut:
            return cubicBezier(0, 0, 0.58, 1, t);
        case AnimationCurve::EaseInOut:
            return cubicBezier(0.42, 0, 0.58, 1, t);
        case AnimationCurve::Spring:
            return springValue(t, damping, velocity, duration);
    }
    return t;
}

double ViewAnimation::progress(double t) const {
    if (t < start) return 0;
    // The duration is tested before it is used as a divisor. With start 2 and duration 0.5, t =
    // 2.25 passes 0.5 to the curve.
    if (duration <= 0 || t >= start + duration) return 1;
    return animationCurveValue(curve, (t - start) / duration, damping, velocity, duration);
}

// ---------------------------------------------------------------------------------------------
// UIView's part of the engine

void UIView::recordChange(AnimatedProperty p, CGFloat from, CGFloat to) {
    if (contexts.empty() || from == to) return;
    const Context& c = contexts.back();
    // A block of zero duration records nothing, even inside an animated one, because only the
    // innermost context counts. performWithoutAnimation: relies on this.
    if (!(c.params.duration > 0)) return;
    // Finished animations contribute nothing to value(), so dropping them here changes no picture
    // and keeps the list from growing with each change.
    pruneAnimations(runloop::now());
    ViewAnimation a;
    a.property = p;
    a.from = from;
    a.to = to;
    // Changes made in one block share this start, however long the block takes, so they move in
    // step.
    a.start = c.start;
    a.duration = c.params.duration;
    a.curve = c.params.curve;
    a.damping = c.params.damping;
    a.velocity = c.params.velocity;
    m_animations.push_back(a);
}

void UIView::pruneAnimations(double now) {
    std::erase_if(m_animations, [&](const ViewAnimation& a) { return a.start + a.duration <= now; });
}

CGPoint UIView::presentationCenter(double t) const {
    return {value(AnimatedProperty::CenterX, m_center.x, m_animations, t),
            value(AnimatedProperty::CenterY, m_center.y, m_animations, t)};
}

CGSize UIView::presentationSize(double t) const {
    return {value(AnimatedProperty::Width, m_bounds.size.width, m_animations, t),
            value(AnimatedProperty::Height, m_bounds.size.height, m_animations, t)};
}

CGFloat UIView::presentationAlpha(double t) const {
    // A spring may overshoot; what is drawn stays between transparent and opaque.
    return std::clamp(value(AnimatedProperty::Alpha, m_alpha, m_animations, t), 0.0, 1.0);
}

// Each of the six entries follows its own recorded changes. The view must have a layer, which is
// read without a null test.
CGAffineTransform UIView::presentationTransform(double t) const {
    const auto& m = m_transform;
    CGAffineTransform shown{value(AnimatedProperty::TransformA, m.a, m_animations, t),
                            value(AnimatedProperty::TransformB, m.b, m_animations, t),
                            value(AnimatedProperty::TransformC, m.c, m_animations, t),
                            value(AnimatedProperty::TransformD, m.d, m_animations, t),
                            value(AnimatedProperty::TransformTx, m.tx, m_animations, t),
                            value(AnimatedProperty::TransformTy, m.ty, m_animations, t)};
    // The layer's own animations turn it about its centre, before the view's transform.
    if (m_layer->m_animations.empty()) return shown;
    double angle = m_layer->presentationRotation(t);
    if (angle == 0) return shown;
    CGAffineTransform turn{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0};
    // The first argument is applied first, so the layer's turn comes before the view's transform.
    return CGAffineTransformConcat(turn, shown);
}

// The corners are taken about the centre, transformed, and enclosed in an upright box. A 100 × 50
// view centred at (200, 200) and turned by 90° gives origin (175, 150) and size 50 × 100.
CGRect UIView::presentationFrame(double t) const {
    CGPoint center = presentationCenter(t);
    CGSize size = presentationSize(t);
    CGAffineTransform tr = presentationTransform(t);
    double w = size.width / 2, h = size.height / 2;
    CGPoint pts[4] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (CGPoint& p : pts) {
        p = CGPointApplyAffineTransform(p, tr);
        x0 = std::min(x0, p.x + center.x);
        x1 = std::max(x1, p.x + center.x);
        y0 = std::min(y0, p.y + center.y);
        y1 = std::max(y1, p.y + center.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// ---------------------------------------------------------------------------------------------
// Blocks

namespace animation {

// Four bits from bit 16 up hold the curve: 3 << 16 gives Linear, while 0 and the values from 4 up
// give ease-in-out.
AnimationCurve curveFromOptions(uint64_t options) {
    switch ((options >> 16) & 0xF) {
        case 1:
            return AnimationCurve::EaseIn;
        case 2:
            return AnimationCurve::EaseOut;
        case 3:
            return AnimationCurve::Linear;
        default:
            return AnimationCurve::EaseInOut;
    }
}

void animate(const Parameters& p, const std::function<void()>& animations,
             const std::function<void(bool)>& completion) {
    Parameters params = p;
    // Infinite, NaN and negative times become 0 before the conversion to whole nanoseconds below,
    // which could not represent them.
    if (!std::isfinite(params.duration) || params.duration < 0) params.duration = 0;
    if (!std::isfinite(params.delay) || params.delay < 0) params.delay = 0;
    // One clock reading serves both the recorded start and the completion time, so the two agree.
    // A delay of 0.25 puts the start 250000000 ns later.
    const dispatch_time_t now = runloop::nowNanos();
    const dispatch_time_t startNanos = now + static_cast<dispatch_time_t>(std::llround(params.delay * NSEC_PER_SEC));
    const dispatch_time_t endNanos =
        startNanos + static_cast<dispatch_time_t>(std::llround(params.duration * NSEC_PER_SEC));
    {
        // Popped even when the block throws, so later changes are not taken for animated ones.
        struct Scope {
            explicit Scope(Context c) { contexts.push_back(c); }
            ~Scope() { contexts.pop_back(); }
        } scope(Context{params, static_cast<double>(startNanos) / NSEC_PER_SEC});
        if (animations) animations();
    }
    if (!completion) return;
    // The completion is captured by value because it runs after animate() has returned.
    auto done = [completion] { completion(true); };
    // The clock is read again because the block itself takes time. Even when the end has passed,
    // the completion is queued, not called from here.
    if (endNanos <= runloop::nowNanos())
        dispatch_async(dispatch_get_main_queue(), done);
    else
        dispatch_after(endNanos, dispatch_get_main_queue(), done);
}

}  // namespace animation

// Every method ends in animate(). Damping 1 and velocity 0 merely fill the fields for curves that
// do not read them.
void installAnimationMethods(Class uiview) {
    using Block = std::function<void()>;
    using Completion = std::function<void(bool)>;
    class_defineClassMethod(uiview, "animateWithDuration:animations:"_sel,
                            imp([](Object*, SEL, double duration, Block animations) {
                                animation::animate({duration, 0, AnimationCurve::EaseInOut, 1, 0}, animations);
                            }));
    class_defineClassMethod(
        uiview, "animateWithDuration:animations:completion:"_sel,
        imp([](Object*, SEL, double duration, Block animations, Completion completion) {
            animation::animate({duration, 0, AnimationCurve::EaseInOut, 1, 0}, animations, completion);
        }));
    class_defineClassMethod(
        uiview, "animateWithDuration:delay:options:animations:completion:"_sel,
        imp([](Object*, SEL, double duration, double delay, uint64_t options, Block animations, Completion completion) {
            animation::animate({duration, delay, animation::curveFromOptions(options), 1, 0}, animations, completion);
        }));
    class_defineClassMethod(
        uiview,
        "animateWithDuration:delay:usingSpringWithDamping:initialSpringVelocity:options:animations:completion:"_sel,
        imp([](Object*, SEL, double duration, double delay, double damping, double velocity, uint64_t, Block animations,
               Completion completion) {
            // The curve is fixed to Spring, so the options argument is left unnamed and has no
            // effect.
            animation::animate({duration, delay, AnimationCurve::Spring, damping, velocity}, animations, completion);
        }));
    class_defineClassMethod(uiview, "performWithoutAnimation:"_sel, imp([](Object*, SEL, Block actions) {
                                animation::animate({0, 0, AnimationCurve::Linear, 1, 0}, actions);
                            }));
}
