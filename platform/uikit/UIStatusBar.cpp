/*
 * Builds the runtime class for the bar and reads its text back. initWithFrame: makes one label and
 * keeps it in m_timeLabel; the getter and setter selectors both go through that label, so the text
 * has no second copy that could fall out of step.
 */
#include "platform/uikit/UIStatusBar.h"

using namespace objc::literals;
using objc::send;

// Empty until initWithFrame: has stored the label.
std::string UIStatusBar::timeText() const { return m_timeLabel ? m_timeLabel->m_text : std::string(); }

Class UIStatusBarClass() {
    static Class c = [] {
        using objc::class_defineMethod;
        using objc::imp;
        Class k = objc::objc_defineClass<UIStatusBar>("UIStatusBar", UIViewClass());
        class_defineMethod(k, "initWithFrame:"_sel, imp([](UIStatusBar* self, SEL, CGRect f) -> id {
                               id r = objc::sendSuper<id>(self, UIStatusBarClass(), "initWithFrame:"_sel, f);
                               if (!r) return r;
                               // The label starts at the bar's bounds, which the super call above
                               // has just set.
                               auto label = objc::cast<UILabel>(
                                   send<id>(objc::alloc(UILabelClass()), "initWithFrame:"_sel, self->bounds()));
                               send(label, "setText:"_sel, ns::str(UIStatusBarDefaultTimeText));
                               send(label, "setTextAlignment:"_sel, int64_t{1});
                               send(label, "setFont:"_sel, send<id>(UIFontClass(), "boldSystemFontOfSize:"_sel, 12.0));
                               // 18 is 2 + 16, flexible width and height in UIView's autoresizing,
                               // so the label goes on filling the bar when it is resized.
                               send(label, "setAutoresizingMask:"_sel, uint64_t{18});
                               self->m_timeLabel = label;
                               send(self, "addSubview:"_sel, label);
                               return r;
                           }));
        class_defineMethod(k, "timeText"_sel,
                           imp([](UIStatusBar* self, SEL) -> id { return ns::str(self->timeText()); }));
        class_defineMethod(k, "setTimeText:"_sel, imp([](UIStatusBar* self, SEL, objc::Object* text) {
                               send(self->m_timeLabel, "setText:"_sel, text);
                           }));
        return k;
    }();
    return c;
}
