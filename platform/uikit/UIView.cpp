// The view tree: geometry, tree changes with their window notifications, layout with
// autoresizing, coordinate conversion and hit testing; windows and the screen; colours, fonts
// and layers.
#include "platform/uikit/UIView.h"

#include <algorithm>

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIStatusBar.h"
#include "platform/uikit/UIViewAnimation.h"

using namespace objc::literals;
using objc::send;

// ---------------------------------------------------------------------------------------------
// Colours, fonts, layers

std::shared_ptr<UIColor> makeColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    // The instance comes from the runtime so that it carries its class. The static cast holds
    // because UIColorClass registers UIColor as the C++ type behind it.
    auto c = std::static_pointer_cast<UIColor>(objc::class_createInstance(UIColorClass()));
    c->m_red = r;
    c->m_green = g;
    c->m_blue = b;
    c->m_alpha = a;
    return c;
}

Class UIColorClass() {
    // The lambda runs on the first call and the result is kept, so repeated calls give the same
    // class and methods are added once. The other class functions below follow the same pattern.
    static Class c = [] {
        Class k = objc::objc_defineClass<UIColor>("UIColor", objc::NSObjectClass());
        objc::class_defineClassMethod(k, "colorWithRed:green:blue:alpha:"_sel,
                                      objc::imp([](objc::ClassObject*, SEL, double r, double g, double b,
                                                   double a) -> id { return makeColor(r, g, b, a); }));
        objc::class_defineClassMethod(
            k, "colorWithWhite:alpha:"_sel,
            objc::imp([](objc::ClassObject*, SEL, double w, double a) -> id { return makeColor(w, w, w, a); }));
        objc::class_defineClassMethod(k, "whiteColor"_sel,
                                      objc::imp([](objc::ClassObject*, SEL) -> id { return makeColor(1, 1, 1, 1); }));
        objc::class_defineClassMethod(k, "blackColor"_sel,
                                      objc::imp([](objc::ClassObject*, SEL) -> id { return makeColor(0, 0, 0, 1); }));
        objc::class_defineClassMethod(k, "clearColor"_sel,
                                      objc::imp([](objc::ClassObject*, SEL) -> id { return makeColor(0, 0, 0, 0); }));
        objc::class_defineClassMethod(k, "redColor"_sel,
                                      objc::imp([](objc::ClassObject*, SEL) -> id { return makeColor(1, 0, 0, 1); }));
        // Returns a new colour and leaves the receiver alone, since other views may share it.
        objc::class_defineMethod(k, "colorWithAlphaComponent:"_sel, objc::imp([](UIColor* self, SEL, double a) -> id {
                                     return makeColor(self->m_red, self->m_green, self->m_blue, a);
                                 }));
        // The components are compared exactly, with no tolerance. Null or an object of another
        // class is unequal.
        objc::class_defineMethod(k, "isEqual:"_sel, objc::imp([](UIColor* self, SEL, objc::Object* other) {
                                     auto* o = dynamic_cast<UIColor*>(other);
                                     return o && o->m_red == self->m_red && o->m_green == self->m_green &&
                                            o->m_blue == self->m_blue && o->m_alpha == self->m_alpha;
                                 }));
        return k;
    }();
    return c;
}

static id makeFont(double size, bool bold) {
    auto f = std::static_pointer_cast<UIFont>(objc::class_createInstance(UIFontClass()));
    // A font here is a size and a bold flag; the size is stored as given, unchecked.
    f->m_pointSize = size;
    f->m_bold = bold;
    return f;
}

Class UIFontClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UIFont>("UIFont", objc::NSObjectClass());
        objc::class_defineClassMethod(
            k, "systemFontOfSize:"_sel,
            objc::imp([](objc::ClassObject*, SEL, double size) -> id { return makeFont(size, false); }));
        objc::class_defineClassMethod(
            k, "boldSystemFontOfSize:"_sel,
            objc::imp([](objc::ClassObject*, SEL, double size) -> id { return makeFont(size, true); }));
        objc::class_defineMethod(k, "pointSize"_sel, objc::imp([](UIFont* self, SEL) { return self->m_pointSize; }));
        return k;
    }();
    return c;
}

Class CALayerClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<CALayer>("CALayer", objc::NSObjectClass());
        objc::class_defineMethod(k, "cornerRadius"_sel,
                                 objc::imp([](CALayer* self, SEL) { return self->m_cornerRadius; }));
        objc::class_defineMethod(k, "setCornerRadius:"_sel,
                                 objc::imp([](CALayer* self, SEL, double r) { self->m_cornerRadius = r; }));
        objc::class_defineMethod(k, "zPosition"_sel, objc::imp([](CALayer* self, SEL) { return self->m_zPosition; }));
        objc::class_defineMethod(k, "setZPosition:"_sel,
                                 objc::imp([](CALayer* self, SEL, double z) { self->m_zPosition = z; }));
        objc::class_defineMethod(k, "masksToBounds"_sel,
                                 objc::imp([](CALayer* self, SEL) { return self->m_masksToBounds; }));
        objc::class_defineMethod(k, "setMasksToBounds:"_sel,
                                 objc::imp([](CALayer* self, SEL, bool m) { self->m_masksToBounds = m; }));
        // m_view is a plain back pointer that UIView's destructor clears, so a layer that outlives
        // its view answers nil.
        objc::class_defineMethod(k, "delegate"_sel, objc::imp([](CALayer* self, SEL) -> id {
                                     return self->m_view ? self->m_view->self() : id();
                                 }));
        installLayerAnimationMethods(k);
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------
// Responder

