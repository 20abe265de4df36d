/*
 * Defines the feedback generator classes and records impacts instead of playing them. Each
 * impactOccurred copies the generator's style into a process-wide atomic and raises a counter; the
 * haptics functions read both back or reset them.
 */
#include "platform/uikit/UIImpactFeedbackGenerator.h"

#include <atomic>

using namespace objc;

namespace {
std::atomic<uint64_t> g_impacts{0};
std::atomic<int64_t> g_lastStyle{-1};
}  // namespace

namespace haptics {
uint64_t impacts() { return g_impacts.load(); }
int64_t lastImpactStyle() { return g_lastStyle.load(); }
void reset() {
    g_impacts = 0;
    g_lastStyle = -1;
}
}  // namespace haptics

Class UIFeedbackGeneratorClass() {
    static Class c = [] {
        Class k = objc_defineClass<UIFeedbackGenerator>("UIFeedbackGenerator", NSObjectClass());
        class_defineMethod(k, "prepare"_sel, imp([](UIFeedbackGenerator* self, SEL) { self->m_prepared = true; }));
        return k;
    }();
    return c;
}

Class UIImpactFeedbackGeneratorClass() {
    static Class c = [] {
        Class k = objc_defineClass<UIImpactFeedbackGenerator>("UIImpactFeedbackGenerator", UIFeedbackGeneratorClass());
        class_defineMethod(k, "initWithStyle:"_sel, imp([](UIImpactFeedbackGenerator* self, SEL, int64_t style) -> id {
                               // init runs first, so the style given here replaces whatever it
                               // leaves in the field.
                               id me = send<id>(self, "init"_sel);
                               self->m_style = style;
                               return me;
                           }));
        class_defineMethod(k, "impactOccurred"_sel, imp([](UIImpactFeedbackGenerator* self, SEL) {
                               // The style is stored before the count rises, so a thread that sees
                               // the new count also sees this style or a later store.
                               g_lastStyle = self->m_style;
                               g_impacts++;
                           }));
        return k;
    }();
    return c;
}

void registerFeedbackGeneratorClasses() {
    UIFeedbackGeneratorClass();
    UIImpactFeedbackGeneratorClass();
}
