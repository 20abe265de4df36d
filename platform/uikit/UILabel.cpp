/*
 * Defines the UILabel class: its text, font, colour and alignment properties and a rough measure
 * of its size. The methods read and write the label's fields directly, and nothing is drawn here.
 * Setting the text also asks for a new layout, while setting the font or the colour does not.
 */
#include <algorithm>
#include <cmath>

#include "platform/uikit/UIView.h"

using namespace objc::literals;
using objc::send;

Class UILabelClass() {
    static Class c = [] {
        using objc::class_defineMethod;
        using objc::imp;
        using objc::Object;
        Class k = objc::objc_defineClass<UILabel>("UILabel", UIViewClass());
        class_defineMethod(k, "initWithFrame:"_sel, imp([](UILabel* self, SEL, CGRect f) -> id {
                               // The lookup starts above UILabel, not above the object's own
                               // class; otherwise a subclass instance would find this same method
                               // again and recurse.
                               id r = objc::sendSuper<id>(self, UILabelClass(), "initWithFrame:"_sel, f);
                               self->m_font =
                                   objc::cast<UIFont>(send<id>(UIFontClass(), "systemFontOfSize:"_sel, 17.0));
                               self->m_textColor = makeColor(0, 0, 0, 1);
                               return r;
                           }));
        class_defineMethod(k, "text"_sel, imp([](UILabel* self, SEL) -> id { return ns::str(self->m_text); }));
        class_defineMethod(k, "setText:"_sel, imp([](UILabel* self, SEL, Object* t) {
                               self->m_text = ns::text(t);
                               self->setNeedsLayout();
                           }));
        class_defineMethod(k, "textColor"_sel, imp([](UILabel* self, SEL) -> id { return self->m_textColor; }));
        class_defineMethod(k, "setTextColor:"_sel, imp([](UILabel* self, SEL, std::shared_ptr<UIColor> col) {
                               self->m_textColor = std::move(col);
                           }));
        class_defineMethod(k, "font"_sel, imp([](UILabel* self, SEL) -> id { return self->m_font; }));
        class_defineMethod(k, "setFont:"_sel,
                           imp([](UILabel* self, SEL, std::shared_ptr<UIFont> f) { self->m_font = std::move(f); }));
        class_defineMethod(k, "adjustsFontSizeToFitWidth"_sel,
                           imp([](UILabel* self, SEL) { return self->m_adjustsFontSizeToFitWidth; }));
        class_defineMethod(k, "setAdjustsFontSizeToFitWidth:"_sel,
                           imp([](UILabel* self, SEL, bool a) { self->m_adjustsFontSizeToFitWidth = a; }));
        class_defineMethod(k, "textAlignment"_sel, imp([](UILabel* self, SEL) { return self->m_textAlignment; }));
        class_defineMethod(k, "setTextAlignment:"_sel,
                           imp([](UILabel* self, SEL, int64_t a) { self->m_textAlignment = a; }));
        // An estimate of the text's extent: about half the point size per character, one line.
        class_defineMethod(k, "sizeThatFits:"_sel, imp([](UILabel* self, SEL, CGSize) {
                               // Without a font the same 17 points are assumed as the initialiser
                               // sets. Ten characters at 17 points, not bold, give 17 * 0.55 * 10
                               // = 93.5, rounded up to 94, and a height of 20.4, rounded up to 21.
                               // The size offered by the caller is ignored, so long text is
                               // neither wrapped nor cut to it.
                               double size = self->m_font ? self->m_font->m_pointSize : 17.0;
                               double perChar = size * (self->m_font && self->m_font->m_bold ? 0.6 : 0.55);
                               return CGSizeMake(std::ceil(perChar * static_cast<double>(self->m_text.size())),
                                                 std::ceil(size * 1.2));
                           }));
        return k;
    }();
    return c;
}
