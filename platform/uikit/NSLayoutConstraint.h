// Layout anchors and constraints: equal-to relations between a view's edges or dimensions and
// another view's (usually its superview's), solved when the constraints are activated and again
// whenever the constrained view's superview lays out.
#pragma once

#include "platform/uikit/UIView.h"

enum class LayoutAttribute { Left, Right, Top, Bottom, Width, Height, CenterX, CenterY };

// constraintEqualToAnchor: (id) -> id, constraintEqualToAnchor:constant: (id, double) -> id.
// Anchors of different axes cannot be related (NSInvalidArgumentException).
class NSLayoutAnchor : public objc::Object {
public:
    UIView* view() const;
    weak_id m_view;
    LayoutAttribute m_attribute = LayoutAttribute::Left;
};
Class NSLayoutAnchorClass();
Class NSLayoutXAxisAnchorClass();
Class NSLayoutYAxisAnchorClass();
// Also constraintEqualToConstant: (double) -> id, constraintEqualToAnchor:multiplier: (id, double).
Class NSLayoutDimensionClass();

// Class methods activateConstraints:, deactivateConstraints: (NSArray). isActive, setActive:
// (bool), constant, setConstant: (double), multiplier, firstAnchor, secondAnchor.
// first = second * multiplier + constant. The view placed by a constraint is the first
// anchor's view, unless the second anchor's view lies inside it, then the second's.
class NSLayoutConstraint : public objc::Object {
public:
    void setActive(bool active);
    UIView* placedView() const;

    id m_firstAnchor;
    id m_secondAnchor;  // null for a constant dimension
    CGFloat m_constant = 0;
    CGFloat m_multiplier = 1;
    bool m_active = false;
};
Class NSLayoutConstraintClass();

// UIView gains leftAnchor, rightAnchor, topAnchor, bottomAnchor, leadingAnchor, trailingAnchor,
// centerXAnchor, centerYAnchor, widthAnchor, heightAnchor, constraints (NSArray of the active
// constraints placing it), translatesAutoresizingMaskIntoConstraints and
// setTranslatesAutoresizingMaskIntoConstraints: (bool, default YES).
bool translatesAutoresizingMaskIntoConstraints(UIView* view);

// Places `view` from its active constraints. False when it has none.
bool applyLayoutConstraints(UIView* view);
// Places every subview of `view` that has active constraints: what a view's layout pass does
// before its subviews lay out.
void layoutConstrainedSubviews(UIView* view);

void registerLayoutConstraintClasses();
