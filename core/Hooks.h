// The extension's replacement and added methods, one block per host class in the order of the
// method table (MethodTable.cpp). A replacement calls the host's implementation through its
// slot in `orig`; each is defined in the file of the behaviour it belongs to.
#pragma once

#include <functional>

#include "platform/coregraphics/geometry.h"
#include "runtime/objc.h"

namespace cairn::hooks {

using objc::SEL;

namespace SBFolderController {
namespace orig {
// A slot's type lists only the method's own arguments. The receiver and selector are still passed
// at the call, as in orig::_cleanupIconAnimator(self, cmd), so void() here pairs with a
// replacement taking (Object*, SEL).
extern objc::Original<void()> viewDidLayoutSubviews;
extern objc::Original<void(objc::Object*)> folderControllerWillClose;
}  // namespace orig
// The runtime hands an implementation its receiver and selector first, then the arguments in
// selector order. Return and argument types must match the host's method, because callers have
// already placed the values by that signature.
void viewDidLayoutSubviews(objc::Object*, SEL);
void folderControllerWillClose(objc::Object*, SEL, objc::Object*);
}  // namespace SBFolderController

namespace SBIconListModel {
namespace orig {
// An underscore between words stands for a colon: insertIcon:atIndex: here,
// insertIcon:atIndex:options: below. Each selector has its own slot, and should the host implement
// one by sending the other, both replacements run for a single insertion.
extern objc::Original<objc::id(objc::Object*, uint64_t)> insertIcon_atIndex;
extern objc::Original<objc::id(objc::Object*, uint64_t, uint64_t)> insertIcon_atIndex_options;
}  // namespace orig
objc::id insertIcon_atIndex(objc::Object*, SEL, objc::Object*, uint64_t);
objc::id insertIcon_atIndex_options(objc::Object*, SEL, objc::Object*, uint64_t, uint64_t);
}  // namespace SBIconListModel

namespace SBIconView {
namespace orig {
// An initializer may return nil or an object other than the one it was sent to, so work after the
// host's call belongs on the returned object, not on self.
extern objc::Original<objc::id(int64_t)> initWithContentType;
extern objc::Original<void()> addGesturesAndInteractionsIfNecessary;
extern objc::Original<void()> didMoveToWindow;
extern objc::Original<void()> prepareForReuse;
extern objc::Original<void(double)> setIconContentScale;
extern objc::Original<void(objc::Object*, objc::Object*)> touchesBegan_withEvent;
}  // namespace orig
// No slot in orig matches this name: it is a method added to the host class, with no host
// implementation to fall back on. The same holds for the other declarations here that lack a slot.
void cairnInit(objc::Object*, SEL);
objc::id initWithContentType(objc::Object*, SEL, int64_t);
void addGesturesAndInteractionsIfNecessary(objc::Object*, SEL);
// UIKit sends this when a view leaves a window as well as when it enters one, so the window can be
// nil here.
void didMoveToWindow(objc::Object*, SEL);
void hideIfNecessary(objc::Object*, SEL);
void didSwipe(objc::Object*, SEL);
void prepareForReuse(objc::Object*, SEL);
void expandIcon(objc::Object*, SEL, bool);
// Five bools in a row, so two swapped arguments still compile. After self and the selector, (true,
// false, true, false, true) means left edge, top row and animated.
void expandSubiconsLeftEdge_rightEdge_topRow_bottomRow_animated(objc::Object*, SEL, bool, bool, bool, bool, bool);
void collapseSubicons(objc::Object*, SEL, bool);
void removeGrabbers(objc::Object*, SEL);
void createGrabbersIfNecessary(objc::Object*, SEL);
void setIconContentScale(objc::Object*, SEL, double);
// The index is 32 bits wide, unlike the 64-bit indexes of the list model above, so a message sent
// to this method must pass an int32_t.
void createGrabberForIndex(objc::Object*, SEL, int32_t);
void touchesBegan_withEvent(objc::Object*, SEL, objc::Object*, objc::Object*);
objc::id grabbers(objc::Object*, SEL);
// The getter returns an id, while the setter receives a bare pointer. A setter that keeps the
// object must take its own reference, as strongSetter in Classes.h does with value->self(), and
// must accept null.
void setGrabbers(objc::Object*, SEL, objc::Object*);
objc::id subicons(objc::Object*, SEL);
void setSubicons(objc::Object*, SEL, objc::Object*);
objc::id cairnSwipeGesture(objc::Object*, SEL);
void setCairnSwipeGesture(objc::Object*, SEL, objc::Object*);
}  // namespace SBIconView

namespace SBIconTapGestureRecognizer {
namespace orig {
extern objc::Original<void(objc::Object*, objc::Object*)> touchesEnded_withEvent;
}  // namespace orig
void touchesEnded_withEvent(objc::Object*, SEL, objc::Object*, objc::Object*);
}  // namespace SBIconTapGestureRecognizer

namespace SBSearchGesture {
namespace orig {
extern objc::Original<objc::id()> init;
// The flag comes before the reason, following the selector setDisabled:forReason:.
extern objc::Original<void(bool, objc::Object*)> setDisabled_forReason;
}  // namespace orig
objc::id init(objc::Object*, SEL);
void setDisabled_forReason(objc::Object*, SEL, bool, objc::Object*);
}  // namespace SBSearchGesture

namespace SBIconScrollView {
namespace orig {
// The point travels by value as two doubles, so the declared type decides which registers are
// read; a pointer or a pair of integers here would read the wrong ones.
extern objc::Original<void(CGPoint)> setContentOffset;
}  // namespace orig
void setContentOffset(objc::Object*, SEL, CGPoint);
}  // namespace SBIconScrollView

namespace SBDockView {
namespace orig {
extern objc::Original<void()> didMoveToWindow;
}  // namespace orig
void didMoveToWindow(objc::Object*, SEL);
}  // namespace SBDockView

namespace UIStatusBar {
namespace orig {
extern objc::Original<objc::id(CGRect)> initWithFrame;
}  // namespace orig
objc::id initWithFrame(objc::Object*, SEL, CGRect);
}  // namespace UIStatusBar

namespace SBIconController {
namespace orig {
extern objc::Original<bool(objc::Object*)> iconAllowsBadging;
extern objc::Original<void()> handleHomeButtonTap;
// SBHIconManager below has an iconTapped of its own. The namespaces keep the two slots apart;
// calling the other class's slot would run its implementation on a receiver of the wrong class.
extern objc::Original<void(objc::Object*)> iconTapped;
extern objc::Original<void(bool, int64_t)> setIsEditing_withFeedbackBehavior;
// The leading underscore is part of the selector and not a colon: this is _coverSheetDidPresent:,
// with one argument.
extern objc::Original<void(objc::Object*)> _coverSheetDidPresent;
}  // namespace orig
bool iconAllowsBadging(objc::Object*, SEL, objc::Object*);
void handleHomeButtonTap(objc::Object*, SEL);
void iconTapped(objc::Object*, SEL, objc::Object*);
void setIsEditing_withFeedbackBehavior(objc::Object*, SEL, bool, int64_t);
void _coverSheetDidPresent(objc::Object*, SEL, objc::Object*);
}  // namespace SBIconController

namespace SBHIconManager {
namespace orig {
extern objc::Original<void(bool, int64_t)> setEditing_withFeedbackBehavior;
extern objc::Original<void(objc::Object*)> iconTapped;
}  // namespace orig
void setEditing_withFeedbackBehavior(objc::Object*, SEL, bool, int64_t);
void iconTapped(objc::Object*, SEL, objc::Object*);
}  // namespace SBHIconManager

namespace SBIconDragManager {
namespace orig {
extern objc::Original<void(objc::Object*, objc::Object*)> iconViewWillBeginDrag_session;
}  // namespace orig
void iconViewWillBeginDrag_session(objc::Object*, SEL, objc::Object*, objc::Object*);
}  // namespace SBIconDragManager

namespace SBCoverSheetPresentationManager {
namespace orig {
extern objc::Original<void()> _cleanupIconAnimator;
}  // namespace orig
// The host's clean-up is skipped only when expandedIconView is set and "enabled" is true; with
// "enabled" false it runs even if a view is still set. The clash check follows in both cases and
// keeps its last answers in an unlocked static, so this must stay on the main thread.
void _cleanupIconAnimator(objc::Object*, SEL);
}  // namespace SBCoverSheetPresentationManager

namespace SBIconListView {
namespace orig {
extern objc::Original<void()> didMoveToWindow;
// The point is in the receiver's own coordinates, and a nil result means that neither this view
// nor its subviews take the touch.
extern objc::Original<objc::id(CGPoint, objc::Object*)> hitTest_withEvent;
extern objc::Original<void(objc::Object*, objc::Object*)> configureIconView_forIcon;
}  // namespace orig
void didMoveToWindow(objc::Object*, SEL);
objc::id hitTest_withEvent(objc::Object*, SEL, CGPoint, objc::Object*);
void configureIconView_forIcon(objc::Object*, SEL, objc::Object*, objc::Object*);
}  // namespace SBIconListView

namespace SBNotificationDefaults {
namespace orig {
extern objc::Original<void()> _bindAndRegisterDefaults;
}  // namespace orig
void _bindAndRegisterDefaults(objc::Object*, SEL);
}  // namespace SBNotificationDefaults

namespace SBApplicationIcon {
namespace orig {
extern objc::Original<objc::id(objc::Object*)> initWithApplication;
extern objc::Original<objc::id()> badgeNumberOrString;
// This returns an object and the next method an integer, for the same location argument; their
// names differ only in Text and Type.
extern objc::Original<objc::id(int64_t)> accessoryTextForLocation;
extern objc::Original<int64_t(int64_t)> accessoryTypeForLocation;
extern objc::Original<void()> noteBadgeDidChange;
extern objc::Original<void(objc::Object*)> setBadge;
extern objc::Original<void()> completeUninstall;
}  // namespace orig
objc::id initWithApplication(objc::Object*, SEL, objc::Object*);
void updateGrabberIndexes(objc::Object*, SEL);
objc::id badgeNumberOrString(objc::Object*, SEL);
objc::id accessoryTextForLocation(objc::Object*, SEL, int64_t);
int64_t accessoryTypeForLocation(objc::Object*, SEL, int64_t);
void noteBadgeDidChange(objc::Object*, SEL);
void setBadge(objc::Object*, SEL, objc::Object*);
void completeUninstall(objc::Object*, SEL);
objc::id grabberIndexes(objc::Object*, SEL);
// Indexes pass through this pair as one object, not as a plain integer, so nil is a possible value
// for readers to handle.
void setGrabberIndexes(objc::Object*, SEL, objc::Object*);
objc::id folder(objc::Object*, SEL);
void setFolder(objc::Object*, SEL, objc::Object*);
}  // namespace SBApplicationIcon

namespace SBApplication {
namespace orig {
// Both badge setters take a single object, so a call through the wrong one of these two slots
// would compile unnoticed.
extern objc::Original<void(objc::Object*)> setBadgeNumberOrString;
extern objc::Original<void(objc::Object*)> setBadgeValue;
}  // namespace orig
void setBadgeNumberOrString(objc::Object*, SEL, objc::Object*);
void setBadgeValue(objc::Object*, SEL, objc::Object*);
}  // namespace SBApplication

namespace SBFloatingDockPlatterView {
namespace orig {
extern objc::Original<void(bool)> setClipsToBounds;
extern objc::Original<void(objc::Object*)> setSubstitutedBackdropView;
// Getter and setter are both replaced, so a message sent from either replacement re-enters the
// extension's code; the slots reach the host directly.
extern objc::Original<objc::id()> substitutedBackdropView;
}  // namespace orig
void setClipsToBounds(objc::Object*, SEL, bool);
void setSubstitutedBackdropView(objc::Object*, SEL, objc::Object*);
objc::id substitutedBackdropView(objc::Object*, SEL);
}  // namespace SBFloatingDockPlatterView

namespace SBUIForceTouchGestureRecognizer {
namespace orig {
extern objc::Original<void(objc::Object*, objc::Object*)> touchesBegan_withEvent;
}  // namespace orig
void touchesBegan_withEvent(objc::Object*, SEL, objc::Object*, objc::Object*);
objc::id oldView(objc::Object*, SEL);
void setOldView(objc::Object*, SEL, objc::Object*);
}  // namespace SBUIForceTouchGestureRecognizer

namespace SBUIIconForceTouchViewController {
namespace orig {
extern objc::Original<void(bool, std::function<void()>)> dismissAnimated_withCompletionHandler;
}  // namespace orig
// The handler arrives by value, so a copy can outlive this call. It may be empty, and invoking an
// empty std::function throws, so test it first; if it is neither passed on nor invoked, the
// caller's completion work never runs.
void dismissAnimated_withCompletionHandler(objc::Object*, SEL, bool, std::function<void()>);
}  // namespace SBUIIconForceTouchViewController

namespace SpringBoard {
namespace orig {
extern objc::Original<void(objc::Object*)> applicationDidFinishLaunching;
}  // namespace orig
// UIKit sends this once per process, after launch.
void applicationDidFinishLaunching(objc::Object*, SEL, objc::Object*);
}  // namespace SpringBoard

namespace SBIconViewMap {
namespace orig {
extern objc::Original<void(objc::Object*)> configureIconView;
}  // namespace orig
void configureIconView(objc::Object*, SEL, objc::Object*);
}  // namespace SBIconViewMap

}  // namespace cairn::hooks
