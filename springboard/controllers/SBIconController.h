// The home screen's controller: one per process. It owns the root folder controller, the open
// folder, the search gesture, the drag manager and the quick-action menu, launches apps from
// icon taps and answers the home button.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/UIView.h"
#include "runtime/objc.h"

// Runtime methods (selector: C++ signature):
//   class method sharedInstance -> id
//   Legacy only: model -> SBIconModel; setIsEditing: (bool) -- sends setIsEditing:withFeedbackBehavior:
//     with 0; setIsEditing:withFeedbackBehavior: (bool, int64_t); iconTapped: (id icon view);
//     homescreenIconAccessoryViewMap -> id
//   Modern only: iconManager -> SBHIconManager
//   both: isEditing -> bool (Modern: the manager's); iconAllowsBadging: (id icon) -> bool;
//     handleHomeButtonTap; _coverSheetDidPresent: (id); _rootFolderController -> id;
//     _currentFolderController -> id (the open folder's controller, else the root's);
//     rootFolder -> SBRootFolder; iconDragManager -> SBIconDragManager;
//     presentForceTouchMenuForIconView: (id icon view) -- sent by the force-touch recogniser;
//     openFolderForIcon: (id SBFolderIcon) -- presents that folder over the pages;
//     closeFolderAnimated: (bool) -- sends folderControllerWillClose: to the open folder's controller
class SBIconController : public objc::Object {
public:
    bool m_editing = false;                    // Legacy; Modern keeps it in the manager
    id m_iconManager;                          // Modern
    id m_accessoryViewMap;                     // Legacy
    id m_rootFolderController;                 // SBRootFolderController, made when the home screen is built
    id m_openFolderController;                 // the SBFolderController presented over the pages, or nil
    std::shared_ptr<UIView> m_folderBackdrop;  // takes taps outside the open folder
    bool m_animateFolderClose = true;          // what closeFolderAnimated: asked for the close under way
    id m_dragManager;
    id m_searchGesture;
    id m_forceTouchController;  // the quick-action menu shown, or nil
    UIWindowRef m_homeWindow;
    UIWindowRef m_statusBarWindow;
};
Class SBIconControllerClass();

namespace springboard {

std::shared_ptr<SBIconController> iconController();  // the shared instance

// Whether the home screen is in edit mode, whichever object keeps it on this generation.
bool homeScreenIsEditing();
// The host's side of an edit-mode change: every list view shown (pages, dock, open folder) and
// with it every icon view enters or leaves editing.
void showEditing(bool editing);

// The icon view's icon's app comes to the front (unless editing), or a folder icon opens its
// folder. The body of both generations' iconTapped:.
void handleIconTap(const id& iconView);

}  // namespace springboard
