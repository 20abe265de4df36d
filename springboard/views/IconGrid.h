// The home screen's icon grid: where the icon of each model index is drawn in a list view, and
// which column or row a point falls in. Pages, the dock and folders share the paddings; only the
// size of the grid and the top inset differ.
#pragma once

#include <cstdint>

#include "platform/coregraphics/geometry.h"

namespace springboard::views {

inline constexpr CGFloat kIconSide = 60;               // icon image and icon view, both generations
inline constexpr CGFloat kHorizontalIconPadding = 27;  // gap between neighbouring icons across
inline constexpr CGFloat kVerticalIconPadding = 30;    // and down
inline constexpr CGFloat kScreenWidth = 375;
inline constexpr CGFloat kScreenHeight = 667;
inline constexpr CGFloat kStatusBarHeight = 20;
inline constexpr CGFloat kDockHeight = 96;
inline constexpr CGRect kPageListFrame = CGRectMake(0, 20, 375, 551);  // inside the scroll view
inline constexpr CGRect kDockFrame = CGRectMake(0, 571, 375, 96);      // in the root view

enum class ListKind { Page, Dock, Folder };

struct IconGrid {
    uint64_t columns = 4;
    uint64_t rows = 6;
    CGFloat leftInset = 27;
    CGFloat topInset = 14;
    CGFloat horizontalPadding = kHorizontalIconPadding;
    CGFloat verticalPadding = kVerticalIconPadding;
    bool rightToLeft = false;

    static IconGrid forKind(ListKind kind, bool rightToLeft);
    uint64_t capacity() const { return columns * rows; }
    CGFloat columnStep() const { return kIconSide + horizontalPadding; }  // 87
    CGFloat rowStep() const { return kIconSide + verticalPadding; }       // 90

    // The drawn column of a model column (mirrored right to left).
    uint64_t drawnColumn(uint64_t column) const { return rightToLeft ? columns - 1 - column : column; }
    // Origin of the icon view at a model index (row-major), in its list view.
    CGPoint originForIndex(uint64_t index) const;
    CGPoint originFor(uint64_t row, uint64_t column) const;
    // The model column / row whose cell holds the point, clamped to the grid.
    uint64_t columnAtPoint(CGPoint p) const;
    uint64_t rowAtPoint(CGPoint p) const;
    uint64_t indexAtPoint(CGPoint p) const { return rowAtPoint(p) * columns + columnAtPoint(p); }
    // The list view size that holds the grid with its insets on every side.
    CGSize listSize() const;
};

// The device's layout direction, set when the home screen is built (default left to right).
void setRightToLeft(bool rtl);
bool isRightToLeft();

}  // namespace springboard::views
