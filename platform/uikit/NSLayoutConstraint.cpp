/*
 * Places constrained views one at a time by plain arithmetic, without solving a system of
 * equations across views. Each view carries a list of its active constraints as an associated
 * object; activating a constraint adds it there and places the view at once. Placing turns each
 * constraint into one coordinate or length, read from the other anchor's present geometry, then
 * works out the x and y axes separately and sends the view its new frame. Since present geometry
 * is read, a view that others refer to has to be placed before them for its new frame to count in
 * the same pass.
 */
#include "platform/uikit/NSLayoutConstraint.h"

#include <algorithm>
#include <map>
#include <optional>

using namespace objc;

namespace {

// Only the addresses of these two matter: they are the keys for the associated objects on a view.
char kConstraintsKey;
char kTranslatesKey;

// Width and height share one value, which is what lets a width be related to a height.
enum class Axis { X, Y, Dimension };

Axis axisOf(LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Right:
        case LayoutAttribute::CenterX:
            return Axis::X;
        case LayoutAttribute::Top:
        case LayoutAttribute::Bottom:
        case LayoutAttribute::CenterY:
            return Axis::Y;
        default:
            return Axis::Dimension;
    }
}

// Both dimensions may be related to each other; edges only within their axis.
bool compatible(LayoutAttribute a, LayoutAttribute b) { return axisOf(a) == axisOf(b); }

// Without create, the result is null for a view on which no constraint was ever activated, so mere
// queries attach nothing to it.
std::shared_ptr<NSMutableArray> constraintsOf(UIView* v, bool create) {
    auto list = cast<NSMutableArray>(objc_getAssociatedObject(v, &kConstraintsKey));
    if (!list && create) {
        list = ns::mutableArray();
        objc_setAssociatedObject(v, &kConstraintsKey, list);
    }
    return list;
}

// A view without a superview is its own root, so two views share a tree exactly when their roots
// are the same pointer.
const UIView* rootOf(const UIView* v) {
    while (v && v->superview()) v = v->superview();
    return v;
}

// The value of an anchor in the coordinates of `space` (the placed view's superview).
CGFloat anchorValue(const NSLayoutAnchor* anchor, const UIView* space) {
    UIView* v = anchor->view();
    // The anchor holds its view weakly; once the view is gone its value counts as 0.
    if (!v) return 0;
    CGRect r;
    // Lengths come straight from the view's own bounds. The superview's edges are taken from a
    // rectangle at 0, 0, since the placed frame is expressed in that space: a superview 320 wide
    // has its right at 320 and its centre at 160. Other views' edges must first be converted into
    // it.
    if (axisOf(anchor->m_attribute) == Axis::Dimension || v == space)
        r = CGRectMake(0, 0, v->bounds().size.width, v->bounds().size.height);
    else
        r = v->convertRectToView(v->bounds(), space);
    switch (anchor->m_attribute) {
        case LayoutAttribute::Left:
            return CGRectGetMinX(r);
        case LayoutAttribute::Right:
            return CGRectGetMaxX(r);
        case LayoutAttribute::Top:
            return CGRectGetMinY(r);
        case LayoutAttribute::Bottom:
            return CGRectGetMaxY(r);
        case LayoutAttribute::Width:
            return CGRectGetWidth(r);
        case LayoutAttribute::Height:
            return CGRectGetHeight(r);
        case LayoutAttribute::CenterX:
            return CGRectGetMidX(r);
        case LayoutAttribute::CenterY:
            return CGRectGetMidY(r);
    }
    return 0;
}

