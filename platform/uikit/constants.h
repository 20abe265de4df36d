// UIKit's named constants, with the values the platform gives them.
#pragma once

#include <cstdint>

// The curve is a number from 0 to 3 held in bits 16 and 17, not a set of flags: linear, 3 << 16,
// has the same bits as ease-in and ease-out together. Compare the whole field, options & (3 <<
// 16), instead of testing one bit.
inline constexpr uint64_t UIViewAnimationOptionCurveEaseInOut = 0;
inline constexpr uint64_t UIViewAnimationOptionCurveEaseIn = 1 << 16;
inline constexpr uint64_t UIViewAnimationOptionCurveEaseOut = 2 << 16;
inline constexpr uint64_t UIViewAnimationOptionCurveLinear = 3 << 16;

// Flags, combined with |, naming what may stretch when the superview changes size. Width and
// height together are 2 + 16 = 18.
inline constexpr uint64_t UIViewAutoresizingNone = 0;
inline constexpr uint64_t UIViewAutoresizingFlexibleLeftMargin = 1 << 0;
inline constexpr uint64_t UIViewAutoresizingFlexibleWidth = 1 << 1;
inline constexpr uint64_t UIViewAutoresizingFlexibleRightMargin = 1 << 2;
inline constexpr uint64_t UIViewAutoresizingFlexibleTopMargin = 1 << 3;
inline constexpr uint64_t UIViewAutoresizingFlexibleHeight = 1 << 4;
inline constexpr uint64_t UIViewAutoresizingFlexibleBottomMargin = 1 << 5;

// Windows with a higher level lie in front, so an alert at 2000 covers the status bar at 1000.
inline constexpr double UIWindowLevelNormal = 0;
inline constexpr double UIWindowLevelStatusBar = 1000;
inline constexpr double UIWindowLevelAlert = 2000;

// One bit each, so that a recogniser can accept several: right | left is 3.
inline constexpr uint64_t UISwipeGestureRecognizerDirectionRight = 1;
inline constexpr uint64_t UISwipeGestureRecognizerDirectionLeft = 2;
inline constexpr uint64_t UISwipeGestureRecognizerDirectionUp = 4;
inline constexpr uint64_t UISwipeGestureRecognizerDirectionDown = 8;

// Successive numbers, not flags: compare with ==, since ended (3) has the bits of began and
// changed.
inline constexpr int64_t UIGestureRecognizerStatePossible = 0;
inline constexpr int64_t UIGestureRecognizerStateBegan = 1;
inline constexpr int64_t UIGestureRecognizerStateChanged = 2;
inline constexpr int64_t UIGestureRecognizerStateEnded = 3;
inline constexpr int64_t UIGestureRecognizerStateCancelled = 4;
inline constexpr int64_t UIGestureRecognizerStateFailed = 5;

// One bit each, so that one registration can cover several events. The positions have gaps (1, 4
// and 5 are not listed), so take touch-up-inside as 1 << 6 = 64 and not by counting lines.
inline constexpr uint64_t UIControlEventTouchDown = 1 << 0;
inline constexpr uint64_t UIControlEventTouchDragInside = 1 << 2;
inline constexpr uint64_t UIControlEventTouchDragOutside = 1 << 3;
inline constexpr uint64_t UIControlEventTouchUpInside = 1 << 6;
inline constexpr uint64_t UIControlEventTouchUpOutside = 1 << 7;
inline constexpr uint64_t UIControlEventTouchCancel = 1 << 8;
inline constexpr uint64_t UIControlEventValueChanged = 1 << 12;

inline constexpr int64_t UIButtonTypeCustom = 0;
inline constexpr int64_t UIButtonTypeSystem = 1;

inline constexpr int64_t UIBlurEffectStyleExtraLight = 0;
inline constexpr int64_t UIBlurEffectStyleLight = 1;
inline constexpr int64_t UIBlurEffectStyleDark = 2;

// Zero is the default or plain value in these three separate sets.
inline constexpr int64_t UIBarStyleDefault = 0;
inline constexpr int64_t UIBarStyleBlack = 1;
inline constexpr int64_t UIBarButtonItemStylePlain = 0;
inline constexpr int64_t UIStatusBarStyleDefault = 0;
inline constexpr int64_t UIStatusBarStyleLightContent = 1;

inline constexpr int64_t UIUserInterfaceLayoutDirectionLeftToRight = 0;
inline constexpr int64_t UIUserInterfaceLayoutDirectionRightToLeft = 1;

inline constexpr int64_t UIImpactFeedbackStyleLight = 0;
inline constexpr int64_t UIImpactFeedbackStyleMedium = 1;
inline constexpr int64_t UIImpactFeedbackStyleHeavy = 2;

// An NSString constant of UIKit, as its text.
inline constexpr const char* UICollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
