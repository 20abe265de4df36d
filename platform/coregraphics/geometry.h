// CoreGraphics geometry: points, sizes, rectangles, affine transforms and edge insets.
#pragma once

#include <cmath>

#include "runtime/objc.h"

using CGFloat = double;

// Equality in these structs compares the stored doubles exactly, with no tolerance for rounding.
struct CGPoint {
    CGFloat x = 0, y = 0;
    bool operator==(const CGPoint&) const = default;
};
struct CGSize {
    CGFloat width = 0, height = 0;
    bool operator==(const CGSize&) const = default;
};
// A size may be negative, and the origin is then not the top-left corner. Equality looks at the
// stored fields, so {10, 0, -4, 5} and {6, 0, 4, 5} differ although they cover the same area.
struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;
};
// The default value is the identity. Points are row vectors: x' = a*x + c*y + tx and y' = b*x +
// d*y + ty.
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const CGAffineTransform&) const = default;
};
struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};

inline constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline constexpr CGSize CGSizeMake(CGFloat w, CGFloat h) { return {w, h}; }
inline constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }
inline constexpr UIEdgeInsets UIEdgeInsetsMake(CGFloat t, CGFloat l, CGFloat b, CGFloat r) { return {t, l, b, r}; }
inline constexpr CGRect CGRectZero{};
inline constexpr CGPoint CGPointZero{};
inline constexpr CGAffineTransform CGAffineTransformIdentity{};

// The edge getters accept negative sizes: origin 10 with width -4 gives a minimum of 6, a width of
// 4 and a maximum of 10.
inline CGFloat CGRectGetMinX(CGRect r) { return r.size.width < 0 ? r.origin.x + r.size.width : r.origin.x; }
inline CGFloat CGRectGetMinY(CGRect r) { return r.size.height < 0 ? r.origin.y + r.size.height : r.origin.y; }
inline CGFloat CGRectGetWidth(CGRect r) { return std::fabs(r.size.width); }
inline CGFloat CGRectGetHeight(CGRect r) { return std::fabs(r.size.height); }
inline CGFloat CGRectGetMaxX(CGRect r) { return CGRectGetMinX(r) + CGRectGetWidth(r); }
inline CGFloat CGRectGetMaxY(CGRect r) { return CGRectGetMinY(r) + CGRectGetHeight(r); }
inline CGFloat CGRectGetMidX(CGRect r) { return CGRectGetMinX(r) + CGRectGetWidth(r) / 2; }
inline CGFloat CGRectGetMidY(CGRect r) { return CGRectGetMinY(r) + CGRectGetHeight(r) / 2; }
// One zero side is enough to be empty; a negative side is not, since it still has an extent.
inline bool CGRectIsEmpty(CGRect r) { return r.size.width == 0 || r.size.height == 0; }

// The platform's edge rule: the left and top edges are inside, the right and bottom ones are not.
inline bool CGRectContainsPoint(CGRect r, CGPoint p) {
    // Because of the half-open edges, a point on the border between two adjacent rectangles
    // belongs to just one of them, and a rectangle with a zero side contains no point.
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) && p.y < CGRectGetMaxY(r);
}
inline CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy) { return {{r.origin.x + dx, r.origin.y + dy}, r.size}; }
inline CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
    // Unlike CGRectOffset, this normalises first. Insetting by more than half a side leaves a
    // negative size: width 10 with dx 6 gives -2.
    return {{CGRectGetMinX(r) + dx, CGRectGetMinY(r) + dy}, {CGRectGetWidth(r) - 2 * dx, CGRectGetHeight(r) - 2 * dy}};
}
extern "C" CGRect CGRectIntersection(CGRect a, CGRect b);  // CGRectZero-sized at the origin when disjoint
extern "C" CGRect CGRectUnion(CGRect a, CGRect b);

inline CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
inline CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) { return {1, 0, 0, 1, tx, ty}; }
// The result applies t1 first and t2 second, so the order matters: t1's translation passes through
// t2's matrix before t2's own is added.
inline CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
// The scale acts before t, leaving t's translation unscaled: a translation by 10 scaled by 2 maps
// x = 3 to 16, not 26.
inline CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy) {
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
inline bool CGAffineTransformIsIdentity(CGAffineTransform t) { return t == CGAffineTransformIdentity; }
inline CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
extern "C" CGAffineTransform CGAffineTransformInvert(CGAffineTransform t);  // the same transform when singular

namespace objc {
// Type encodings for the runtime: each d stands for one double, so the string has to follow the
// struct's fields in number and order, and CGFloat has to stay a double.
template <>
struct Encoding<CGPoint> {
    static constexpr const char* value = "{CGPoint=dd}";
};
template <>
struct Encoding<CGSize> {
    static constexpr const char* value = "{CGSize=dd}";
};
template <>
struct Encoding<CGRect> {
    static constexpr const char* value = "{CGRect={CGPoint=dd}{CGSize=dd}}";
};
template <>
struct Encoding<CGAffineTransform> {
    static constexpr const char* value = "{CGAffineTransform=dddddd}";
};
template <>
struct Encoding<UIEdgeInsets> {
    static constexpr const char* value = "{UIEdgeInsets=dddd}";
};
}  // namespace objc