// Origin and length along one axis from what the constraints fix of it.
void solveAxis(CGFloat& origin, CGFloat& length, std::optional<CGFloat> min, std::optional<CGFloat> max,
               std::optional<CGFloat> mid, std::optional<CGFloat> size) {
    // The length has to be settled first, because the cases below that start from max or mid
    // subtract it. Without a fixed size it begins as the current length.
    if (size) length = *size;
    // Min takes precedence for the origin. A fixed size then makes max and mid irrelevant;
    // otherwise max is preferred to mid for the length. Min 10 with max 110 gives a length of 100,
    // and so does min 10 with mid 60.
    if (min) {
        origin = *min;
        if (!size && max)
            length = *max - *min;
        else if (!size && mid)
            length = 2 * (*mid - *min);
    } else if (max) {
        // Half the length lies between the middle and the far edge: max 110 and mid 60 give a
        // length of 100 and then an origin of 10. With max alone the current length is kept and
        // the view slides to meet the edge.
        if (!size && mid) length = 2 * (*max - *mid);
        origin = *max - length;
    } else if (mid) {
        // Only the middle is fixed, so the view is centred on it with its given or current length:
        // mid 160 and length 100 put the origin at 110.
        origin = *mid - length / 2;
    }
    // Crossed edges collapse to nothing instead of a negative length: min 50 and max 30 give -20,
    // which becomes 0 with the origin still at 50.
    length = std::max<CGFloat>(0, length);
}

// Each call makes a new anchor, so asking a view twice for the same edge gives two objects. The
// class chosen here decides which messages the anchor answers, as only dimensions take constants
// and multipliers.
id makeAnchor(UIView* view, LayoutAttribute attribute) {
    Class c = axisOf(attribute) == Axis::X   ? NSLayoutXAxisAnchorClass()
              : axisOf(attribute) == Axis::Y ? NSLayoutYAxisAnchorClass()
                                             : NSLayoutDimensionClass();
    auto anchor = cast<NSLayoutAnchor>(make(c));
    anchor->m_view = view->self();
    anchor->m_attribute = attribute;
    return anchor;
}

// The new constraint is inactive and moves nothing until setActive is called with true.
id makeConstraint(NSLayoutAnchor* first, Object* second, CGFloat multiplier, CGFloat constant) {
    auto other = dynamic_cast<NSLayoutAnchor*>(second);
    // A null second is allowed through to the next test, while an object of another kind is
    // refused here.
    if (second && !other) raise("NSInvalidArgumentException", "a constraint relates two layout anchors");
    // A length can stand on a constant alone, but a position needs something to be measured from.
    if (!other && axisOf(first->m_attribute) != Axis::Dimension)
        raise("NSInvalidArgumentException", "a constraint needs a second anchor");
    if (other && !compatible(first->m_attribute, other->m_attribute))
        raise("NSInvalidArgumentException", "a constraint cannot relate anchors of different axes");
    auto c = cast<NSLayoutConstraint>(make(NSLayoutConstraintClass()));
    // The constraint holds its anchors strongly and they hold their views weakly, so a view's list
    // of constraints does not keep the view itself alive.
    c->m_firstAnchor = first->self();
    c->m_secondAnchor = other ? other->self() : id();
    c->m_multiplier = multiplier;
    c->m_constant = constant;
    return c;
}

// Items are handled in array order and each activation places its view immediately, so later
// constraints see the frames that earlier ones produced. An argument that is not an array does
// nothing.
void setAllActive(Object* list, bool active) {
    if (auto array = ns::asArray(list))
        for (const id& item : *array)
            if (auto c = cast<NSLayoutConstraint>(item)) c->setActive(active);
}

}  // namespace

UIView* NSLayoutAnchor::view() const { return dynamic_cast<UIView*>(m_view.lock().get()); }

// If a superview's right edge is the first anchor and its child's right edge the second, the child
// is the one to move. For siblings it is the first anchor's view. The result is null once the
// first view is gone, even if the second still exists.
UIView* NSLayoutConstraint::placedView() const {
    auto first = cast<NSLayoutAnchor>(m_firstAnchor);
    auto second = cast<NSLayoutAnchor>(m_secondAnchor);
    UIView* a = first ? first->view() : nullptr;
    UIView* b = second ? second->view() : nullptr;
    if (a && b && b != a && b->isDescendantOfView(a)) return b;
    return a;
}

