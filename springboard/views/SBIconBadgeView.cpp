/*
 * Builds a red badge with a label inside and sizes both to the text. The initialiser makes the
 * label once and then sets an empty text, so a new badge starts hidden. Later texts go through
 * setBadgeText, which changes the size but not the origin; placeAtTopRightOf works from the
 * current width, so it has to follow a change of text.
 */
#include "springboard/views/SBIconBadgeView.h"

#include <algorithm>

using namespace objc::literals;

namespace {
constexpr CGFloat kBadgeHeight = 24;
}

void SBIconBadgeView::setBadgeText(const std::string& text) {
    m_text = text;
    setHidden(text.empty());
    // Before initWithFrame: has made the label, the text and the hidden state are recorded but
    // nothing is resized.
    if (!m_label) return;
    m_label->m_text = text;
    // A circle for one or two characters, a rounded pill for longer texts.
    CGFloat width = std::max(kBadgeHeight, 10 + 8 * static_cast<CGFloat>(text.size()));
    // Three characters give 10 + 8 * 3 = 34, one gives 18 and is raised to 24. The origin stays,
    // so a wider badge grows to the right until it is placed again.
    CGRect f = frame();
    setFrame(CGRectMake(f.origin.x, f.origin.y, width, kBadgeHeight));
    m_label->setFrame(CGRectMake(0, 0, width, kBadgeHeight));
}

void SBIconBadgeView::placeAtTopRightOf(CGFloat iconWidth) {
    // For an icon 60 wide and a badge 24 wide, x is 60 - 12 - 4 = 44 and y is -12 + 4 = -8, which
    // puts the centre at (56, 4).
    CGRect f = frame();
    // Centred a little inside the corner, as the platform draws it.
    setFrame(CGRectMake(iconWidth - f.size.width / 2 - 4, -kBadgeHeight / 2 + 4, f.size.width, kBadgeHeight));
}

Class SBIconBadgeViewClass() {
    static Class c = [] {
        Class c = objc::objc_defineClass<SBIconBadgeView>("SBIconBadgeView", UIViewClass());
        objc::class_defineMethod(
            c, "initWithFrame:"_sel, objc::imp([](SBIconBadgeView* self, SEL cmd, CGRect frame) -> id {
                id r = objc::sendSuper<id>(self, SBIconBadgeViewClass(), cmd, frame);
                auto v = objc::cast<SBIconBadgeView>(r);
                // A repeated init finds the label already there and leaves the badge as it is.
                if (!v || v->m_label) return r;
                v->setBackgroundColor(makeColor(1, 0.23, 0.19, 1));
                v->layer()->m_cornerRadius = kBadgeHeight / 2;
                v->setClipsToBounds(true);
                v->m_label = objc::cast<UILabel>(
                    objc::send<id>(objc::alloc(UILabelClass()), "initWithFrame:"_sel, CGRectMake(0, 0, 24, 24)));
                v->m_label->m_textAlignment = 1;
                v->m_label->m_textColor = makeColor(1, 1, 1, 1);
                v->addSubview(v->m_label);
                // Hides the badge and makes it 24 by 24, whatever size the caller's frame had.
                v->setBadgeText("");
                return r;
            }));
        objc::class_defineMethod(c, "text"_sel, objc::imp([](SBIconBadgeView* self, SEL) -> id {
                                     return self->m_text.empty() ? id() : id(ns::str(self->m_text));
                                 }));
        objc::class_defineMethod(c, "setText:"_sel,
                                 objc::imp([](SBIconBadgeView* self, SEL, id t) { self->setBadgeText(ns::text(t)); }));
        return c;
    }();
    return c;
}
