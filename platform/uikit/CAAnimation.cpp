// Core Animation's basic animation and a layer's animations, drawn at their value on the clock.
#include <algorithm>
#include <cmath>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIViewAnimation.h"

using namespace objc;

namespace {

// Anything that is not an NSNumber, nil included, reads as 0, because the cast then yields null.
double number(Object* v) {
    auto* n = dynamic_cast<NSNumber*>(v);
    return n ? n->doubleValue() : 0;
}

// Only these two key paths count towards presentationRotation; an animation with another path can
// be added and looked up but turns nothing.
bool isRotation(const std::string& keyPath) {
    return keyPath == "transform.rotation.z" || keyPath == "transform.rotation";
}

}  // namespace

// Empty means the animation has no say at time t: it has not begun, has no length or has run out.
// For example, with a begin time of 10, a duration of 2, autoreverse and one repeat, t = 13 gives
// 3 elapsed of a cycle of 4, so a phase of 1.5 that folds back to 0.5.
std::optional<double> CABasicAnimation::valueAt(double t) const {
    // Written as a negated test so that a NaN duration is turned away along with zero and negative
    // ones; past this point the divisions by duration and cycle are well defined.
    if (!(m_duration > 0) || t < m_beginTime) return std::nullopt;
    const double cycle = m_autoreverses ? 2 * m_duration : m_duration;
    // A repeat count below 1, such as 0, still plays one full cycle.
    const double repeats = std::max<double>(m_repeatCount, 1);
    const double elapsed = t - m_beginTime;
    if (!std::isinf(repeats) && elapsed >= cycle * repeats) return std::nullopt;  // over: the model shows
    // The offset shifts where in the cycle playback stands, but not when it ends, since the end
    // test above uses elapsed alone. With a duration of 2, no autoreverse and an offset of 0.5, an
    // elapsed 1.8 wraps to 0.3 and gives a phase of 0.15.
    double phase = std::fmod(elapsed + m_timeOffset, cycle) / m_duration;
    if (phase > 1) phase = 2 - phase;  // on the way back
    // Easing is applied after folding, so the way back retraces the values of the way out.
    return m_from + (m_to - m_from) * animationCurveValue(AnimationCurve::EaseInOut, phase);
}

// Rotations running together add up, and those without a value at t are skipped. The result is 0
// when none runs, so it cannot be told apart from a rotation passing through 0.
double CALayer::presentationRotation(double t) const {
    double angle = 0;
    for (const auto& [key, a] : m_animations)
        if (isRotation(a->m_keyPath))
            if (auto v = a->valueAt(t)) angle += *v;
    return angle;
}

Class CABasicAnimationClass() {
    static Class c = [] {
        using A = CABasicAnimation;
        Class k = objc_defineClass<A>("CABasicAnimation", NSObjectClass());
        // The class accessor is called again when the message arrives, not while the static is
        // being set up, so this does not re-enter its initialization.
        class_defineClassMethod(k, "animationWithKeyPath:"_sel, imp([](ClassObject*, SEL, Object* path) -> id {
                                    auto a = cast<A>(make(CABasicAnimationClass()));
                                    a->m_keyPath = ns::text(path);
                                    return a;
                                }));
        class_defineMethod(k, "keyPath"_sel, imp([](A* self, SEL) -> id { return ns::str(self->m_keyPath); }));
        // Only the unboxed number is kept, so changing or releasing the passed object later has no
        // effect.
        class_defineMethod(k, "setFromValue:"_sel, imp([](A* self, SEL, Object* v) { self->m_from = number(v); }));
        class_defineMethod(k, "setToValue:"_sel, imp([](A* self, SEL, Object* v) { self->m_to = number(v); }));
        class_defineMethod(k, "duration"_sel, imp([](A* self, SEL) { return self->m_duration; }));
        class_defineMethod(k, "setDuration:"_sel, imp([](A* self, SEL, double d) { self->m_duration = d; }));
        class_defineMethod(k, "repeatCount"_sel, imp([](A* self, SEL) { return self->m_repeatCount; }));
        class_defineMethod(k, "setRepeatCount:"_sel, imp([](A* self, SEL, float n) { self->m_repeatCount = n; }));
        class_defineMethod(k, "autoreverses"_sel, imp([](A* self, SEL) { return self->m_autoreverses; }));
        class_defineMethod(k, "setAutoreverses:"_sel, imp([](A* self, SEL, bool r) { self->m_autoreverses = r; }));
        class_defineMethod(k, "beginTime"_sel, imp([](A* self, SEL) { return self->m_beginTime; }));
        class_defineMethod(k, "setBeginTime:"_sel, imp([](A* self, SEL, double t) { self->m_beginTime = t; }));
        class_defineMethod(k, "timeOffset"_sel, imp([](A* self, SEL) { return self->m_timeOffset; }));
        class_defineMethod(k, "setTimeOffset:"_sel, imp([](A* self, SEL, double t) { self->m_timeOffset = t; }));
        return k;
    }();
    return c;
}

