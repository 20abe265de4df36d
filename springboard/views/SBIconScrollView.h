// The pages of the home screen (or of an open folder), side by side, one page shown at a time.
// The content offset is the bounds origin: page k lies at x = k * width.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIView.h"

// Runtime methods: contentOffset -> CGPoint; setContentOffset: (CGPoint) -- the host sends it
// whenever the page changes (a user's horizontal swipe pages through it); contentSize ->
// CGSize; setContentSize: (CGSize); currentPageIndex -> int64_t; handlePan: (id)
class SBIconScrollView : public UIView {
public:
    CGPoint contentOffset() const { return bounds().origin; }
    CGSize contentSize() const { return m_contentSize; }
    int64_t pageCount() const;
    int64_t currentPageIndex() const;  // the page at the content offset

    CGSize m_contentSize{};
    id m_panRecognizer;
    CGPoint m_panStartOffset{};
};
Class SBIconScrollViewClass();