void NSLayoutConstraint::setActive(bool active) {
    UIView* placed = placedView();
    if (!placed) {
        m_active = false;
        return;
    }
    // This check comes before any state changes, so a refused activation leaves both the flag and
    // the list untouched. It also runs for a constraint that is already active.
    if (active) {
        auto first = cast<NSLayoutAnchor>(m_firstAnchor);
        auto second = cast<NSLayoutAnchor>(m_secondAnchor);
        UIView* a = first ? first->view() : nullptr;
        UIView* b = second ? second->view() : nullptr;
        if (a && b && rootOf(a) != rootOf(b))
            raise("NSGenericException", "unable to activate a constraint between views with no common ancestor");
    }
    // Repeated calls stop here, which keeps a constraint from entering the list twice.
    if (active == m_active) return;
    m_active = active;
    // The list is created only for activation; a deactivation that finds none has nothing to
    // remove.
    auto list = constraintsOf(placed, active);
    if (!list) return;
    auto& items = list->items();
    if (active)
        items.push_back(self());
    else
        items.erase(std::remove(items.begin(), items.end(), self()), items.end());
    // Deactivating does not place the view again, so it keeps the frame it had.
    if (active) applyLayoutConstraints(placed);
}

// A view on which the flag was never set counts as true. Placement from constraints does not
// consult this flag.
bool translatesAutoresizingMaskIntoConstraints(UIView* view) {
    auto flag = ns::asNumber(objc_getAssociatedObject(view, &kTranslatesKey));
    return !flag || flag->boolValue();
}

// True means the view has active constraints, not that its frame changed.
bool applyLayoutConstraints(UIView* view) {
    auto list = view ? constraintsOf(view, false) : nullptr;
    if (!list || list->count() == 0) return false;
    const UIView* space = view->superview();
    // One value per attribute, so of two constraints on the same attribute the later in the list
    // wins: a width of 100 followed by one of 150 gives 150.
    std::map<LayoutAttribute, CGFloat> fixed;
    for (const id& item : *list) {
        auto c = cast<NSLayoutConstraint>(item);
        auto first = cast<NSLayoutAnchor>(c->m_firstAnchor);
        auto second = cast<NSLayoutAnchor>(c->m_secondAnchor);
        // When both anchors belong to this view, as in a width tied to its own height, the first
        // side is the one set and the second is read from the current bounds.
        bool placedFirst = first->view() == view;
        const NSLayoutAnchor* mine = placedFirst ? first.get() : second.get();
        const NSLayoutAnchor* other = placedFirst ? second.get() : first.get();
        // first = second * m + c, solved for the placed side.
        CGFloat ref = other ? anchorValue(other, space) : 0;
        // With a reference of 320, right = 320 * 1 - 20 gives 300. If the placed view is on the
        // second side, 320 = right * 1 + 20 is turned round and also gives 300. A constant
        // dimension has no reference, so its value is just the constant. The zero test avoids a
        // division by a multiplier of 0.
        CGFloat value = placedFirst ? ref * c->m_multiplier + c->m_constant
                                    : (c->m_multiplier != 0 ? (ref - c->m_constant) / c->m_multiplier : 0);
        // A view without a superview can still get its width and height.
        if (axisOf(mine->m_attribute) != Axis::Dimension && !space) continue;  // nothing to place it in
        fixed[mine->m_attribute] = value;
    }
    // An unconstrained attribute comes back empty, which solveAxis treats differently from a
    // constraint to 0.
    auto get = [&](LayoutAttribute a) -> std::optional<CGFloat> {
        auto it = fixed.find(a);
        return it == fixed.end() ? std::nullopt : std::optional<CGFloat>(it->second);
    };
    // Starting from the current frame leaves whatever the constraints do not fix as it is.
    CGRect frame = view->frame();
    solveAxis(frame.origin.x, frame.size.width, get(LayoutAttribute::Left), get(LayoutAttribute::Right),
              get(LayoutAttribute::CenterX), get(LayoutAttribute::Width));
    solveAxis(frame.origin.y, frame.size.height, get(LayoutAttribute::Top), get(LayoutAttribute::Bottom),
              get(LayoutAttribute::CenterY), get(LayoutAttribute::Height));
    // The frame is set by message, so an override of setFrame: is honoured, and an unchanged frame
    // sends nothing.
    if (frame != view->frame()) send(view, "setFrame:"_sel, frame);
    return true;
}

