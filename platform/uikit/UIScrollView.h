// Scroll views: the content offset is the bounds origin, so subviews move against it.
#pragma once

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIView.h"

// contentOffset, setContentOffset: (CGPoint), setContentOffset:animated: (CGPoint, bool),
// contentSize, setContentSize: (CGSize), isPagingEnabled / pagingEnabled, setPagingEnabled:,
// isScrollEnabled / scrollEnabled, setScrollEnabled:, bounces, setBounces:,
// alwaysBounceHorizontal, setAlwaysBounceHorizontal:, alwaysBounceVertical,
// setAlwaysBounceVertical: (bool), isDragging, isDecelerating, panGestureRecognizer,
// delegate, setDelegate: (weak). Scroll views clip to their bounds by default.
//
// Scrolling by touch: every scroll view carries a pan recogniser of its own
// (UIScrollViewPanGestureRecognizer, action handlePan:) that begins when the finger moves 10
// points along an axis the content can scroll (wider or taller than the bounds, or set to
// always bounce) and fails when it moves that far across it first, so a vertical swipe on a
// horizontally paging view is left to the recognisers below. While dragged the offset follows
// the finger, rubber-banded past the edges when the view bounces. On release the offset glides on
// the clock, one setContentOffset: a frame (60 a second): with paging to the nearest page, or
// the next one in the direction of a flick, at most one page from where the drag began;
// otherwise decelerating from the finger's speed, stopping at the edges; back to the edge when
// released past it. A new touch stops a glide where it is and does nothing else: it reaches no
// control or recogniser of the content (a drag from it still scrolls); when it lifts without
// dragging, the view glides on to where it belongs (the nearest page, inside the edges).
//
// The delegate is sent, when it responds: scrollViewDidScroll: on every change of the offset,
// scrollViewWillBeginDragging:, scrollViewDidEndDragging:willDecelerate: (id, bool) and
// scrollViewDidEndDecelerating:.
class UIScrollView : public UIView {
public:
    UIScrollView() { m_layer->m_masksToBounds = true; }

    CGPoint contentOffset() const { return m_bounds.origin; }
    void setContentOffset(CGPoint p);  // body of setContentOffset:
    CGSize contentSize() const { return m_contentSize; }
    void setContentSize(CGSize s) { m_contentSize = s; }
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool p) { m_pagingEnabled = p; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_glide.active; }

    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    CGPoint maximumContentOffset() const;  // the offset that shows the end of the content
    // The offset a user can scroll to: between zero and the maximum on each axis.
    CGPoint clampedOffset(CGPoint p) const;

    // The pan recogniser's action and the glide after it.
    void handlePan(UIPanGestureRecognizer* pan);
    void stopGlide();
    // Glides back onto a page (or inside the edges) when left between them.
    void settle();

    CGSize m_contentSize{};
    bool m_pagingEnabled = false;
    bool m_scrollEnabled = true;
    bool m_bounces = true;
    bool m_alwaysBounceHorizontal = false;
    bool m_alwaysBounceVertical = false;
    weak_id m_delegate;
    id m_panGestureRecognizer;

    bool m_dragging = false;
    CGPoint m_dragStartOffset{};

    struct Glide {
        bool active = false;
        CGPoint from{}, to{};
        double start = 0, duration = 0;
        bool decelerates = false;  // exponential slowing from `velocity`; else the page's ease out
        CGPoint velocity{};
        uint64_t generation = 0;  // a stopped glide's pending frame does nothing
    } m_glide;

private:
    void glide(CGPoint to, double duration, bool decelerates, CGPoint velocity);
    void glideFrame(uint64_t generation);
    void tellDelegate(SEL selector);
};
Class UIScrollViewClass();

// The scroll view's own pan recogniser, with the axis rule above.
class UIScrollViewPanGestureRecognizer : public UIPanGestureRecognizer {};
Class UIScrollViewPanGestureRecognizerClass();
