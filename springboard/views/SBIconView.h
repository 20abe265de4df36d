// The view of one icon: its image, its label below the image, the badge accessory view and the
// recognisers a user's touches meet (tap to launch, firm press for the quick actions, long press
// to drag). Made only through the runtime: alloc + initWithContentType: (or initWithFrame:), then
// addGesturesAndInteractionsIfNecessary, then setIcon:.
#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIView.h"

class SBIconBadgeView;

// Runtime methods (selector: C++ signature):
//   initWithContentType: (int64_t) -> id;  initWithFrame: (CGRect) -> id (60 x 60 whatever is asked
//     of init/new; initWithFrame: keeps the frame given)
//   icon -> id; setIcon: (id)  -- the image, label and badge follow the icon
//   iconContentScale -> double; setIconContentScale: (double)  -- scales the image about its centre
//   isLabelHidden -> bool; setLabelHidden: (bool)
//   delegate -> id; setDelegate: (id)  -- weak; unset: SBHIconManager (Modern) / SBIconController
//     (Legacy), so a fresh icon view launches through the host
//   location -> int64_t; setLocation: (int64_t)  -- the accessory location passed to the icon
//   addGesturesAndInteractionsIfNecessary  -- once per view: one SBIconTapGestureRecognizer, one
//     SBUIForceTouchGestureRecognizer, one drag long press
//   appIconForceTouchGestureRecognizer -> id
//   tapGestureDidChange: (id)  -- the tap's action: iconTapped: to the delegate unless editing
//   dragGestureDidChange: (id)  -- the long press's action: the drag (SBIconDragManager)
//   _updateAccessoryView  -- reads the badge of the icon again (sent when its badge changes)
//   isEditing -> bool; setEditing:animated: (bool, bool)  -- edit mode: the view jiggles (a small
//     rotation of its layer, repeated on the clock, out of step with its neighbours) and an icon
//     whose isUninstallSupported answers YES shows its delete badge (SBCloseBoxView) on the
//     top-left corner; the list views set it on the icon views they show
//   prepareForReuse, didMoveToWindow, touchesBegan:withEvent: (id, id), hitTest:withEvent:
// Class methods: defaultIconSize -> CGSize (Modern only; 60 x 60)
// Instance variables: "_accessoryView" (the SBIconBadgeView, or nil before the first icon)
class SBIconView : public UIView {
public:
    const id& icon() const { return m_icon; }
    const std::shared_ptr<UIImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<UILabel>& labelView() const { return m_labelView; }
    const std::shared_ptr<SBIconBadgeView>& accessoryView() const { return m_accessoryView; }
    double iconContentScale() const { return m_iconContentScale; }
    bool isLabelHidden() const { return m_labelHidden; }
    int64_t contentType() const { return m_contentType; }
    int64_t location() const { return m_location; }
    const id& tapGestureRecognizer() const { return m_tapRecognizer; }
    const id& forceTouchGestureRecognizer() const { return m_forceTouchRecognizer; }
    const id& dragGestureRecognizer() const { return m_dragRecognizer; }
    bool isDragging() const { return m_dragging; }
    bool isEditing() const { return m_editing; }
    const UIViewRef& closeBox() const { return m_closeBox; }

    // The badge text shown now, empty when the badge view is hidden or absent.
    std::string badgeText() const;

    // C++ paths that do what the runtime methods do (for the host's own code that does not need
    // to be seen by replacements, e.g. building views in tests).
    void applyIcon(const id& icon);  // body of setIcon:
    void updateAccessoryView();      // body of _updateAccessoryView
    void applyIconContentScale(double scale);
    void applyEditing(bool editing);  // body of setEditing:animated:

    id m_icon;
    std::shared_ptr<UIImageView> m_imageView;
    std::shared_ptr<UILabel> m_labelView;
    std::shared_ptr<SBIconBadgeView> m_accessoryView;
    weak_id m_delegate;
    bool m_hasDelegate = false;  // a delegate was set (possibly to nil)
    double m_iconContentScale = 1;
    bool m_labelHidden = false;
    int64_t m_contentType = 0;
    int64_t m_location = 0;
    id m_tapRecognizer;
    id m_forceTouchRecognizer;
    id m_dragRecognizer;
    bool m_gesturesAdded = false;
    bool m_dragging = false;
    bool m_editing = false;
    UIViewRef m_closeBox;  // the delete badge while editing, for an app that can be deleted
    CGPoint m_dragStartCenter{};
    CGPoint m_dragStartTouch{};               // where the long press began, in the superview
    std::shared_ptr<void> m_iconObservation;  // the icon's badge observer; dropping it unsubscribes

    void setUpSubviews();  // image view, label; run by every initialiser
};
Class SBIconViewClass();

// A folder's icon (icon is an SBFolderIcon); no stack gestures, per the extension.
class SBFolderIconView : public SBIconView {};
Class SBFolderIconViewClass();

// Icon views of the car display: registered, never shown.
class SBStarkIconView : public SBIconView {};
Class SBStarkIconViewClass();

// The icon view class that shows an icon: SBFolderIconView for a folder icon, else SBIconView.
Class iconViewClassForIcon(const id& icon);

// Makes an icon view the way the host does: alloc + initWithContentType: 0,
// addGesturesAndInteractionsIfNecessary, setIcon:, all sent through the runtime.
std::shared_ptr<SBIconView> makeIconView(const id& icon);

namespace springboard::views {

// The icon image of an installed app, as its icon views show it; null when it is not installed.
// The platform's private app-icon lookup answers with it once the home screen has booted.
std::shared_ptr<UIImage> applicationIconImage(const std::string& bundleID);

}  // namespace springboard::views
