// Scroll views: the content offset is the bounds origin, so subviews move against it.
#pragma once

#include "platform/uikit/UIView.h"

// contentOffset, setContentOffset: (CGPoint), setContentOffset:animated: (CGPoint, bool),
// contentSize, setContentSize: (CGSize), isPagingEnabled / pagingEnabled, setPagingEnabled:,
// isScrollEnabled / scrollEnabled, setScrollEnabled:, delegate, setDelegate: (weak).
// A change of the offset sends the delegate scrollViewDidScroll: (when it responds).
// Scroll views clip to their bounds by default.
class UIScrollView : public UIView {
public:
    UIScrollView() { m_layer->m_masksToBounds = true; }

    CGPoint contentOffset() const { return m_bounds.origin; }
    void setContentOffset(CGPoint p);
    CGSize contentSize() const { return m_contentSize; }
    void setContentSize(CGSize s) { m_contentSize = s; }
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool p) { m_pagingEnabled = p; }

    CGSize m_contentSize{};
    bool m_pagingEnabled = false;
    bool m_scrollEnabled = true;
    weak_id m_delegate;
};
Class UIScrollViewClass();