Class UIResponderClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UIResponder>("UIResponder", objc::NSObjectClass());
        // Empty handlers let touch delivery send the four selectors to a responder without asking
        // first. They do not pass the touch on to nextResponder, so an unhandled touch stops here.
        for (SEL s : {"touchesBegan:withEvent:"_sel, "touchesMoved:withEvent:"_sel, "touchesEnded:withEvent:"_sel,
                      "touchesCancelled:withEvent:"_sel})
            objc::class_defineMethod(k, s, objc::imp([](UIResponder*, SEL, objc::Object*, objc::Object*) {}));
        // The chain ends here by default; views and windows replace this with their own next step.
        objc::class_defineMethod(k, "nextResponder"_sel, objc::imp([](UIResponder*, SEL) -> id { return id(); }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------
// Geometry helpers

namespace {

// The inverse of an affine transform; the identity when singular (nothing can be mapped back).
CGAffineTransform invert(CGAffineTransform t) {
    // For a scale of 2 with tx 10, the inverse has a = 0.5 and tx = -5: the point 3 maps to 16,
    // and 16 maps back to 8 - 5 = 3.
    double det = t.a * t.d - t.b * t.c;
    // Just an exact zero counts as singular; a very small determinant still divides and gives very
    // large factors.
    if (det == 0) return CGAffineTransformIdentity;
    CGAffineTransform r;
    r.a = t.d / det;
    r.b = -t.b / det;
    r.c = -t.c / det;
    r.d = t.a / det;
    // The translation is undone in the inverted axes, so it needs r.a to r.d computed first.
    r.tx = -(r.a * t.tx + r.c * t.ty);
    r.ty = -(r.b * t.tx + r.d * t.ty);
    return r;
}

// Needs at least one point, as pts[0] seeds all four limits.
CGRect boundingBox(const CGPoint* pts, size_t n) {
    double minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (size_t i = 1; i < n; i++) {
        minX = std::min(minX, pts[i].x);
        maxX = std::max(maxX, pts[i].x);
        minY = std::min(minY, pts[i].y);
        maxY = std::max(maxY, pts[i].y);
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

CGPoint boundsCentre(CGRect b) { return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}; }

}  // namespace

// Tree and coordinate helpers with access to the views' state.
struct ViewTree {
    // A point in v's coordinates, in its superview's (the transform acts about the centre).
    static CGPoint toSuper(const UIView* v, CGPoint p) {
        // Taking the offset from the bounds centre is what makes scrolling work. With bounds 320
        // by 480 from (0, 100) and m_center (160, 240), the bounds centre is (160, 340), so the
        // point (0, 100) lands at (0, 0) in the superview.
        CGPoint c = boundsCentre(v->m_bounds);
        CGPoint d = CGPointApplyAffineTransform({p.x - c.x, p.y - c.y}, v->m_transform);
        return {v->m_center.x + d.x, v->m_center.y + d.y};
    }
    static CGPoint fromSuper(const UIView* v, CGPoint p) {
        // The steps of toSuper in reverse. Under a singular transform invert gives the identity,
        // so the result is then just the offset from m_center and no true inverse.
        CGPoint d = CGPointApplyAffineTransform({p.x - v->m_center.x, p.y - v->m_center.y}, invert(v->m_transform));
        CGPoint c = boundsCentre(v->m_bounds);
        return {c.x + d.x, c.y + d.y};
    }
    // Into the space the root of the tree is placed in (the screen for a window).
    static CGPoint toTop(const UIView* v, CGPoint p) {
        // The root's own center and transform are applied too, so a window's placement on the
        // screen is counted.
        for (; v; v = v->m_superview) p = toSuper(v, p);
        return p;
    }
    static CGPoint fromTop(const UIView* v, CGPoint p) {
        // Parents are reachable only upwards, but the conversion has to run from the root down.
        // The chain is therefore gathered first and then walked backwards.
        std::vector<const UIView*> chain;
        for (; v; v = v->m_superview) chain.push_back(v);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = fromSuper(*it, p);
        return p;
    }
    static const UIView* root(const UIView* v) {
        while (v->m_superview) v = v->m_superview;
        return v;
    }
    // Null means the window, or the root of a tree that is in none.
    static const UIView* target(const UIView* self, const UIView* other) {
        if (other) return other;
        // The view's own window comes before the tree root, and root can return the view itself
        // when it has no superview.
        if (UIWindow* w = self->window()) return w;
        return root(self);
    }

    static void collect(UIView* v, std::vector<UIViewRef>& out) {
        // Gathers strong references, parent first, so that the views stay alive while callbacks
        // take the tree apart.
        out.push_back(v->selfAs<UIView>());
        for (const UIViewRef& s : v->m_subviews) collect(s.get(), out);
    }
    static void willMoveToWindow(UIView* v, UIWindow* w) {
        // The list is fixed before the first message, so a view added by a callback is not told by
        // this call.
        std::vector<UIViewRef> views;
        collect(v, views);
        for (const UIViewRef& x : views) send(x, "willMoveToWindow:"_sel, static_cast<objc::Object*>(w));
    }
    // Parent before children; a view is told once per window it enters, so that views added or
    // moved by a callback (which were told by their own move) are not told twice.
    static void didMoveToWindow(UIView* v) {
        std::vector<UIViewRef> views;
        collect(v, views);
        for (const UIViewRef& x : views) {
            // The window is read afresh for each view, because an earlier callback may have moved
            // it again.
            UIWindow* now = x->window();
            if (x->m_notifiedWindow.lock().get() == now) continue;
            // Recorded before the message, so a nested move made inside didMoveToWindow compares
            // against the right window. The reference is weak and does not keep the window alive.
            x->m_notifiedWindow = now ? now->self() : id();
            send(x, "didMoveToWindow"_sel);
        }
    }
    // Unlinks v from its superview without notifying. The caller must hold a reference to v,
    // because erasing the entry may drop the last other one and v is still written to afterwards.
    static void detach(UIView* v) {
        UIView* s = v->m_superview;
        if (!s) return;
        auto it =
            std::find_if(s->m_subviews.begin(), s->m_subviews.end(), [v](const UIViewRef& r) { return r.get() == v; });
        if (it != s->m_subviews.end()) s->m_subviews.erase(it);
        v->m_superview = nullptr;
        s->m_needsLayout = true;
    }

    static void layout(UIView* v) {
        if (v->m_needsLayout) {
            // Cleared before the callbacks, so a setNeedsLayout made during layout survives and is
            // served by the next pass.
            v->m_needsLayout = false;
            // The controller is fetched once and held for the whole step, so the same object gets
            // both calls even if layout changes the delegate.
            id controller = v->viewDelegate();
            if (controller && objc::respondsToSelector(controller, "viewWillLayoutSubviews"_sel))
                send(controller, "viewWillLayoutSubviews"_sel);
            send(v, "layoutSubviews"_sel);
            if (controller && objc::respondsToSelector(controller, "viewDidLayoutSubviews"_sel))
                send(controller, "viewDidLayoutSubviews"_sel);
        }
        // Children come after their parent, since layoutSubviews may have resized them. They are
        // visited even when the parent itself needed nothing. The copy and the superview test cope
        // with views that a callback removes on the way.
        std::vector<UIViewRef> subs = v->m_subviews;
        for (const UIViewRef& s : subs)
            if (s->m_superview == v) layout(s.get());
    }

    // Springs and struts: the change of the superview's size goes to the flexible parts of each
    // axis, in proportion to their sizes (evenly when they are all zero).
    static void distribute(double delta, double parts[3], const bool flexible[3]) {
        // Growth of 100 over parts 10, 80, 10, all flexible, gives 20, 160 and 20. With just the
        // middle one flexible it gives 10, 180, 10. The sum is taken before a part changes, so the
        // shares use the old sizes.
        double sum = 0;
        int count = 0;
        for (int i = 0; i < 3; i++)
            if (flexible[i]) {
                sum += parts[i];
                count++;
            }
        // With nothing flexible the parts stay as they are, and the change ends up in the space
        // after the view.
        if (!count) return;
        for (int i = 0; i < 3; i++)
            if (flexible[i]) parts[i] += sum > 0 ? delta * parts[i] / sum : delta / count;
    }
    // Runs after m_bounds has its new size, with the old bounds passed in, since the margins have
    // to be measured against the old size.
    static void autoresize(UIView* v, CGRect oldBounds) {
        if (!v->m_autoresizesSubviews) return;
        CGRect nb = v->m_bounds;
        double dw = nb.size.width - oldBounds.size.width, dh = nb.size.height - oldBounds.size.height;
        std::vector<UIViewRef> subs = v->m_subviews;
        for (const UIViewRef& s : subs) {
            uint64_t m = s->m_autoresizingMask;
            // A mask of zero keeps the subview's frame as it is.
            if (!m) continue;
            CGRect f = s->frame();
            // The parts are the margin before the view, its size and the margin after it, and they
            // add up to the old length of the superview.
            double h[3] = {f.origin.x - oldBounds.origin.x, f.size.width, 0};
            h[2] = oldBounds.size.width - h[0] - h[1];
            double vv[3] = {f.origin.y - oldBounds.origin.y, f.size.height, 0};
            vv[2] = oldBounds.size.height - vv[0] - vv[1];
            // The bits are, in order, left margin, width, right margin, then top margin, height,
            // bottom margin. A view at x 200, width 100, in a superview growing from 320 to 480
            // has parts 200, 100, 20; with mask 1 it moves to x 360, and with mask 2 it widens to
            // 260.
            const bool fh[3] = {(m & 1) != 0, (m & 2) != 0, (m & 4) != 0};
            const bool fv[3] = {(m & 8) != 0, (m & 16) != 0, (m & 32) != 0};
            distribute(dw, h, fh);
            distribute(dh, vv, fv);
            // The last margin is not passed on, as it follows from the other two parts. Sizes are
            // held at zero when the superview shrinks too far. setFrame resizes the subview's
            // bounds, which carries the change down to its own subviews.
            s->setFrame(CGRectMake(nb.origin.x + h[0], nb.origin.y + vv[0], std::max(0.0, h[1]), std::max(0.0, vv[1])));
        }
    }
};

// ---------------------------------------------------------------------------------------------
// UIView

UIView::UIView() {
    // A view gets its layer at construction, so m_layer can be used without a null check by
    // subclass constructors as well.
    m_layer = std::static_pointer_cast<CALayer>(objc::class_createInstance(CALayerClass()));
    m_layer->m_view = this;
}

UIView::~UIView() {
    // The layer and the subviews may be held elsewhere and live on, so their plain pointers back
    // to this view are cleared.
    m_layer->m_view = nullptr;
    for (const UIViewRef& s : m_subviews)
        if (s->m_superview == this) s->m_superview = nullptr;
}

// The frame is not stored but derived from bounds size, transform and center. A view 100 by 50
// centred on (100, 100) and turned by a quarter has corners from (75, 50) to (125, 150), so its
// frame is 50 wide and 100 high. The bounds origin plays no part, so scrolling leaves the frame
// alone.
CGRect UIView::frame() const {
    double w = m_bounds.size.width / 2, h = m_bounds.size.height / 2;
    CGPoint pts[4] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    for (CGPoint& p : pts) {
        p = CGPointApplyAffineTransform(p, m_transform);
        p.x += m_center.x;
        p.y += m_center.y;
    }
    return boundingBox(pts, 4);
}

void UIView::setFrame(CGRect f) {
    CGSize size = f.size;
    // Under a pure scale the untransformed size is the frame's divided by the scale.
    if (m_transform.b == 0 && m_transform.c == 0 && m_transform.a != 0 && m_transform.d != 0) {
        // At a scale of 2, a frame 200 wide stores a bounds width of 100, and frame() gives 200
        // again. The absolute value keeps the size positive for a mirrored view. Under rotation or
        // skew the size is stored unchanged, so frame() can then differ from what was set.
        size.width /= std::fabs(m_transform.a);
        size.height /= std::fabs(m_transform.d);
    }
    setCenter({CGRectGetMidX(f), CGRectGetMidY(f)});
    // The bounds origin is kept, so setting the frame of a scrolled view does not lose its offset.
    setBounds({m_bounds.origin, size});
}

void UIView::setBounds(CGRect b) {
    CGRect old = m_bounds;
    // Changes are recorded while m_bounds still holds the old value. Only width and height are
    // recorded here, not the origin.
    if (b.size.width != old.size.width) recordChange(AnimatedProperty::Width, old.size.width, b.size.width);
    if (b.size.height != old.size.height) recordChange(AnimatedProperty::Height, old.size.height, b.size.height);
    m_bounds = b;
    // A change of origin alone, as in scrolling, neither asks for layout nor resizes the subviews.
    if (b.size != old.size) {
        m_needsLayout = true;
        ViewTree::autoresize(this, old);
    }
}

// The axes are recorded separately, so a move along x leaves nothing recorded for y.
void UIView::setCenter(CGPoint c) {
    if (c.x != m_center.x) recordChange(AnimatedProperty::CenterX, m_center.x, c.x);
    if (c.y != m_center.y) recordChange(AnimatedProperty::CenterY, m_center.y, c.y);
    m_center = c;
}

void UIView::setTransform(CGAffineTransform t) {
    // A reference to the stored transform, not a copy, so the assignment has to stay last or the
    // comparisons below would see the new value.
    const CGAffineTransform& o = m_transform;
    if (t.a != o.a) recordChange(AnimatedProperty::TransformA, o.a, t.a);
    if (t.b != o.b) recordChange(AnimatedProperty::TransformB, o.b, t.b);
    if (t.c != o.c) recordChange(AnimatedProperty::TransformC, o.c, t.c);
    if (t.d != o.d) recordChange(AnimatedProperty::TransformD, o.d, t.d);
    if (t.tx != o.tx) recordChange(AnimatedProperty::TransformTx, o.tx, t.tx);
    if (t.ty != o.ty) recordChange(AnimatedProperty::TransformTy, o.ty, t.ty);
    m_transform = t;
}

// The value is stored as given, with no limit to the range 0 to 1.
void UIView::setAlpha(CGFloat a) {
    if (a != m_alpha) recordChange(AnimatedProperty::Alpha, m_alpha, a);
    m_alpha = a;
}

// The mask is held apart from m_subviews, so it takes no part in layout or hit testing and gets no
// tree messages.
void UIView::setMaskView(UIViewRef v) { m_maskView = std::move(v); }

// Searched for on each call, the view itself included, so there is no stored window to keep
// current when a tree moves. m_isWindow vouches for the static cast.
UIWindow* UIView::window() const {
    for (const UIView* v = this; v; v = v->m_superview)
        if (v->m_isWindow) return static_cast<UIWindow*>(const_cast<UIView*>(v));
    return nullptr;
}

// A view counts as its own descendant, which insertSubview relies on to refuse adding a view to
// itself.
bool UIView::isDescendantOfView(const UIView* ancestor) const {
    if (!ancestor) return false;
    for (const UIView* v = this; v; v = v->m_superview)
        if (v == ancestor) return true;
    return false;
}

// The index is one past the end. For a view already here the count drops by one when it is taken
// out, and insertSubview limits the index to match.
void UIView::addSubview(const UIViewRef& v) { insertSubview(v, m_subviews.size()); }

void UIView::insertSubview(const UIViewRef& v, size_t index) {
    // A view cannot hold itself or one of its ancestors.
    if (!v || isDescendantOfView(v.get())) return;
    if (v->m_superview == this) {
        // A move among the siblings: no tree notifications.
        ViewTree::detach(v.get());
        // detach has just cleared the superview, so it is set back.
        v->m_superview = this;
        // The index counts the siblings without v: moving A to 2 in A, B, C gives B, C, A.
        m_subviews.insert(m_subviews.begin() + static_cast<ptrdiff_t>(std::min(index, m_subviews.size())), v);
        return;
    }
    // Keeps the view alive while the old superview lets go of it and callbacks run.
    UIViewRef keep = v;
    // Both windows are read before anything moves, because afterwards the old one can no longer be
    // found from v.
    UIWindow* oldWindow = v->window();
    UIWindow* newWindow = window();
    // The will messages go out while v is still in its old place, and the did messages once it is
    // in the new one. Window messages are skipped when the window stays the same.
    send(v, "willMoveToSuperview:"_sel, static_cast<objc::Object*>(this));
    if (oldWindow != newWindow) ViewTree::willMoveToWindow(v.get(), newWindow);
    ViewTree::detach(v.get());
    // The limit is applied at this point because the callbacks above may have changed the number
    // of subviews.
    m_subviews.insert(m_subviews.begin() + static_cast<ptrdiff_t>(std::min(index, m_subviews.size())), v);
    v->m_superview = this;
    m_needsLayout = true;
    send(v, "didMoveToSuperview"_sel);
    if (oldWindow != newWindow) ViewTree::didMoveToWindow(v.get());
}

void UIView::removeFromSuperview() {
    if (!m_superview) return;
    // The superview may hold the last reference, and without this one the view would be destroyed
    // in the middle of its own method.
    UIViewRef keep = selfAs<UIView>();
    UIWindow* oldWindow = window();
    send(this, "willMoveToSuperview:"_sel, static_cast<objc::Object*>(nullptr));
    if (oldWindow) ViewTree::willMoveToWindow(this, nullptr);
    ViewTree::detach(this);
    send(this, "didMoveToSuperview"_sel);
    // The view has no superview now, so a subtree that was in a window is told it has none.
    if (oldWindow) ViewTree::didMoveToWindow(this);
}

void UIView::bringSubviewToFront(const UIView* v) {
    if (!v || v->m_superview != this) return;
    // Goes through the sibling path of insertSubview, so the order changes without tree messages.
    insertSubview(const_cast<UIView*>(v)->selfAs<UIView>(), m_subviews.size());
}

void UIView::sendSubviewToBack(const UIView* v) {
    if (!v || v->m_superview != this) return;
    // Index 0 is drawn behind and hit tested last.
    insertSubview(const_cast<UIView*>(v)->selfAs<UIView>(), 0);
}

// Starts at this view and goes down; ancestors that need layout are left for their own pass.
void UIView::layoutIfNeeded() { ViewTree::layout(this); }

CGPoint UIView::convertPointToView(CGPoint p, const UIView* to) const {
    // The point goes up to the space above this view's root and down again into the target. For
    // two trees the two top spaces are treated as one, which suits windows on the same screen.
    return ViewTree::fromTop(ViewTree::target(this, to), ViewTree::toTop(this, p));
}

CGPoint UIView::convertPointFromView(CGPoint p, const UIView* from) const {
    // The same route the other way: up from the source, then down into this view.
    return ViewTree::fromTop(this, ViewTree::toTop(ViewTree::target(this, from), p));
}

CGRect UIView::convertRectToView(CGRect r, const UIView* to) const {
    CGPoint pts[4] = {{CGRectGetMinX(r), CGRectGetMinY(r)},
                      {CGRectGetMaxX(r), CGRectGetMinY(r)},
                      {CGRectGetMaxX(r), CGRectGetMaxY(r)},
                      {CGRectGetMinX(r), CGRectGetMaxY(r)}};
    // All four corners are converted, since opposite corners are not enough under rotation. A 10
    // by 10 square turned by 45 degrees gives a box about 14.1 on a side.
    for (CGPoint& p : pts) p = convertPointToView(p, to);
    return boundingBox(pts, 4);
}

CGRect UIView::convertRectFromView(CGRect r, const UIView* from) const {
    CGPoint pts[4] = {{CGRectGetMinX(r), CGRectGetMinY(r)},
                      {CGRectGetMaxX(r), CGRectGetMinY(r)},
                      {CGRectGetMaxX(r), CGRectGetMaxY(r)},
                      {CGRectGetMinX(r), CGRectGetMaxY(r)}};
    for (CGPoint& p : pts) p = convertPointFromView(p, from);
    return boundingBox(pts, 4);
}

void UIView::addGestureRecognizer(const id& g) {
    if (!g) return;
    // An object that is no UIGestureRecognizer has no view to update and is just kept from being
    // listed twice.
    if (auto* r = dynamic_cast<UIGestureRecognizer*>(g.get())) {
        // A recogniser acts for one view: it leaves the view it was on.
        id previous = r->m_view.lock();
        if (previous.get() == this) return;
        if (auto* pv = dynamic_cast<UIView*>(previous.get())) pv->removeGestureRecognizer(g);
        // Set after the removal, which would otherwise clear it.
        r->m_view = self();
    } else if (std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), g) != m_gestureRecognizers.end()) {
        return;
    }
    m_gestureRecognizers.push_back(g);
}

void UIView::removeGestureRecognizer(const id& g) {
    auto it = std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), g);
    if (it == m_gestureRecognizers.end()) return;
    // Keeps the recogniser alive in case the list held the last reference to it.
    id keep = g;
    m_gestureRecognizers.erase(it);
    // The back reference is cleared just when it still names this view.
    if (auto* r = dynamic_cast<UIGestureRecognizer*>(g.get()))
        if (r->m_view.lock().get() == this) r->m_view.reset();
}