void layoutConstrainedSubviews(UIView* view) {
    if (!view) return;
    std::vector<UIViewRef> subviews = view->subviews();  // placing may change the tree
    // Direct subviews are placed in their order in the list, so one tied to a later sibling uses
    // the frame that sibling had before this pass.
    for (const UIViewRef& sub : subviews) applyLayoutConstraints(sub.get());
}

// ---------------------------------------------------------------------------------------------

Class NSLayoutAnchorClass() {
    static Class c = [] {
        Class k = objc_defineClass<NSLayoutAnchor>("NSLayoutAnchor", NSObjectClass());
        class_defineMethod(k, "constraintEqualToAnchor:"_sel, imp([](NSLayoutAnchor* self, SEL, Object* other) -> id {
                               return makeConstraint(self, other, 1, 0);
                           }));
        class_defineMethod(k, "constraintEqualToAnchor:constant:"_sel,
                           imp([](NSLayoutAnchor* self, SEL, Object* other, double constant) -> id {
                               return makeConstraint(self, other, 1, constant);
                           }));
        return k;
    }();
    return c;
}

Class NSLayoutXAxisAnchorClass() {
    // This subclass adds no methods of its own and inherits the equal-to constructors; the class
    // itself tells the axis.
    static Class c = objc_defineClass("NSLayoutXAxisAnchor", NSLayoutAnchorClass());
    return c;
}

Class NSLayoutYAxisAnchorClass() {
    static Class c = objc_defineClass("NSLayoutYAxisAnchor", NSLayoutAnchorClass());
    return c;
}

Class NSLayoutDimensionClass() {
    static Class c = [] {
        Class k = objc_defineClass("NSLayoutDimension", NSLayoutAnchorClass());
        class_defineMethod(k, "constraintEqualToConstant:"_sel,
                           imp([](NSLayoutAnchor* self, SEL, double constant) -> id {
                               // With no second anchor the reference is 0, so the constant alone
                               // sets the length.
                               return makeConstraint(self, nullptr, 0, constant);
                           }));
        class_defineMethod(k, "constraintEqualToAnchor:multiplier:"_sel,
                           imp([](NSLayoutAnchor* self, SEL, Object* other, double multiplier) -> id {
                               return makeConstraint(self, other, multiplier, 0);
                           }));
        return k;
    }();
    return c;
}

Class NSLayoutConstraintClass() {
    static Class c = [] {
        Class k = objc_defineClass<NSLayoutConstraint>("NSLayoutConstraint", NSObjectClass());
        class_defineClassMethod(k, "activateConstraints:"_sel,
                                imp([](ClassObject*, SEL, Object* list) { setAllActive(list, true); }));
        class_defineClassMethod(k, "deactivateConstraints:"_sel,
                                imp([](ClassObject*, SEL, Object* list) { setAllActive(list, false); }));
        class_defineMethod(k, "isActive"_sel, imp([](NSLayoutConstraint* self, SEL) { return self->m_active; }));
        class_defineMethod(k, "setActive:"_sel, imp([](NSLayoutConstraint* self, SEL, bool a) { self->setActive(a); }));
        class_defineMethod(k, "constant"_sel, imp([](NSLayoutConstraint* self, SEL) { return self->m_constant; }));
        // An active constraint takes effect at once, with the view solved again from its whole
        // list; an inactive one merely stores the number for a later activation.
        class_defineMethod(k, "setConstant:"_sel, imp([](NSLayoutConstraint* self, SEL, double v) {
                               self->m_constant = v;
                               if (self->m_active) applyLayoutConstraints(self->placedView());
                           }));
        class_defineMethod(k, "multiplier"_sel, imp([](NSLayoutConstraint* self, SEL) { return self->m_multiplier; }));
        class_defineMethod(k, "firstAnchor"_sel,
                           imp([](NSLayoutConstraint* self, SEL) -> id { return self->m_firstAnchor; }));
        class_defineMethod(k, "secondAnchor"_sel,
                           imp([](NSLayoutConstraint* self, SEL) -> id { return self->m_secondAnchor; }));
        return k;
    }();
    return c;
}