void installLayerAnimationMethods(Class layer) {
    class_defineMethod(layer, "addAnimation:forKey:"_sel, imp([](CALayer* self, SEL, Object* animation, Object* key) {
                           // Nil and other kinds of animation are ignored, leaving the layer's
                           // list as it was.
                           auto* given = dynamic_cast<CABasicAnimation*>(animation);
                           if (!given) return;
                           // The layer keeps a copy, so later changes to the given one do nothing.
                           auto copy = cast<CABasicAnimation>(make(CABasicAnimationClass()));
                           copy->m_keyPath = given->m_keyPath;
                           copy->m_from = given->m_from;
                           copy->m_to = given->m_to;
                           copy->m_duration = given->m_duration;
                           copy->m_repeatCount = given->m_repeatCount;
                           copy->m_autoreverses = given->m_autoreverses;
                           // A begin time of 0 or less means now. The clock value goes into the
                           // copy alone, so the same given animation can be added again later and
                           // start afresh.
                           copy->m_beginTime = given->m_beginTime > 0 ? given->m_beginTime : runloop::now();
                           copy->m_timeOffset = given->m_timeOffset;
                           std::string name = key ? ns::text(key) : std::string();
                           // A named animation replaces the one with the same name, while unnamed
                           // ones pile up side by side. Erasing before the append keeps each
                           // non-empty name unique in the list.
                           std::erase_if(self->m_animations,
                                         [&](const auto& e) { return !name.empty() && e.first == name; });
                           self->m_animations.emplace_back(name, copy);
                       }));
    class_defineMethod(layer, "removeAnimationForKey:"_sel, imp([](CALayer* self, SEL, Object* key) {
                           std::string name = ns::text(key);
                           std::erase_if(self->m_animations, [&](const auto& e) { return e.first == name; });
                       }));
    class_defineMethod(layer, "removeAllAnimations"_sel, imp([](CALayer* self, SEL) { self->m_animations.clear(); }));
    // This hands out the layer's own copy, not the object passed to addAnimation:forKey:, so
    // setters called on it change the running animation.
    class_defineMethod(layer, "animationForKey:"_sel, imp([](CALayer* self, SEL, Object* key) -> id {
                           std::string name = ns::text(key);
                           for (const auto& [k, a] : self->m_animations)
                               if (k == name) return a;
                           return id();
                       }));
    // Unnamed animations are left out, and the result is nil rather than an empty array when no
    // name remains.
    class_defineMethod(layer, "animationKeys"_sel, imp([](CALayer* self, SEL) -> id {
                           std::vector<std::string> keys;
                           for (const auto& [k, a] : self->m_animations)
                               if (!k.empty()) keys.push_back(k);
                           return keys.empty() ? id() : ns::strings(keys);
                       }));
}
