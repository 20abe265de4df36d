#include "expansion/StackGeometry.h"

#include "core/Host.h"
#include "core/StackStore.h"

using namespace objc;

namespace cairn {

id parentListView(const id& iconView) {
    id superview = superviewOf(iconView);
    if (isKind<"SBIconListView">(superview)) return superview;
    return superviewOf(superview);
}

bool slotFilled(const id& stack, int slot) {
    return slot >= 1 && static_cast<uint64_t>(slot) < countOf(stack) &&
           !isEmptyTextAt(stack, static_cast<uint64_t>(slot));
}

const id& stackToShow(const Stacks& held, std::string_view parent) {
    static const id none;
    const id& stack = held.openableWithParent(parent);
    for (int slot = 1; slot <= 4; slot++)
        if (slotFilled(stack, slot)) return stack;
    return none;
}

GridSteps gridSteps(const id& iconView, const id& listView) {
    CGSize icon;
    if (respondsTo(listView, "defaultIconSize"_sel)) {
        icon = send<CGSize>(listView, "defaultIconSize"_sel);
    } else {
        double width = frameOf(iconView).size.width;
        icon = CGSizeMake(width, width);
    }
    if (!isKind<"SBDockIconListView">(listView)) {
        double h = icon.width + send<double>(listView, "horizontalIconPadding"_sel);
        double v = icon.height + send<double>(listView, "verticalIconPadding"_sel);
        return {isRightToLeft() ? -h : h, v};
    }
    // In the dock the steps follow the page shown now. The dock is mirrored in a right-to-left
    // layout like the pages, so its step changes sign as theirs does: otherwise the neighbours
    // would move onto the parent and the sub-icons onto the cells they leave.
    id page = send<id>(send<id>(sharedIconController(), "_rootFolderController"_sel), "currentIconListView"_sel);
    double h = icon.width + send<double>(page, "horizontalIconPadding"_sel);
    return {isRightToLeft() ? -h : h, defaultIconSize().height + send<double>(page, "verticalIconPadding"_sel)};
}

CGPoint subiconOffset(int position, bool leftEdge, bool rightEdge, bool topRow, bool bottomRow, double h, double v) {
    switch (position) {
        case 1:
            return {0, (bottomRow ? 2 : 1) * (topRow ? v : -v)};
        case 2:
            return {(leftEdge ? 2 : 1) * (rightEdge ? -h : h), 0};
        case 3:
            return {0, (topRow ? 2 : 1) * (bottomRow ? -v : v)};
        case 4:
            return {(rightEdge ? 2 : 1) * (leftEdge ? h : -h), 0};
        default:
            return {0, 0};
    }
}

}  // namespace cairn