static id viewArray(const std::vector<UIViewRef>& views) {
    // The views are copied into a new list, so the array handed out does not follow later changes
    // to the tree.
    std::vector<id> items(views.begin(), views.end());
    return ns::array(std::move(items));
}

static id hitTestDefault(UIView* self, CGPoint p, objc::Object* event) {
    // A view refused here takes its whole subtree with it. Alpha 0.009 is refused, while 0.01
    // still takes touches.
    if (self->isHidden() || !self->isUserInteractionEnabled() || self->alpha() < 0.01) return id();
    // A point outside the view is refused before the subviews are asked, so a subview lying beyond
    // its parent's bounds is not hit there, unless the parent overrides pointInside:withEvent:.
    if (!send<bool>(self, "pointInside:withEvent:"_sel, p, event)) return id();
    std::vector<UIViewRef> subs = self->subviews();
    // Later subviews lie in front, so the search runs backwards and the first hit wins.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        const UIViewRef& s = *it;
        // An overridden hit test may have moved this view elsewhere; it is then no longer a
        // candidate.
        if (s->superview() != self) continue;
        // Asked through the runtime, so a subclass's own hitTest:withEvent: is used at each level.
        id hit = send<id>(s, "hitTest:withEvent:"_sel, s->convertPointFromView(p, self), event);
        if (hit) return hit;
    }
    // No subview took the point, so the view itself is the hit.
    return self->self();
}

