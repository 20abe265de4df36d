// The pages of the home screen (or of an open folder), side by side, one page shown at a time.
// The content offset is the bounds origin: page k lies at x = k * width.
#pragma once

#include "platform/uikit/UIScrollView.h"

// Runtime methods: setContentOffset: (CGPoint) -- own method (calling UIScrollView's), the one
// the host sends whenever the page changes; currentPageIndex -> int64_t; pageCount -> int64_t;
// and UIScrollView's (contentOffset, contentSize, setContentSize:, ...).
class SBIconScrollView : public UIScrollView {
public:
    int64_t pageCount() const;
    int64_t currentPageIndex() const;  // the page at the content offset
};
Class SBIconScrollViewClass();
