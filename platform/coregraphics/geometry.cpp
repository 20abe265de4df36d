/*
 * Intersects and joins rectangles and inverts affine transforms, each from its arguments alone.
 * Both rectangle functions first normalise negative sizes, so that comparing edges works whichever
 * corner the origin was.
 */
#include "platform/coregraphics/geometry.h"

#include <algorithm>

namespace {
// Rectangles with negative sizes count by their normalised extent, as on the platform.
CGRect standardized(CGRect r) {
    return {{CGRectGetMinX(r), CGRectGetMinY(r)}, {CGRectGetWidth(r), CGRectGetHeight(r)}};
}
}  // namespace

CGRect CGRectIntersection(CGRect a, CGRect b) {
    a = standardized(a);
    b = standardized(b);
    CGFloat x0 = std::max(a.origin.x, b.origin.x);
    CGFloat y0 = std::max(a.origin.y, b.origin.y);
    CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // The comparison is strict, so rectangles that only touch keep their shared edge: x ranges 0
    // to 10 and 10 to 20 give x 10, width 0.
    if (x1 < x0 || y1 < y0) return CGRectZero;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectUnion(CGRect a, CGRect b) {
    a = standardized(a);
    b = standardized(b);
    // An empty (zero-sized) rectangle adds nothing.
    if (a.size.width == 0 && a.size.height == 0) return b;
    if (b.size.width == 0 && b.size.height == 0) return a;
    CGFloat x0 = std::min(a.origin.x, b.origin.x);
    CGFloat y0 = std::min(a.origin.y, b.origin.y);
    CGFloat x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
    CGFloat det = t.a * t.d - t.b * t.c;
    if (det == 0 || !std::isfinite(det)) return t;
    CGAffineTransform r;
    r.a = t.d / det;
    r.b = -t.b / det;
    r.c = -t.c / det;
    r.d = t.a / det;
    // The offset is undone after the scaling: with a = d = 2 and tx = 10, det is 4 and r.tx is -20
    // / 4 = -5, so 3 maps to 16 and back to 3.
    r.tx = (t.c * t.ty - t.d * t.tx) / det;
    r.ty = (t.b * t.tx - t.a * t.ty) / det;
    return r;
}