static void defineViewMethods(Class k) {
    using objc::class_defineMethod;
    using objc::imp;
    using objc::Object;
    class_defineMethod(k, "initWithFrame:"_sel, imp([](UIView* self, SEL, CGRect f) -> id {
                           self->setFrame(f);
                           return self->self();
                       }));
    // Goes through initWithFrame: by message, so a subclass that overrides just that one is set up
    // by init too.
    class_defineMethod(k, "init"_sel,
                       imp([](UIView* self, SEL) -> id { return send<id>(self, "initWithFrame:"_sel, CGRectZero); }));

    class_defineMethod(k, "frame"_sel, imp([](UIView* self, SEL) { return self->frame(); }));
    class_defineMethod(k, "setFrame:"_sel, imp([](UIView* self, SEL, CGRect f) { self->setFrame(f); }));
    class_defineMethod(k, "bounds"_sel, imp([](UIView* self, SEL) { return self->bounds(); }));
    class_defineMethod(k, "setBounds:"_sel, imp([](UIView* self, SEL, CGRect b) { self->setBounds(b); }));
    class_defineMethod(k, "center"_sel, imp([](UIView* self, SEL) { return self->center(); }));
    class_defineMethod(k, "setCenter:"_sel, imp([](UIView* self, SEL, CGPoint c) { self->setCenter(c); }));
    class_defineMethod(k, "transform"_sel, imp([](UIView* self, SEL) { return self->transform(); }));
    class_defineMethod(k, "setTransform:"_sel,
                       imp([](UIView* self, SEL, CGAffineTransform t) { self->setTransform(t); }));
    class_defineMethod(k, "alpha"_sel, imp([](UIView* self, SEL) { return self->alpha(); }));
    class_defineMethod(k, "setAlpha:"_sel, imp([](UIView* self, SEL, double a) { self->setAlpha(a); }));
    class_defineMethod(k, "isHidden"_sel, imp([](UIView* self, SEL) { return self->isHidden(); }));
    class_defineMethod(k, "setHidden:"_sel, imp([](UIView* self, SEL, bool h) { self->setHidden(h); }));
    class_defineMethod(k, "isUserInteractionEnabled"_sel,
                       imp([](UIView* self, SEL) { return self->isUserInteractionEnabled(); }));
    class_defineMethod(k, "setUserInteractionEnabled:"_sel,
                       imp([](UIView* self, SEL, bool e) { self->setUserInteractionEnabled(e); }));
    class_defineMethod(k, "clipsToBounds"_sel, imp([](UIView* self, SEL) { return self->clipsToBounds(); }));
    class_defineMethod(k, "setClipsToBounds:"_sel, imp([](UIView* self, SEL, bool c) { self->setClipsToBounds(c); }));
    class_defineMethod(k, "backgroundColor"_sel, imp([](UIView* self, SEL) -> id { return self->backgroundColor(); }));
    class_defineMethod(k, "setBackgroundColor:"_sel, imp([](UIView* self, SEL, std::shared_ptr<UIColor> c) {
                           self->setBackgroundColor(std::move(c));
                       }));
    class_defineMethod(k, "maskView"_sel, imp([](UIView* self, SEL) -> id { return self->maskView(); }));
    class_defineMethod(k, "setMaskView:"_sel,
                       imp([](UIView* self, SEL, UIViewRef v) { self->setMaskView(std::move(v)); }));
    class_defineMethod(k, "layer"_sel, imp([](UIView* self, SEL) -> id { return self->layer(); }));
    class_defineMethod(k, "tag"_sel, imp([](UIView* self, SEL) { return self->tag(); }));
    class_defineMethod(k, "setTag:"_sel, imp([](UIView* self, SEL, int64_t t) { self->setTag(t); }));
    class_defineMethod(k, "autoresizingMask"_sel, imp([](UIView* self, SEL) { return self->autoresizingMask(); }));
    class_defineMethod(k, "setAutoresizingMask:"_sel,
                       imp([](UIView* self, SEL, uint64_t m) { self->setAutoresizingMask(m); }));
    class_defineMethod(k, "autoresizesSubviews"_sel,
                       imp([](UIView* self, SEL) { return self->autoresizesSubviews(); }));
    class_defineMethod(k, "setAutoresizesSubviews:"_sel,
                       imp([](UIView* self, SEL, bool a) { self->setAutoresizesSubviews(a); }));

    // Tree
    class_defineMethod(k, "superview"_sel, imp([](UIView* self, SEL) { return self->superview(); }));
    class_defineMethod(k, "subviews"_sel, imp([](UIView* self, SEL) -> id { return viewArray(self->subviews()); }));
    class_defineMethod(k, "window"_sel, imp([](UIView* self, SEL) -> UIView* { return self->window(); }));
    class_defineMethod(k, "addSubview:"_sel, imp([](UIView* self, SEL, UIViewRef v) { self->addSubview(v); }));
    class_defineMethod(k, "insertSubview:atIndex:"_sel, imp([](UIView* self, SEL, UIViewRef v, int64_t i) {
                           // A negative index goes to the back. Cast without the limit it would
                           // become a huge number and put the view in front instead.
                           self->insertSubview(v, static_cast<size_t>(std::max<int64_t>(0, i)));
                       }));
    class_defineMethod(k, "insertSubview:aboveSubview:"_sel, imp([](UIView* self, SEL, UIViewRef v, UIView* sibling) {
                           const auto& subs = self->subviews();
                           auto it = std::find_if(subs.begin(), subs.end(),
                                                  [&](const UIViewRef& s) { return s.get() == sibling; });
                           // With an unknown sibling the view goes in front of all the others.
                           if (it == subs.end()) return self->addSubview(v);
                           size_t index = static_cast<size_t>(it - subs.begin()) + 1;
                           if (v && v->superview() == self && index > 0) {
                               // insertSubview takes the view out before it counts, so a place
                               // behind the sibling shifts the target down by one. Moving A above
                               // C in A, B, C starts at index 3, drops to 2, and gives B, C, A.
                               auto own = std::find(subs.begin(), subs.end(), v);
                               if (own < it) index--;
                           }
                           self->insertSubview(v, index);
                       }));
    class_defineMethod(k, "insertSubview:belowSubview:"_sel, imp([](UIView* self, SEL, UIViewRef v, UIView* sibling) {
                           const auto& subs = self->subviews();
                           auto it = std::find_if(subs.begin(), subs.end(),
                                                  [&](const UIViewRef& s) { return s.get() == sibling; });
                           // With an unknown sibling the view goes to the back, the opposite of
                           // the above case.
                           if (it == subs.end()) return self->insertSubview(v, 0);
                           size_t index = static_cast<size_t>(it - subs.begin());
                           if (v && v->superview() == self) {
                               // The same correction: moving A below C in A, B, C starts at index
                               // 2, drops to 1, and gives B, A, C.
                               auto own = std::find(subs.begin(), subs.end(), v);
                               if (own < it) index--;
                           }
                           self->insertSubview(v, index);
                       }));
    class_defineMethod(k, "removeFromSuperview"_sel, imp([](UIView* self, SEL) { self->removeFromSuperview(); }));
    class_defineMethod(k, "bringSubviewToFront:"_sel,
                       imp([](UIView* self, SEL, UIView* v) { self->bringSubviewToFront(v); }));
    class_defineMethod(k, "sendSubviewToBack:"_sel,
                       imp([](UIView* self, SEL, UIView* v) { self->sendSubviewToBack(v); }));
    class_defineMethod(k, "isDescendantOfView:"_sel,
                       imp([](UIView* self, SEL, UIView* v) { return self->isDescendantOfView(v); }));
    class_defineMethod(k, "viewWithTag:"_sel, imp([](UIView* self, SEL, int64_t tag) -> id {
                           // Depth first, the receiver included.
                           std::vector<UIView*> stack{self};
                           while (!stack.empty()) {
                               UIView* v = stack.back();
                               stack.pop_back();
                               if (v->tag() == tag) return v->self();
                               const auto& subs = v->subviews();
                               // Pushed in reverse, so the first subview is popped first and the
                               // earliest match in tree order is returned.
                               for (auto it = subs.rbegin(); it != subs.rend(); ++it) stack.push_back(it->get());
                           }
                           return id();
                       }));
    // The four tree hooks are empty here, so the code that moves views can send them without
    // checking and a subclass can override the ones it wants.
    class_defineMethod(k, "willMoveToSuperview:"_sel, imp([](UIView*, SEL, Object*) {}));
    class_defineMethod(k, "didMoveToSuperview"_sel, imp([](UIView*, SEL) {}));
    class_defineMethod(k, "willMoveToWindow:"_sel, imp([](UIView*, SEL, Object*) {}));
    class_defineMethod(k, "didMoveToWindow"_sel, imp([](UIView*, SEL) {}));

    // Layout
    class_defineMethod(k, "layoutSubviews"_sel, imp([](UIView*, SEL) {}));
    class_defineMethod(k, "setNeedsLayout"_sel, imp([](UIView* self, SEL) { self->setNeedsLayout(); }));
    class_defineMethod(k, "layoutIfNeeded"_sel, imp([](UIView* self, SEL) { self->layoutIfNeeded(); }));
    class_defineMethod(k, "setNeedsDisplay"_sel, imp([](UIView*, SEL) {}));
    // The proposed size is ignored and the present one returned, so sizeToFit changes nothing on
    // an untransformed plain view.
    class_defineMethod(k, "sizeThatFits:"_sel, imp([](UIView* self, SEL, CGSize) { return self->bounds().size; }));
    class_defineMethod(k, "sizeToFit"_sel, imp([](UIView* self, SEL) {
                           // Asked by message, so a subclass's own measurement decides the size;
                           // the frame's origin stays put.
                           CGSize s = send<CGSize>(self, "sizeThatFits:"_sel, self->bounds().size);
                           CGRect f = self->frame();
                           self->setFrame({f.origin, s});
                       }));

    // Coordinates and hit testing
    class_defineMethod(k, "convertPoint:toView:"_sel,
                       imp([](UIView* self, SEL, CGPoint p, UIView* to) { return self->convertPointToView(p, to); }));
    class_defineMethod(k, "convertPoint:fromView:"_sel, imp([](UIView* self, SEL, CGPoint p, UIView* from) {
                           return self->convertPointFromView(p, from);
                       }));
    class_defineMethod(k, "convertRect:toView:"_sel,
                       imp([](UIView* self, SEL, CGRect r, UIView* to) { return self->convertRectToView(r, to); }));
    class_defineMethod(k, "convertRect:fromView:"_sel, imp([](UIView* self, SEL, CGRect r, UIView* from) {
                           return self->convertRectFromView(r, from);
                       }));
    class_defineMethod(k, "pointInside:withEvent:"_sel, imp([](UIView* self, SEL, CGPoint p, Object*) {
                           return CGRectContainsPoint(self->bounds(), p);
                       }));
    class_defineMethod(k, "hitTest:withEvent:"_sel,
                       imp([](UIView* self, SEL, CGPoint p, Object* event) { return hitTestDefault(self, p, event); }));

    // Gestures and the responder chain
    class_defineMethod(k, "gestureRecognizers"_sel,
                       imp([](UIView* self, SEL) -> id { return ns::array(self->gestureRecognizers()); }));
    class_defineMethod(k, "addGestureRecognizer:"_sel,
                       imp([](UIView* self, SEL, Object* g) { self->addGestureRecognizer(g ? g->self() : id()); }));
    class_defineMethod(k, "removeGestureRecognizer:"_sel,
                       imp([](UIView* self, SEL, Object* g) { self->removeGestureRecognizer(g ? g->self() : id()); }));
    // Starts at the view itself, so a view with its own controller answers with that one.
    class_defineMethod(k, "_viewControllerForAncestor"_sel, imp([](UIView* self, SEL) -> id {
                           for (UIView* v = self; v; v = v->superview())
                               if (id c = v->viewDelegate()) return c;
                           return id();
                       }));
    class_defineMethod(k, "nextResponder"_sel, imp([](UIView* self, SEL) -> id {
                           // The controller stands between its view and the superview in the
                           // chain, so it is asked first.
                           if (id c = self->viewDelegate()) return c;
                           return self->superview() ? self->superview()->self() : id();
                       }));
    // The array is built from the list at each read, so changing it does not change the view's
    // recognisers.
    objc::class_exposeIvar(k, "_gestureRecognizers", [](Object* o) -> id {
        auto* v = dynamic_cast<UIView*>(o);
        return v ? ns::array(v->gestureRecognizers()) : id();
    });
}