namespace {

template <LayoutAttribute A>
id anchorOf(UIView* self, SEL) {
    return makeAnchor(self, A);
}

// The methods go on UIView itself, so its subclasses inherit them.
void addViewMethods() {
    Class v = UIViewClass();
    class_defineMethod(v, "leftAnchor"_sel,
                       imp([](UIView* s, SEL c) { return anchorOf<LayoutAttribute::Left>(s, c); }));
    class_defineMethod(v, "rightAnchor"_sel,
                       imp([](UIView* s, SEL c) { return anchorOf<LayoutAttribute::Right>(s, c); }));
    // Left to right: leading is left, trailing is right.
    class_defineMethod(v, "leadingAnchor"_sel,
                       imp([](UIView* s, SEL c) { return anchorOf<LayoutAttribute::Left>(s, c); }));
    class_defineMethod(v, "trailingAnchor"_sel,
                       imp([](UIView* s, SEL c) { return anchorOf<LayoutAttribute::Right>(s, c); }));
    class_defineMethod(v, "topAnchor"_sel, imp([](UIView* s, SEL c) { return anchorOf<LayoutAttribute::Top>(s, c); }));
    class_defineMethod(v, "bottomAnchor"_sel,
                       imp([](UIView* s, SEL c) { return anchorOf<LayoutAttribute::Bottom>(s, c); }));
    class_defineMethod(v, "centerXAnchor"_sel,
                       imp([](UIView* s, SEL c) { return anchorOf<LayoutAttribute::CenterX>(s, c); }));
    class_defineMethod(v, "centerYAnchor"_sel,
                       imp([](UIView* s, SEL c) { return anchorOf<LayoutAttribute::CenterY>(s, c); }));
    class_defineMethod(v, "widthAnchor"_sel,
                       imp([](UIView* s, SEL c) { return anchorOf<LayoutAttribute::Width>(s, c); }));
    class_defineMethod(v, "heightAnchor"_sel,
                       imp([](UIView* s, SEL c) { return anchorOf<LayoutAttribute::Height>(s, c); }));
    // A view without constraints answers with an empty array, not nil.
    class_defineMethod(v, "constraints"_sel, imp([](UIView* s, SEL) -> id {
                           auto list = constraintsOf(s, false);
                           return ns::array(list ? list->items() : std::vector<id>{});
                       }));
    class_defineMethod(v, "translatesAutoresizingMaskIntoConstraints"_sel,
                       imp([](UIView* s, SEL) { return translatesAutoresizingMaskIntoConstraints(s); }));
    class_defineMethod(v, "setTranslatesAutoresizingMaskIntoConstraints:"_sel, imp([](UIView* s, SEL, bool t) {
                           objc_setAssociatedObject(s, &kTranslatesKey, ns::boolean(t));
                       }));
}

}  // namespace

// May be called repeatedly: the class accessors build their class once, and the static below
// installs the UIView methods only on the first call.
void registerLayoutConstraintClasses() {
    NSLayoutAnchorClass();
    NSLayoutXAxisAnchorClass();
    NSLayoutYAxisAnchorClass();
    NSLayoutDimensionClass();
    NSLayoutConstraintClass();
    static const bool added = (addViewMethods(), true);
    (void)added;
}
