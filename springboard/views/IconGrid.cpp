/*
 * Converts between model rows and columns and positions in a list view. Mirroring goes through
 * drawnColumn both on the way to an icon's origin and on the way back from a point, so model
 * indexes do not depend on the layout direction. Each grid carries its direction as a plain value;
 * the device's own setting is read from the shared application.
 */
#include "springboard/views/IconGrid.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UIApplication.h"

namespace springboard::views {

namespace {
// The gap below the last row: pages and folders end 27 points below their last icon, the dock 25.
CGFloat bottomInsetFor(const IconGrid& g) { return g.rows == 1 ? 25 : 27; }

// The count must be at least 1, since count - 1 would wrap. With a step of 87, offset 86 gives
// cell 0 and 87 gives cell 1; 400 over four columns gives 4, clamped to 3.
uint64_t clampedCell(CGFloat offset, CGFloat step, uint64_t count) {
    double cell = std::floor(offset / step);
    if (!(cell > 0)) return 0;  // also NaN
    return std::min<uint64_t>(static_cast<uint64_t>(cell), count - 1);
}
}  // namespace

IconGrid IconGrid::forKind(ListKind kind, bool rightToLeft) {
    IconGrid g;
    g.rightToLeft = rightToLeft;
    switch (kind) {
        case ListKind::Page:
            g.columns = 4, g.rows = 6, g.topInset = 14;
            break;
        case ListKind::Dock:
            g.columns = 4, g.rows = 1, g.topInset = 11;
            break;
        case ListKind::Folder:
            g.columns = 3, g.rows = 3, g.topInset = 14;
            break;
    }
    return g;
}

CGPoint IconGrid::originFor(uint64_t row, uint64_t column) const {
    return CGPointMake(leftInset + columnStep() * static_cast<CGFloat>(drawnColumn(column)),
                       topInset + rowStep() * static_cast<CGFloat>(row));
}

CGPoint IconGrid::originForIndex(uint64_t index) const { return originFor(index / columns, index % columns); }

uint64_t IconGrid::columnAtPoint(CGPoint p) const {
    // Each cell reaches half a padding to the left of its icon and ends where the next one begins.
    uint64_t drawn = clampedCell(p.x - (leftInset - horizontalPadding / 2), columnStep(), columns);
    // Mirroring undoes itself, so the same call turns a drawn column back: of four, drawn 0 is
    // model 3.
    return drawnColumn(drawn);
}

uint64_t IconGrid::rowAtPoint(CGPoint p) const {
    return clampedCell(p.y - (topInset - verticalPadding / 2), rowStep(), rows);
}

CGSize IconGrid::listSize() const {
    CGFloat w = 2 * leftInset + kIconSide * static_cast<CGFloat>(columns) +
                horizontalPadding * static_cast<CGFloat>(columns - 1);
    // A page comes to 14 + 360 + 150 + 27 = 551, the height of kPageListFrame.
    CGFloat h = topInset + kIconSide * static_cast<CGFloat>(rows) + verticalPadding * static_cast<CGFloat>(rows - 1) +
                bottomInsetFor(*this);
    return CGSizeMake(w, h);
}

void setRightToLeft(bool rtl) {
    setUserInterfaceLayoutDirection(rtl ? UIUserInterfaceLayoutDirectionRightToLeft
                                        : UIUserInterfaceLayoutDirectionLeftToRight);
}

bool isRightToLeft() {
    auto app = objc::cast<UIApplication>(sharedApplication());
    return app && app->m_layoutDirection == UIUserInterfaceLayoutDirectionRightToLeft;
}

}  // namespace springboard::views