Class UIViewClass() {
    static Class c = [] {
        // UIResponderClass is called as an argument, which ensures the superclass exists before
        // this class is defined.
        Class k = objc::objc_defineClass<UIView>("UIView", UIResponderClass());
        defineViewMethods(k);
        installAnimationMethods(k);
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------
// Windows

namespace {

// Holds windows weakly, so being listed does not keep one alive. The two lists are separate: one
// gives the windows to draw and hit test, the other decides which is key.
struct WindowRegistry {
    std::vector<std::weak_ptr<UIWindow>> windows;  // every window made, while it lives
    // Oldest first, so the latest window to be made key is at the end.
    std::vector<std::weak_ptr<UIWindow>> keyHistory;
    uint64_t nextShowOrder = 1;

    void add(const std::shared_ptr<UIWindow>& w) {
        // Expired entries are dropped whenever a window is added, which keeps the list from
        // growing with dead ones.
        std::erase_if(windows, [](const auto& x) { return x.expired(); });
        for (const auto& x : windows)
            if (x.lock() == w) return;
        windows.push_back(w);
    }
    void shown(const std::shared_ptr<UIWindow>& w) {
        // Adding again is harmless, as add passes over a window that is already listed.
        add(w);
        w->m_showOrder = nextShowOrder++;
    }
    void makeKey(const std::shared_ptr<UIWindow>& w) {
        // The window's old entry goes before the new one is appended, so it appears once, at its
        // latest place.
        std::erase_if(keyHistory, [&](const auto& x) { return x.expired() || x.lock() == w; });
        keyHistory.push_back(w);
    }
};

WindowRegistry& registry() {
    static WindowRegistry r;
    return r;
}

void showWindow(UIWindow* w) {
    // Read before the flag changes, because a window already on screen must keep its place; one
    // that was hidden comes back in front of the others at its level.
    bool wasHidden = w->isHidden();
    // This is the C++ setter and not the setHidden: message, which would call back into this
    // function.
    w->setHidden(false);
    if (wasHidden) registry().shown(w->selfAs<UIWindow>());
}

}  // namespace

bool UIWindow::isKeyWindow() const { return keyWindow().get() == this; }

// Gives the shown windows from back to front: by level first, then by when they were shown. At
// equal levels, a window shown third lies in front of one shown second.
std::vector<UIWindowRef> visibleWindows() {
    std::vector<UIWindowRef> out;
    for (const auto& w : registry().windows)
        if (UIWindowRef s = w.lock(); s && !s->isHidden()) out.push_back(s);
    std::stable_sort(out.begin(), out.end(), [](const UIWindowRef& a, const UIWindowRef& b) {
        if (a->windowLevel() != b->windowLevel()) return a->windowLevel() < b->windowLevel();
        return a->m_showOrder < b->m_showOrder;
    });
    return out;
}

// The window made key last that is still shown.
UIWindowRef keyWindow() {
    auto& history = registry().keyHistory;
    // Hidden windows are passed over but stay in the history. If A and then B were made key and B
    // is hidden, A is key; when B is shown again it is key once more.
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        if (UIWindowRef w = it->lock(); w && !w->isHidden()) return w;
    return nullptr;
}

Class UIWindowClass() {
    static Class c = [] {
        using objc::class_defineMethod;
        using objc::imp;
        Class k = objc::objc_defineClass<UIWindow>("UIWindow", UIViewClass());
        class_defineMethod(k, "initWithFrame:"_sel, imp([](UIWindow* self, SEL, CGRect f) -> id {
                               id r = objc::sendSuper<id>(self, UIWindowClass(), "initWithFrame:"_sel, f);
                               // Registered after the super call, so visibleWindows can find it
                               // from here on without further steps.
                               registry().add(self->selfAs<UIWindow>());
                               return r;
                           }));
        // A window made with init fills the screen.
        class_defineMethod(k, "init"_sel, imp([](UIWindow* self, SEL) -> id {
                               // The screen's size is read at this moment, so configureMainScreen
                               // has to be called first for its size to count.
                               return send<id>(self, "initWithFrame:"_sel, mainScreen()->m_bounds);
                           }));
        class_defineMethod(k, "setHidden:"_sel, imp([](UIWindow* self, SEL, bool h) {
                               if (h)
                                   self->setHidden(true);
                               else
                                   showWindow(self);
                           }));
        class_defineMethod(k, "makeKeyAndVisible"_sel, imp([](UIWindow* self, SEL) {
                               // Enters the key history first; keyWindow starts to return it when
                               // the next call makes it visible.
                               registry().makeKey(self->selfAs<UIWindow>());
                               showWindow(self);
                           }));
        // Does not show the window. If it is hidden, another one stays key until it is shown.
        class_defineMethod(k, "makeKeyWindow"_sel,
                           imp([](UIWindow* self, SEL) { registry().makeKey(self->selfAs<UIWindow>()); }));
        class_defineMethod(k, "isKeyWindow"_sel, imp([](UIWindow* self, SEL) { return self->isKeyWindow(); }));
        class_defineMethod(k, "windowLevel"_sel, imp([](UIWindow* self, SEL) { return self->windowLevel(); }));
        class_defineMethod(k, "setWindowLevel:"_sel,
                           imp([](UIWindow* self, SEL, double l) { self->setWindowLevel(l); }));
        class_defineMethod(k, "screen"_sel, imp([](UIWindow*, SEL) -> id { return mainScreen(); }));
        class_defineMethod(k, "rootViewController"_sel,
                           imp([](UIWindow* self, SEL) -> id { return self->rootViewController(); }));
        class_defineMethod(k, "setRootViewController:"_sel, imp([](UIWindow* self, SEL, objc::Object* vc) {
                               id controller = vc ? vc->self() : id();
                               // Setting the same controller again returns early, so its view
                               // keeps its frame and its place among the subviews.
                               if (controller == self->m_rootViewController) return;
                               if (id old = self->m_rootViewController) {
                                   auto oldView = objc::cast<UIView>(send<id>(old, "view"_sel));
                                   // The old view is taken out just if it is still directly in
                                   // this window; if it has been moved elsewhere it is left there.
                                   if (oldView && oldView->superview() == self) oldView->removeFromSuperview();
                               }
                               // Stored before the new controller is asked for its view, so code
                               // that runs during that call already sees it as the root.
                               self->m_rootViewController = controller;
                               if (!controller) return;
                               auto view = objc::cast<UIView>(send<id>(controller, "view"_sel));
                               if (!view) return;
                               // Sized before it is added, so the tree callbacks find the view
                               // with its final frame.
                               view->setFrame(self->bounds());
                               // 18 is flexible width plus flexible height (2 + 16), so the view
                               // follows later changes of the window's size.
                               view->setAutoresizingMask(18);
                               self->addSubview(view);
                           }));
        // A window passes events on to the application.
        class_defineMethod(k, "nextResponder"_sel, imp([](UIWindow* self, SEL) -> id {
                               if (id c = self->viewDelegate()) return c;
                               // Looked up by name at the time of the call, so the chain simply
                               // ends here when the application class is not registered.
                               Class app = objc::objc_getClass("UIApplication");
                               // Class methods live on the metaclass, so that is the class asked.
                               if (app && objc::class_respondsToSelector(app->isa(), "sharedApplication"_sel))
                                   return send<id>(app, "sharedApplication"_sel);
                               return id();
                           }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------
// Screen

std::shared_ptr<UIScreen> mainScreen() {
    // One screen is made on first use and shared by all callers.
    static std::shared_ptr<UIScreen> screen =
        std::static_pointer_cast<UIScreen>(objc::class_createInstance(UIScreenClass()));
    return screen;
}

void configureMainScreen(CGSize size, CGFloat scale) {
    // Changes the shared screen in place. Windows made earlier keep the frame they were given.
    auto s = mainScreen();
    s->m_bounds = CGRectMake(0, 0, size.width, size.height);
    s->m_scale = scale;
}

Class UIScreenClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UIScreen>("UIScreen", objc::NSObjectClass());
        objc::class_defineClassMethod(k, "mainScreen"_sel,
                                      objc::imp([](objc::ClassObject*, SEL) -> id { return mainScreen(); }));
        objc::class_defineMethod(k, "bounds"_sel, objc::imp([](UIScreen* self, SEL) { return self->m_bounds; }));
        objc::class_defineMethod(k, "scale"_sel, objc::imp([](UIScreen* self, SEL) { return self->m_scale; }));
        // Both scales report the same value; no separate native one is kept.
        objc::class_defineMethod(k, "nativeScale"_sel, objc::imp([](UIScreen* self, SEL) { return self->m_scale; }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------

void registerViewClasses() {
    // Calling each function builds its class if it is not there yet, so that lookups by name
    // succeed before a view is made. Superclasses are pulled in by the functions that need them,
    // and repeated calls do no further work.
    UIColorClass();
    UIFontClass();
    CALayerClass();
    UIResponderClass();
    UIViewClass();
    UIWindowClass();
    UIScreenClass();
    UIImageClass();
    UIImageViewClass();
    UILabelClass();
    UIBlurEffectClass();
    UIVisualEffectViewClass();
    UIScrollViewClass();
    CABasicAnimationClass();
    UIStatusBarClass();
}
