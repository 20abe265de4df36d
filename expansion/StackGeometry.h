// Rules that opening a stack and placing its sub-icons share: the parent's list view, the stack
// lookup, the grid steps, and where each position's sub-icon goes.
#pragma once

#include <string>

#include "core/Export.h"
#include "core/Foundation.h"
#include "platform/coregraphics/geometry.h"

namespace cairn {

class Stacks;

// The parent icon view's superview when that is an icon list view, else the superview's superview
// (a wrapper view inside the list), taken without a further test.
objc::id parentListView(const objc::id& iconView);

// Whether slot i (1 to 4) of the stack has a non-empty entry.
bool slotFilled(const objc::id& stack, int slot);

// The stack that opens for the parent: its stack when one of the four slots shows a sub-app. A
// stack whose sub-apps all stand past the fourth slot opens like a new one (plus sub-icons), so
// that an open stack always shows something.
const objc::id& stackToShow(const Stacks& held, std::string_view parent);

struct GridSteps {
    double h;  // signed: negative in a right-to-left page
    double v;
};
GridSteps gridSteps(const objc::id& iconView, const objc::id& listView);

// The final origin of position p's sub-icon in the parent's coordinates: a set edge flag sends
// the sub-icon of its side over to the opposite side and pushes that side's own one a cell
// further out.
CAIRN_EXPORT CGPoint subiconOffset(int position, bool leftEdge, bool rightEdge, bool topRow, bool bottomRow, double h,
                                   double v);

// The view holding a list's icon views: the list view, or its one wrapper of class UIView exactly.
objc::id iconContainer(const objc::id& listView);
// Dims every icon view of the list but `except`; with "tapToClose" they also stop taking touches.
void dimIcons(const objc::id& listView, const objc::Object* except, double duration);
// The list view of the home-screen page shown now.
objc::id currentPageListView();

}  // namespace cairn
