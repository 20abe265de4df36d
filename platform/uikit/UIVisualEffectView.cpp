/*
 * Registers two classes with the runtime: a blur effect that carries an integer style, and a view
 * that holds such an effect together with a content view. Each class function builds its class on
 * the first call and hands back the same one afterwards. Making a view with an effect runs through
 * the frame initialiser, so the content view is made in one place. These methods store and return
 * the effect; they draw nothing.
 */
#include "platform/uikit/UIView.h"

using namespace objc::literals;
using objc::send;

Class UIBlurEffectClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UIBlurEffect>("UIBlurEffect", objc::NSObjectClass());
        objc::class_defineClassMethod(
            k, "effectWithStyle:"_sel, objc::imp([](objc::ClassObject* cls, SEL, int64_t style) -> id {
                // Made from the class that was messaged, so a subclass gets its own instance. The
                // cast is unchecked and relies on that class's factory making a UIBlurEffect.
                auto e = std::static_pointer_cast<UIBlurEffect>(objc::class_createInstance(cls));
                e->m_style = style;
                return e;
            }));
        objc::class_defineMethod(k, "style"_sel, objc::imp([](UIBlurEffect* self, SEL) { return self->m_style; }));
        return k;
    }();
    return c;
}

Class UIVisualEffectViewClass() {
    static Class c = [] {
        using objc::class_defineMethod;
        using objc::imp;
        Class k = objc::objc_defineClass<UIVisualEffectView>("UIVisualEffectView", UIViewClass());
        // Every effect view has a content view filling it, whichever initialiser made it.
        class_defineMethod(k, "initWithFrame:"_sel, imp([](UIVisualEffectView* self, SEL, CGRect f) -> id {
                               // The class is named outright instead of being taken from self: for
                               // an instance of a subclass, the superclass of self's class would
                               // be this one, and the call would come back here.
                               id r = objc::sendSuper<id>(self, UIVisualEffectViewClass(), "initWithFrame:"_sel, f);
                               // A second initWithFrame: keeps the content view it finds, along
                               // with its subviews.
                               if (!self->m_contentView) {
                                   auto content = objc::cast<UIView>(
                                       send<id>(objc::alloc(UIViewClass()), "initWithFrame:"_sel, self->bounds()));
                                   // 18 is 2 + 16, flexible width and height. The content view of
                                   // a view made with an effect starts at zero size and grows with
                                   // it.
                                   content->setAutoresizingMask(18);
                                   self->m_contentView = content;
                                   self->addSubview(content);
                               }
                               return r;
                           }));
        class_defineMethod(k, "initWithEffect:"_sel,
                           imp([](UIVisualEffectView* self, SEL, std::shared_ptr<UIBlurEffect> effect) -> id {
                               // Sent rather than called, so that a subclass's own initWithFrame:
                               // runs too.
                               id r = send<id>(self, "initWithFrame:"_sel, CGRectZero);
                               if (auto v = objc::cast<UIVisualEffectView>(r)) v->m_effect = std::move(effect);
                               return r;
                           }));
        class_defineMethod(k, "effect"_sel, imp([](UIVisualEffectView* self, SEL) -> id { return self->m_effect; }));
        class_defineMethod(k, "setEffect:"_sel, imp([](UIVisualEffectView* self, SEL, std::shared_ptr<UIBlurEffect> e) {
                               self->m_effect = std::move(e);
                           }));
        class_defineMethod(k, "contentView"_sel,
                           imp([](UIVisualEffectView* self, SEL) -> id { return self->m_contentView; }));
        return k;
    }();
    return c;
}
