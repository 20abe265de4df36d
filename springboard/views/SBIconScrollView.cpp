/*
 * Works out how many pages a scroll view holds and which one is showing from its bounds width,
 * content width and offset, and offers both answers as runtime methods next to a setContentOffset:
 * that passes straight to the superclass.
 */
#include "springboard/views/SBIconScrollView.h"

#include <algorithm>
#include <cmath>

using namespace objc::literals;

int64_t SBIconScrollView::pageCount() const {
    CGFloat width = bounds().size.width;
    if (width <= 0) return 0;
    // The small subtraction absorbs rounding error: 750.0000000001 over 375 still gives 2 pages,
    // while 751 gives 3. The minimum of 1 keeps the clamp in currentPageIndex valid for empty
    // content.
    return std::max<int64_t>(static_cast<int64_t>(std::ceil(m_contentSize.width / width - 1e-9)), 1);
}

int64_t SBIconScrollView::currentPageIndex() const {
    CGFloat width = bounds().size.width;
    if (width <= 0) return 0;
    int64_t page = static_cast<int64_t>(std::lround(contentOffset().x / width));
    return std::clamp<int64_t>(page, 0, pageCount() - 1);
}

Class SBIconScrollViewClass() {
    static Class c = [] {
        Class c = objc::objc_defineClass<SBIconScrollView>("SBIconScrollView", UIScrollViewClass());
        objc::class_defineMethod(c, "setContentOffset:"_sel, objc::imp([](SBIconScrollView* self, SEL cmd, CGPoint p) {
                                     objc::sendSuper(self, SBIconScrollViewClass(), cmd, p);
                                 }));
        objc::class_defineMethod(c, "currentPageIndex"_sel, objc::imp([](SBIconScrollView* self, SEL) -> int64_t {
                                     return self->currentPageIndex();
                                 }));
        objc::class_defineMethod(c, "pageCount"_sel,
                                 objc::imp([](SBIconScrollView* self, SEL) -> int64_t { return self->pageCount(); }));
        return c;
    }();
    return c;
}
