#include "platform/uikit/UIScrollView.h"

using namespace objc::literals;
using objc::send;

void UIScrollView::setContentOffset(CGPoint p) {
    if (p == m_bounds.origin) return;
    setBounds({p, m_bounds.size});
    id delegate = m_delegate.lock();
    if (delegate && objc::respondsToSelector(delegate, "scrollViewDidScroll:"_sel))
        send(delegate, "scrollViewDidScroll:"_sel, this);
}

Class UIScrollViewClass() {
    static Class c = [] {
        using objc::class_defineMethod;
        using objc::imp;
        Class k = objc::objc_defineClass<UIScrollView>("UIScrollView", UIViewClass());
        class_defineMethod(k, "contentOffset"_sel, imp([](UIScrollView* self, SEL) { return self->contentOffset(); }));
        class_defineMethod(k, "setContentOffset:"_sel,
                           imp([](UIScrollView* self, SEL, CGPoint p) { self->setContentOffset(p); }));
        // The offset is taken at once; the end of the scroll is announced as an animated one is.
        class_defineMethod(k, "setContentOffset:animated:"_sel,
                           imp([](UIScrollView* self, SEL, CGPoint p, bool animated) {
                               bool moved = p != self->contentOffset();
                               self->setContentOffset(p);
                               id delegate = self->m_delegate.lock();
                               if (animated && moved && delegate &&
                                   objc::respondsToSelector(delegate, "scrollViewDidEndScrollingAnimation:"_sel))
                                   send(delegate, "scrollViewDidEndScrollingAnimation:"_sel, self);
                           }));
        class_defineMethod(k, "contentSize"_sel, imp([](UIScrollView* self, SEL) { return self->contentSize(); }));
        class_defineMethod(k, "setContentSize:"_sel,
                           imp([](UIScrollView* self, SEL, CGSize s) { self->setContentSize(s); }));
        for (SEL s : {"isPagingEnabled"_sel, "pagingEnabled"_sel})
            class_defineMethod(k, s, imp([](UIScrollView* self, SEL) { return self->isPagingEnabled(); }));
        class_defineMethod(k, "setPagingEnabled:"_sel,
                           imp([](UIScrollView* self, SEL, bool p) { self->setPagingEnabled(p); }));
        for (SEL s : {"isScrollEnabled"_sel, "scrollEnabled"_sel})
            class_defineMethod(k, s, imp([](UIScrollView* self, SEL) { return self->m_scrollEnabled; }));
        class_defineMethod(k, "setScrollEnabled:"_sel,
                           imp([](UIScrollView* self, SEL, bool e) { self->m_scrollEnabled = e; }));
        class_defineMethod(k, "delegate"_sel,
                           imp([](UIScrollView* self, SEL) -> id { return self->m_delegate.lock(); }));
        class_defineMethod(k, "setDelegate:"_sel, imp([](UIScrollView* self, SEL, objc::Object* d) {
                               self->m_delegate = d ? d->self() : id();
                           }));
        return k;
    }();
    return c;
}
