/*
 * Builds the round delete badge as a runtime class whose initializer sets up the circle and its
 * cross label. makeCloseBox creates one already positioned relative to an icon's top-left corner,
 * in the coordinates of the view it is to be added to.
 */
#include "springboard/views/SBCloseBoxView.h"

using namespace objc::literals;

namespace {
constexpr CGFloat kSide = 22;
constexpr CGFloat kOverhang = 7;  // how far it reaches past the icon's corner
}  // namespace

Class SBCloseBoxViewClass() {
    // The class is registered on the first call; later calls return the same one.
    static Class c = [] {
        Class k = objc::objc_defineClass<SBCloseBoxView>("SBCloseBoxView", UIViewClass());
        objc::class_defineMethod(
            k, "initWithFrame:"_sel, objc::imp([](SBCloseBoxView* self, SEL cmd, CGRect f) -> id {
                id r = objc::sendSuper<id>(self, SBCloseBoxViewClass(), cmd, f);
                auto box = objc::cast<SBCloseBoxView>(r);
                // The superclass may return nothing or another type; then there is nothing to set
                // up.
                if (!box) return r;
                box->setBackgroundColor(makeColor(0.2, 0.2, 0.22, 0.85));
                // Half the side, 11, turns the square into a circle.
                box->layer()->m_cornerRadius = kSide / 2;
                box->m_cross = objc::cast<UILabel>(
                    objc::send<id>(objc::alloc(UILabelClass()), "initWithFrame:"_sel, CGRectMake(0, 0, kSide, kSide)));
                objc::send(box->m_cross, "setText:"_sel, ns::str("\u00d7"));
                objc::send(box->m_cross, "setFont:"_sel,
                           objc::send<id>(UIFontClass(), "boldSystemFontOfSize:"_sel, 18.0));
                box->m_cross->m_textColor = makeColor(1, 1, 1, 1);
                box->m_cross->m_textAlignment = 1;
                box->addSubview(box->m_cross);
                // A drawing only: touches go to the icon view.
                box->setUserInteractionEnabled(false);
                return r;
            }));
        return k;
    }();
    return c;
}

std::shared_ptr<SBCloseBoxView> makeCloseBox() {
    // Starting at -7 and 22 wide, the box ends at 15 inside the icon.
    return objc::cast<SBCloseBoxView>(objc::send<id>(objc::alloc(SBCloseBoxViewClass()), "initWithFrame:"_sel,
                                                     CGRectMake(-kOverhang, -kOverhang, kSide, kSide)));
}
