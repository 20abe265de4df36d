/*
 * Scrolls by moving the origin of the view's bounds, driven by a finger or by a timed glide. The
 * view's own pan recogniser decides whether a touch is a drag and sends handlePan:, which makes
 * the content follow the finger and, on release, picks a resting offset. glide() then records the
 * movement in m_glide, and glideFrame() moves the offset and schedules itself until the time is
 * up. A generation number in m_glide tells a current frame from one left over by a stopped or
 * replaced glide. Drag and glide both move the offset through the setContentOffset: message, and
 * the delegate hears of each stage.
 */
#include "platform/uikit/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIViewAnimation.h"

using namespace objc::literals;
using objc::send;
using S = UIGestureRecognizerState;

namespace {

constexpr double kHysteresis = 10;       // points the finger moves before the pan begins
constexpr double kFrame = 1.0 / 60;      // a glide moves the offset once a frame
constexpr double kDeceleration = 2.002;  // per second: the platform's normal rate, 0.998 a millisecond
constexpr double kStopSpeed = 0.5;       // points left to travel when a deceleration counts as over
constexpr double kMaxDeceleration = 3;   // seconds
constexpr double kFlickSpeed = 250;      // points per second that turn the page whatever the position
constexpr double kPageDuration = 0.35;   // seconds to settle on a page, or back at an edge
constexpr double kRubberBand = 0.55;     // how stiffly the content resists past an edge

// The offset shown for a finger `over` points past an edge: less and less the further it goes,
// never more than the view's size.
double rubberBand(double over, double size) {
    if (size <= 0) return 0;
    // At 100 points past the edge of a 400-point view, 100 * 0.55 / 400 + 1 = 1.1375, and (1 - 1 /
    // 1.1375) * 400 shows about 48 points.
    return (1 - 1 / (over * kRubberBand / size + 1)) * size;
}

// Limits one axis of a dragged offset to 0..max. Past either end the excess is compressed by
// rubberBand, or dropped if the view doesn't bounce: with max 600 and size 400, an offset of 700
// becomes about 648, or 600 without bouncing.
double banded(double p, double max, double size, bool bounces) {
    if (p < 0) return bounces ? -rubberBand(-p, size) : 0;
    if (p > max) return bounces ? max + rubberBand(p - max, size) : max;
    return p;
}

// Where a decelerating axis is after t seconds, stopping at `to` (the projection, or an edge).
double decelerated(double from, double to, double velocity, double t) {
    // The speed decays exponentially, so the distance covered tends to velocity / kDeceleration:
    // 1000 points per second travel about 499.5 points. The min or max below, chosen by direction,
    // stops the axis at an edge that lies nearer.
    double p = from + velocity / kDeceleration * (1 - std::exp(-kDeceleration * t));
    return to >= from ? std::min(p, to) : std::max(p, to);
}

// How long an axis decelerates from `velocity` to reach `to`.
double decelerationTime(double from, double to, double velocity) {
    double distance = std::fabs(to - from), speed = std::fabs(velocity);
    // An axis that doesn't move needs no time, so the caller's maximum is decided by the other
    // axis.
    if (distance <= 0 || speed <= 0) return 0;
    double natural = speed / kDeceleration;  // how far it would go without an edge
    // If an edge cuts the travel short, the motion formula is solved for the moment it is reached:
    // at 1000 points per second with an edge 200 away, about 0.26 seconds. Otherwise the time runs
    // until kStopSpeed points remain: at 300, ln(149.85 / 0.5) / 2.002 is about 2.85 seconds.
    // Taking kStopSpeed off in the test also keeps the first logarithm's argument above zero.
    double t = distance < natural - kStopSpeed ? -std::log(1 - distance / natural) / kDeceleration
                                               : std::log(natural / kStopSpeed) / kDeceleration;
    // A very slow axis, with less than kStopSpeed to travel, gives a negative logarithm; the lower
    // bound turns that into one frame.
    return std::clamp(t, kFrame, kMaxDeceleration);
}

// The page an axis settles on after a drag that began on page `startPage`.
double pageTarget(double offset, double velocity, double size, double max, double startOffset) {
    if (size <= 0) return offset;
    double position = offset / size, start = std::round(startOffset / size);
    // With 400-point pages and an offset of 500, the position is 1.25. A slow release rounds to
    // page 1, a flick at +300 goes up to page 2 and one at -300 goes down to page 1.
    double page = std::fabs(velocity) > kFlickSpeed ? (velocity > 0 ? std::ceil(position) : std::floor(position))
                                                    : std::round(position);
    // However far the drag went, it turns at most one page from where it began. The second clamp
    // handles a last page that is only partly filled: with max 900, page 3 rests at 900, not 1200.
    page = std::clamp(page, start - 1, start + 1);
    return std::clamp(page * size, 0.0, max);
}

UIScrollView* scrollViewOf(const UIGestureRecognizer* g) { return dynamic_cast<UIScrollView*>(g->view()); }

// The movement of the touch since it began, in the scroll view's axes.
CGPoint movementIn(const UIGestureRecognizer* g, const UIView* view) {
    UITouch* t = g->firstTouch();
    if (!t) return CGPointZero;
    auto* window = dynamic_cast<UIView*>(t->m_window.lock().get());
    // Both points are converted at the same moment, through the same window, so their difference
    // is the finger's movement alone and doesn't depend on the current scroll offset.
    CGPoint a = view->convertPointFromView(g->m_startLocation, window);
    CGPoint b = view->convertPointFromView(t->m_location, window);
    return {b.x - a.x, b.y - a.y};
}

// The touches that begin now on `view` reach nothing inside it: the recognisers of its content
// fail, and the content view they hit gets no touch message.
void keepFromContent(const UIGestureRecognizer& pan, const UIScrollView& view) {
    // Copies of both lists are walked, so that failing a recogniser or cancelling a touch can't
    // invalidate the loops by changing the originals.
    for (const id& t : std::vector<id>(pan.m_activeTouches)) {
        auto* touch = dynamic_cast<UITouch*>(t.get());
        // A finger that was already down keeps its recognisers and its view.
        if (!touch || touch->m_phase != UITouchPhase::Began) continue;
        for (const id& r : std::vector<id>(touch->m_gestureRecognizers)) {
            auto* g = dynamic_cast<UIGestureRecognizer*>(r.get());
            auto* on = g ? g->view() : nullptr;
            // Recognisers attached to the scroll view itself or to views outside it are spared, as
            // is the pan that is handling the touch.
            if (g != &pan && on && on != &view && on->isDescendantOfView(&view)) g->setState(S::Failed);
        }
        auto* hit = dynamic_cast<UIView*>(touch->m_view.lock().get());
        if (hit && hit != &view && hit->isDescendantOfView(&view)) cancelTouchInView(touch);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void UIScrollView::setContentOffset(CGPoint p) {
    // An unchanged offset sends no message, so a delegate that sets the same offset again from
    // scrollViewDidScroll: doesn't recurse.
    if (p == m_bounds.origin) return;
    setBounds({p, m_bounds.size});
    tellDelegate("scrollViewDidScroll:"_sel);
}

bool UIScrollView::canScrollHorizontally() const {
    return m_alwaysBounceHorizontal || m_contentSize.width > m_bounds.size.width;
}

bool UIScrollView::canScrollVertically() const {
    return m_alwaysBounceVertical || m_contentSize.height > m_bounds.size.height;
}

// The furthest offset on each axis, never negative: content smaller than the view gives 0.
// pageTarget and clampedOffset rely on this, since std::clamp needs its lower bound not to exceed
// the upper.
CGPoint UIScrollView::maximumContentOffset() const {
    return {std::max<CGFloat>(0, m_contentSize.width - m_bounds.size.width),
            std::max<CGFloat>(0, m_contentSize.height - m_bounds.size.height)};
}

CGPoint UIScrollView::clampedOffset(CGPoint p) const {
    CGPoint max = maximumContentOffset();
    return {std::clamp<CGFloat>(p.x, 0, max.x), std::clamp<CGFloat>(p.y, 0, max.y)};
}

void UIScrollView::tellDelegate(SEL selector) {
    // The locked reference keeps the delegate alive during the call. Methods it doesn't implement
    // are skipped.
    id delegate = m_delegate.lock();
    if (delegate && objc::respondsToSelector(delegate, selector)) send(delegate, selector, this);
}

// Runs one drag through the pan's states. Began notes the starting offset, Changed places the
// content, and Ended or Cancelled chooses where it comes to rest and starts a glide if it isn't
// there already.
void UIScrollView::handlePan(UIPanGestureRecognizer* pan) {
    id self = this->self();  // a delegate's answer may drop the last other reference
    const bool horizontal = canScrollHorizontally(), vertical = canScrollVertically();
    const CGPoint max = maximumContentOffset();
    switch (pan->state()) {
        case S::Began: {
            // The glide stops before the starting offset is read, because the delegate told of its
            // end may itself move the content.
            stopGlide();
            m_dragging = true;
            m_dragStartOffset = contentOffset();
            // The content follows the finger from here, not from where it went down.
            send(pan, "setTranslation:inView:"_sel, CGPointZero, this);
            tellDelegate("scrollViewWillBeginDragging:"_sel);
            break;
        }
        case S::Changed: {
            CGPoint t = send<CGPoint>(pan, "translationInView:"_sel, this);
            CGPoint p = contentOffset();
            // The offset moves against the finger: from 100, a translation of -30 gives 130. It is
            // worked out from the start of the drag each time, not from the current offset, so the
            // edge resistance isn't applied on top of itself.
            if (horizontal) p.x = banded(m_dragStartOffset.x - t.x, max.x, m_bounds.size.width, m_bounces);
            if (vertical) p.y = banded(m_dragStartOffset.y - t.y, max.y, m_bounds.size.height, m_bounces);
            // Sent as a message, not called directly, so a subclass that overrides the setter sees
            // every step of the drag.
            send(self, "setContentOffset:"_sel, p);
            break;
        }
        case S::Ended:
        case S::Cancelled: {
            // An end without a Began seen here has no starting offset to work from and is ignored.
            if (!m_dragging) break;
            m_dragging = false;
            // A cancelled drag counts as having no speed: it goes to the nearest page, goes back
            // to an edge or stays where it is.
            CGPoint finger = pan->state() == S::Ended ? send<CGPoint>(pan, "velocityInView:"_sel, this) : CGPointZero;
            CGPoint velocity{horizontal ? -finger.x : 0, vertical ? -finger.y : 0};  // of the offset
            CGPoint now = contentOffset(), target = clampedOffset(now);
            bool outside = target != now;
            double duration = kPageDuration;
            bool decelerates = false;
            // There are three ways to rest. A paging view picks a page, which also brings it back
            // from beyond an edge. A view inside its edges decelerates with the finger's speed.
            // One beyond an edge keeps the clamped target and eases back over kPageDuration,
            // ignoring the speed.
            if (m_pagingEnabled) {
                if (horizontal)
                    target.x = pageTarget(now.x, velocity.x, m_bounds.size.width, max.x, m_dragStartOffset.x);
                if (vertical)
                    target.y = pageTarget(now.y, velocity.y, m_bounds.size.height, max.y, m_dragStartOffset.y);
            } else if (!outside) {
                // The target is the full travel of the deceleration, cut at the edges: from 300 at
                // 1000 points per second the projection is 799.5, so a maximum of 600 makes the
                // target 600.
                target =
                    clampedOffset(CGPointMake(now.x + velocity.x / kDeceleration, now.y + velocity.y / kDeceleration));
                // Both axes share the longer time; decelerated() keeps the axis that needs less
                // from passing its target.
                duration = std::max(decelerationTime(now.x, target.x, velocity.x),
                                    decelerationTime(now.y, target.y, velocity.y));
                decelerates = true;
            }
            bool moves = target != now;
            id delegate = m_delegate.lock();
            static const SEL didEnd = "scrollViewDidEndDragging:willDecelerate:"_sel;
            // The delegate learns that the drag has ended before the first glide frame moves the
            // offset, and `moves` tells it whether a glide follows.
            if (delegate && objc::respondsToSelector(delegate, didEnd)) send(delegate, didEnd, this, moves);
            if (moves) glide(target, duration, decelerates, velocity);
            break;
        }
        default:
            break;
    }
}

// Brings a resting view to a valid place, and does nothing while a drag or a glide is in charge of
// the offset.
void UIScrollView::settle() {
    if (m_dragging || m_glide.active) return;
    CGPoint now = contentOffset(), target = clampedOffset(now);
    if (m_pagingEnabled) {
        const CGPoint max = maximumContentOffset();
        // With no speed and the current offset as its own start, this is simply the nearest page:
        // at 650 with 400-point pages, 1.625 rounds to page 2, at 800.
        if (canScrollHorizontally()) target.x = pageTarget(now.x, 0, m_bounds.size.width, max.x, now.x);
        if (canScrollVertically()) target.y = pageTarget(now.y, 0, m_bounds.size.height, max.y, now.y);
    }
    if (target != now) glide(target, kPageDuration, false, CGPointZero);
}

// Starts a glide from the current offset and runs its first frame at once. Raising the generation
// makes any frame still queued from an earlier glide return without effect; an earlier glide
// replaced this way is not announced as ended.
void UIScrollView::glide(CGPoint to, double duration, bool decelerates, CGPoint velocity) {
    m_glide.active = true;
    m_glide.velocity = velocity;
    m_glide.from = contentOffset();
    m_glide.to = to;
    m_glide.start = runloop::now();
    m_glide.duration = duration;
    m_glide.decelerates = decelerates;
    glideFrame(++m_glide.generation);
}

void UIScrollView::stopGlide() {
    if (!m_glide.active) return;
    // Cleared before the delegate is told, so a call back into the view finds no glide to stop and
    // the end isn't announced twice.
    m_glide.active = false;
    m_glide.generation++;
    tellDelegate("scrollViewDidEndDecelerating:"_sel);
}

void UIScrollView::glideFrame(uint64_t generation) {
    if (!m_glide.active || generation != m_glide.generation) return;
    id self = this->self();
    // This is a reference to the live state, not a copy. Everything needed from it is read before
    // the offset message below, whose receivers may stop this glide or start another.
    const Glide& g = m_glide;
    double t = runloop::now() - g.start;
    // The last frame uses the target itself, because the exponential curve only approaches it and
    // a late frame could miss it.
    CGPoint p = g.to;
    bool done = t >= g.duration;
    if (!done) {
        if (g.decelerates) {
            p = {decelerated(g.from.x, g.to.x, g.velocity.x, t), decelerated(g.from.y, g.to.y, g.velocity.y, t)};
        } else {
            double f = animationCurveValue(AnimationCurve::EaseOut, t / g.duration);
            p = {g.from.x + (g.to.x - g.from.x) * f, g.from.y + (g.to.y - g.from.y) * f};
        }
    }
    send(self, "setContentOffset:"_sel, p);
    if (done) {
        if (generation != m_glide.generation) return;  // the offset's observers stopped it
        m_glide.active = false;
        tellDelegate("scrollViewDidEndDecelerating:"_sel);
        return;
    }
    // The queued frame holds the view weakly, so a glide doesn't keep a released view alive. If
    // the view was stopped meanwhile, the generation check drops the frame.
    std::weak_ptr<objc::Object> weak = self;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kFrame * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), [weak, generation] {
                       if (auto view = objc::cast<UIScrollView>(weak.lock())) view->glideFrame(generation);
                   });
}

// ---------------------------------------------------------------------------------------------

Class UIScrollViewPanGestureRecognizerClass() {
    static Class c = [] {
        using P = UIScrollViewPanGestureRecognizer;
        Class k = objc::objc_defineClass<P>("UIScrollViewPanGestureRecognizer", UIPanGestureRecognizerClass());
        // A finger that comes down on a gliding view stops it there, and only that: the touch is
        // the scroll view's, so nothing in its content is pressed or recognised.
        objc::class_defineMethod(k, "touchesBegan:withEvent:"_sel,
                                 objc::imp([](P* self, SEL cmd, objc::Object* touches, objc::Object* event) {
                                     if (UIScrollView* view = scrollViewOf(self); view && view->isDecelerating()) {
                                         // The glide is stopped before the superclass sees the
                                         // touch, so the recogniser starts from a view at rest.
                                         view->stopGlide();
                                         keepFromContent(*self, *view);
                                     }
                                     objc::sendSuper(self, UIScrollViewPanGestureRecognizerClass(), cmd, touches,
                                                     event);
                                 }));
        // A touch that stopped a glide and never dragged leaves the view where a glide ends: on
        // a page, inside its edges.
        objc::class_defineMethod(k, "reset"_sel, objc::imp([](P* self, SEL cmd) {
                                     objc::sendSuper(self, UIScrollViewPanGestureRecognizerClass(), cmd);
                                     // After an ordinary drag the glide it started is still
                                     // active, and settle() leaves that one alone.
                                     if (UIScrollView* view = scrollViewOf(self)) view->settle();
                                 }));
        objc::class_defineMethod(
            k, "touchesMoved:withEvent:"_sel,
            objc::imp([](P* self, SEL cmd, objc::Object* touches, objc::Object* event) {
                UIScrollView* view = scrollViewOf(self);
                // The direction test applies only while the gesture is undecided. Once the pan has
                // begun or its recognition is pending, moves go straight to the superclass.
                if (view && self->m_state == S::Possible && !self->m_pendingRecognition) {
                    CGPoint d = movementIn(self, view);
                    const bool horizontal = view->canScrollHorizontally(), vertical = view->canScrollVertically();
                    // Movement is split into the axes that scroll and those that don't. In a view
                    // that scrolls only vertically, a move of (12, 5) has across 12 and along 5,
                    // so the pan fails; (4, 11) goes on to the superclass; (8, 8) is still
                    // undecided. If neither axis scrolls, along stays 0 and the pan can only fail
                    // here.
                    double along = std::hypot(horizontal ? d.x : 0, vertical ? d.y : 0);
                    double across = std::hypot(horizontal ? 0 : d.x, vertical ? 0 : d.y);
                    if (across > kHysteresis && across >= along) {
                        self->setState(S::Failed);
                        return;
                    }
                    if (along <= kHysteresis) {
                        self->noteMove();  // still undecided: only the speed is kept
                        return;
                    }
                }
                objc::sendSuper(self, UIScrollViewPanGestureRecognizerClass(), cmd, touches, event);
            }));
        return k;
    }();
    return c;
}

Class UIScrollViewClass() {
    static Class c = [] {
        using objc::class_defineMethod;
        using objc::imp;
        Class k = objc::objc_defineClass<UIScrollView>("UIScrollView", UIViewClass());
        class_defineMethod(k, "initWithFrame:"_sel, imp([](UIScrollView* self, SEL cmd, CGRect frame) -> id {
                               id r = objc::sendSuper<id>(self, UIScrollViewClass(), cmd, frame);
                               auto view = objc::cast<UIScrollView>(r);
                               // A second initialisation keeps the existing recogniser, so the
                               // view never gets two pans from here.
                               if (!view || view->m_panGestureRecognizer) return r;
                               id pan = send<id>(objc::alloc(UIScrollViewPanGestureRecognizerClass()),
                                                 "initWithTarget:action:"_sel, r, "handlePan:"_sel);
                               view->m_panGestureRecognizer = pan;
                               view->addGestureRecognizer(pan);
                               return r;
                           }));
        class_defineMethod(k, "handlePan:"_sel, imp([](UIScrollView* self, SEL, objc::Object* pan) {
                               if (auto* p = dynamic_cast<UIPanGestureRecognizer*>(pan)) self->handlePan(p);
                           }));
        class_defineMethod(k, "panGestureRecognizer"_sel,
                           imp([](UIScrollView* self, SEL) -> id { return self->m_panGestureRecognizer; }));
        class_defineMethod(k, "contentOffset"_sel, imp([](UIScrollView* self, SEL) { return self->contentOffset(); }));
        class_defineMethod(k, "setContentOffset:"_sel,
                           imp([](UIScrollView* self, SEL, CGPoint p) { self->setContentOffset(p); }));
        // The offset is taken at once; the end of the scroll is announced as an animated one is.
        class_defineMethod(k, "setContentOffset:animated:"_sel,
                           imp([](UIScrollView* self, SEL, CGPoint p, bool animated) {
                               // Compared before the glide stops and the offset changes;
                               // afterwards the two would normally be equal and no end would be
                               // announced.
                               bool moved = p != self->contentOffset();
                               // Without this, the next frame of a running glide would overwrite
                               // the new offset.
                               self->stopGlide();
                               send(self, "setContentOffset:"_sel, p);
                               id delegate = self->m_delegate.lock();
                               if (animated && moved && delegate &&
                                   objc::respondsToSelector(delegate, "scrollViewDidEndScrollingAnimation:"_sel))
                                   send(delegate, "scrollViewDidEndScrollingAnimation:"_sel, self);
                           }));
        class_defineMethod(k, "contentSize"_sel, imp([](UIScrollView* self, SEL) { return self->contentSize(); }));
        class_defineMethod(k, "setContentSize:"_sel,
                           imp([](UIScrollView* self, SEL, CGSize s) { self->setContentSize(s); }));
        // The property answers to both its plain name and its "is" getter, as isScrollEnabled does
        // below.
        for (SEL s : {"isPagingEnabled"_sel, "pagingEnabled"_sel})
            class_defineMethod(k, s, imp([](UIScrollView* self, SEL) { return self->isPagingEnabled(); }));
        class_defineMethod(k, "setPagingEnabled:"_sel,
                           imp([](UIScrollView* self, SEL, bool p) { self->setPagingEnabled(p); }));
        for (SEL s : {"isScrollEnabled"_sel, "scrollEnabled"_sel})
            class_defineMethod(k, s, imp([](UIScrollView* self, SEL) { return self->m_scrollEnabled; }));
        class_defineMethod(k, "setScrollEnabled:"_sel, imp([](UIScrollView* self, SEL, bool e) {
                               self->m_scrollEnabled = e;
                               // Disabling scrolling switches off the pan recogniser; offsets set
                               // from code still take effect.
                               send(self->m_panGestureRecognizer, "setEnabled:"_sel, e);
                           }));
        for (SEL s : {"bounces"_sel, "alwaysBounceHorizontal"_sel, "alwaysBounceVertical"_sel}) {
            // One body serves the three getters and tells them apart by the selector it was called
            // with.
            class_defineMethod(k, s, imp([](UIScrollView* self, SEL cmd) {
                                   if (cmd == "bounces"_sel) return self->m_bounces;
                                   return cmd == "alwaysBounceHorizontal"_sel ? self->m_alwaysBounceHorizontal
                                                                              : self->m_alwaysBounceVertical;
                               }));
        }
        class_defineMethod(k, "setBounces:"_sel, imp([](UIScrollView* self, SEL, bool b) { self->m_bounces = b; }));
        class_defineMethod(k, "setAlwaysBounceHorizontal:"_sel,
                           imp([](UIScrollView* self, SEL, bool b) { self->m_alwaysBounceHorizontal = b; }));
        class_defineMethod(k, "setAlwaysBounceVertical:"_sel,
                           imp([](UIScrollView* self, SEL, bool b) { self->m_alwaysBounceVertical = b; }));
        class_defineMethod(k, "isDragging"_sel, imp([](UIScrollView* self, SEL) { return self->isDragging(); }));
        class_defineMethod(k, "isDecelerating"_sel,
                           imp([](UIScrollView* self, SEL) { return self->isDecelerating(); }));
        class_defineMethod(k, "delegate"_sel,
                           imp([](UIScrollView* self, SEL) -> id { return self->m_delegate.lock(); }));
        class_defineMethod(k, "setDelegate:"_sel, imp([](UIScrollView* self, SEL, objc::Object* d) {
                               // The delegate is not owned: m_delegate is locked before each use,
                               // and nil clears it.
                               self->m_delegate = d ? d->self() : id();
                           }));
        return k;
    }();
    return c;
}
