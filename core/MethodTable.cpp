/*
 * Installs the extension's methods into the host's classes by walking one static table.
 * methodTable() forms its rows through replaced() and added(), the former also checking at compile
 * time that the slot for the saved original fits the new function. installMethodTable() then turns
 * the class and selector names of a row into runtime handles and passes them to the hooking
 * library or the runtime. Rows of one class must stand together to share a lookup, because the
 * walk remembers just the last class.
 */
#include "core/MethodTable.h"

#include "core/Hooks.h"

namespace cairn {

using namespace hooks;

// Row by row, in the order the methods are installed. The rows are made in place, once, where
// the table lives: no list is built on the stack and copied to the heap at load.
std::span<const MethodRow> methodTable() {
    // clang-format off
    static const MethodRow table[] = {
        // SBFolderController
        replaced( 1, "SBFolderController", "viewDidLayoutSubviews", &SBFolderController::viewDidLayoutSubviews, SBFolderController::orig::viewDidLayoutSubviews),
        replaced( 2, "SBFolderController", "folderControllerWillClose:", &SBFolderController::folderControllerWillClose, SBFolderController::orig::folderControllerWillClose),
        // SBIconListModel
        replaced( 3, "SBIconListModel", "insertIcon:atIndex:", &SBIconListModel::insertIcon_atIndex, SBIconListModel::orig::insertIcon_atIndex),
        replaced( 4, "SBIconListModel", "insertIcon:atIndex:options:", &SBIconListModel::insertIcon_atIndex_options, SBIconListModel::orig::insertIcon_atIndex_options),
        // SBIconView
        added   ( 5, "SBIconView", "cairnInit", "v@:", &SBIconView::cairnInit),
        replaced( 6, "SBIconView", "initWithContentType:", &SBIconView::initWithContentType, SBIconView::orig::initWithContentType),
        replaced( 7, "SBIconView", "addGesturesAndInteractionsIfNecessary", &SBIconView::addGesturesAndInteractionsIfNecessary, SBIconView::orig::addGesturesAndInteractionsIfNecessary),
        replaced( 8, "SBIconView", "didMoveToWindow", &SBIconView::didMoveToWindow, SBIconView::orig::didMoveToWindow),
        added   ( 9, "SBIconView", "hideIfNecessary", "v@:", &SBIconView::hideIfNecessary),
        added   (10, "SBIconView", "didSwipe", "v@:", &SBIconView::didSwipe),
        replaced(11, "SBIconView", "prepareForReuse", &SBIconView::prepareForReuse, SBIconView::orig::prepareForReuse),
        added   (12, "SBIconView", "expandIcon:", "v@:B", &SBIconView::expandIcon),
        added   (13, "SBIconView", "expandSubiconsLeftEdge:rightEdge:topRow:bottomRow:animated:", "v@:BBBBB", &SBIconView::expandSubiconsLeftEdge_rightEdge_topRow_bottomRow_animated),
        added   (14, "SBIconView", "collapseSubicons:", "v@:B", &SBIconView::collapseSubicons),
        added   (15, "SBIconView", "removeGrabbers", "v@:", &SBIconView::removeGrabbers),
        added   (16, "SBIconView", "createGrabbersIfNecessary", "v@:", &SBIconView::createGrabbersIfNecessary),
        replaced(17, "SBIconView", "setIconContentScale:", &SBIconView::setIconContentScale, SBIconView::orig::setIconContentScale),
        added   (18, "SBIconView", "createGrabberForIndex:", "v@:i", &SBIconView::createGrabberForIndex),
        replaced(19, "SBIconView", "touchesBegan:withEvent:", &SBIconView::touchesBegan_withEvent, SBIconView::orig::touchesBegan_withEvent),
        added   (20, "SBIconView", "grabbers", "@@:", &SBIconView::grabbers),
        added   (21, "SBIconView", "setGrabbers:", "v@:@", &SBIconView::setGrabbers),
        added   (22, "SBIconView", "subicons", "@@:", &SBIconView::subicons),
        added   (23, "SBIconView", "setSubicons:", "v@:@", &SBIconView::setSubicons),
        added   (24, "SBIconView", "cairnSwipeGesture", "@@:", &SBIconView::cairnSwipeGesture),
        added   (25, "SBIconView", "setCairnSwipeGesture:", "v@:@", &SBIconView::setCairnSwipeGesture),
        // SBIconTapGestureRecognizer
        replaced(26, "SBIconTapGestureRecognizer", "touchesEnded:withEvent:", &SBIconTapGestureRecognizer::touchesEnded_withEvent, SBIconTapGestureRecognizer::orig::touchesEnded_withEvent),
        // SBSearchGesture
        replaced(27, "SBSearchGesture", "init", &SBSearchGesture::init, SBSearchGesture::orig::init),
        replaced(28, "SBSearchGesture", "setDisabled:forReason:", &SBSearchGesture::setDisabled_forReason, SBSearchGesture::orig::setDisabled_forReason),
        // SBIconScrollView
        replaced(29, "SBIconScrollView", "setContentOffset:", &SBIconScrollView::setContentOffset, SBIconScrollView::orig::setContentOffset),
        // SBDockView
        replaced(30, "SBDockView", "didMoveToWindow", &SBDockView::didMoveToWindow, SBDockView::orig::didMoveToWindow),
        // UIStatusBar
        replaced(31, "UIStatusBar", "initWithFrame:", &UIStatusBar::initWithFrame, UIStatusBar::orig::initWithFrame),
        // SBIconController
        replaced(32, "SBIconController", "iconAllowsBadging:", &SBIconController::iconAllowsBadging, SBIconController::orig::iconAllowsBadging),
        replaced(33, "SBIconController", "handleHomeButtonTap", &SBIconController::handleHomeButtonTap, SBIconController::orig::handleHomeButtonTap),
        replaced(34, "SBIconController", "iconTapped:", &SBIconController::iconTapped, SBIconController::orig::iconTapped),
        replaced(35, "SBIconController", "setIsEditing:withFeedbackBehavior:", &SBIconController::setIsEditing_withFeedbackBehavior, SBIconController::orig::setIsEditing_withFeedbackBehavior),
        replaced(36, "SBIconController", "_coverSheetDidPresent:", &SBIconController::_coverSheetDidPresent, SBIconController::orig::_coverSheetDidPresent),
        // SBHIconManager
        replaced(37, "SBHIconManager", "setEditing:withFeedbackBehavior:", &SBHIconManager::setEditing_withFeedbackBehavior, SBHIconManager::orig::setEditing_withFeedbackBehavior),
        replaced(38, "SBHIconManager", "iconTapped:", &SBHIconManager::iconTapped, SBHIconManager::orig::iconTapped),
        // SBIconDragManager
        replaced(39, "SBIconDragManager", "iconViewWillBeginDrag:session:", &SBIconDragManager::iconViewWillBeginDrag_session, SBIconDragManager::orig::iconViewWillBeginDrag_session),
        // SBCoverSheetPresentationManager
        replaced(40, "SBCoverSheetPresentationManager", "_cleanupIconAnimator", &SBCoverSheetPresentationManager::_cleanupIconAnimator, SBCoverSheetPresentationManager::orig::_cleanupIconAnimator),
        // SBIconListView
        replaced(41, "SBIconListView", "didMoveToWindow", &SBIconListView::didMoveToWindow, SBIconListView::orig::didMoveToWindow),
        replaced(42, "SBIconListView", "hitTest:withEvent:", &SBIconListView::hitTest_withEvent, SBIconListView::orig::hitTest_withEvent),
        replaced(43, "SBIconListView", "configureIconView:forIcon:", &SBIconListView::configureIconView_forIcon, SBIconListView::orig::configureIconView_forIcon),
        // SBNotificationDefaults
        replaced(44, "SBNotificationDefaults", "_bindAndRegisterDefaults", &SBNotificationDefaults::_bindAndRegisterDefaults, SBNotificationDefaults::orig::_bindAndRegisterDefaults),
        // SBApplicationIcon
        replaced(45, "SBApplicationIcon", "initWithApplication:", &SBApplicationIcon::initWithApplication, SBApplicationIcon::orig::initWithApplication),
        added   (46, "SBApplicationIcon", "updateGrabberIndexes", "v@:", &SBApplicationIcon::updateGrabberIndexes),
        replaced(47, "SBApplicationIcon", "badgeNumberOrString", &SBApplicationIcon::badgeNumberOrString, SBApplicationIcon::orig::badgeNumberOrString),
        replaced(48, "SBApplicationIcon", "accessoryTextForLocation:", &SBApplicationIcon::accessoryTextForLocation, SBApplicationIcon::orig::accessoryTextForLocation),
        replaced(49, "SBApplicationIcon", "accessoryTypeForLocation:", &SBApplicationIcon::accessoryTypeForLocation, SBApplicationIcon::orig::accessoryTypeForLocation),
        replaced(50, "SBApplicationIcon", "noteBadgeDidChange", &SBApplicationIcon::noteBadgeDidChange, SBApplicationIcon::orig::noteBadgeDidChange),
        replaced(51, "SBApplicationIcon", "setBadge:", &SBApplicationIcon::setBadge, SBApplicationIcon::orig::setBadge),
        replaced(52, "SBApplicationIcon", "completeUninstall", &SBApplicationIcon::completeUninstall, SBApplicationIcon::orig::completeUninstall),
        added   (53, "SBApplicationIcon", "grabberIndexes", "@@:", &SBApplicationIcon::grabberIndexes),
        added   (54, "SBApplicationIcon", "setGrabberIndexes:", "v@:@", &SBApplicationIcon::setGrabberIndexes),
        added   (55, "SBApplicationIcon", "folder", "@@:", &SBApplicationIcon::folder),
        added   (56, "SBApplicationIcon", "setFolder:", "v@:@", &SBApplicationIcon::setFolder),
        // SBApplication
        replaced(57, "SBApplication", "setBadgeNumberOrString:", &SBApplication::setBadgeNumberOrString, SBApplication::orig::setBadgeNumberOrString),
        replaced(58, "SBApplication", "setBadgeValue:", &SBApplication::setBadgeValue, SBApplication::orig::setBadgeValue),
        // SBFloatingDockPlatterView
        replaced(59, "SBFloatingDockPlatterView", "setClipsToBounds:", &SBFloatingDockPlatterView::setClipsToBounds, SBFloatingDockPlatterView::orig::setClipsToBounds),
        replaced(60, "SBFloatingDockPlatterView", "setSubstitutedBackdropView:", &SBFloatingDockPlatterView::setSubstitutedBackdropView, SBFloatingDockPlatterView::orig::setSubstitutedBackdropView),
        replaced(61, "SBFloatingDockPlatterView", "substitutedBackdropView", &SBFloatingDockPlatterView::substitutedBackdropView, SBFloatingDockPlatterView::orig::substitutedBackdropView),
        // SBUIForceTouchGestureRecognizer
        replaced(62, "SBUIForceTouchGestureRecognizer", "touchesBegan:withEvent:", &SBUIForceTouchGestureRecognizer::touchesBegan_withEvent, SBUIForceTouchGestureRecognizer::orig::touchesBegan_withEvent),
        added   (63, "SBUIForceTouchGestureRecognizer", "oldView", "@@:", &SBUIForceTouchGestureRecognizer::oldView),
        added   (64, "SBUIForceTouchGestureRecognizer", "setOldView:", "v@:@", &SBUIForceTouchGestureRecognizer::setOldView),
        // SBUIIconForceTouchViewController
        replaced(65, "SBUIIconForceTouchViewController", "dismissAnimated:withCompletionHandler:", &SBUIIconForceTouchViewController::dismissAnimated_withCompletionHandler, SBUIIconForceTouchViewController::orig::dismissAnimated_withCompletionHandler),
        // SpringBoard
        replaced(66, "SpringBoard", "applicationDidFinishLaunching:", &SpringBoard::applicationDidFinishLaunching, SpringBoard::orig::applicationDidFinishLaunching),
        // SBIconViewMap
        replaced(67, "SBIconViewMap", "configureIconView:", &SBIconViewMap::configureIconView, SBIconViewMap::orig::configureIconView),
    };
    // clang-format on
    return table;
}

}  // namespace cairn

namespace cairn {

// Meant to run once per process. On a second walk the hooking library would find the extension's
// own function in place and save that as the original, so a replacement that calls its original
// would call itself without end. The host's classes must already be loaded: one that appears after
// the walk gets none of its rows.
void installMethodTable() {
    // Null until the first row has been read. The test below relies on this, since a string_view
    // must not be made from a null pointer.
    const char* lastName = nullptr;
    // Carried from row to row while the class name stays the same. A failed lookup is carried too,
    // so an absent class is also searched for just once per run of rows.
    objc::Class cls = nullptr;
    // The first call to methodTable() builds the rows, and the span stays valid afterwards because
    // the table is static. Position alone sets the order; `number` is not read here. An earlier
    // row is live before a later one is installed: `cairnInit` from row 5 exists by the time row 6
    // replaces `initWithContentType:`.
    for (const MethodRow& row : methodTable()) {
        // Names are compared by their characters, as equal literals in different rows need not
        // share an address. Rows 5 to 25 all name SBIconView, so row 5 does the lookup and the
        // next 20 reuse it; row 26 names another class and starts afresh. The 67 rows thus cost 21
        // lookups. A class split into two runs would still install correctly, with one lookup
        // more.
        if (!lastName || std::string_view(lastName) != row.className) {
            lastName = row.className;
            // This is the class itself, not its metaclass, so a row can reach instance methods
            // only. A class method would need object_getClass(cls) as the target.
            cls = objc::objc_getClass(row.className);
        }
        // Only this row is passed over, and the walk goes on. If SBHIconManager is absent, row 37
        // looks it up and gets null, row 38 skips on the same null, and row 39 looks up its own
        // class. The slot of a skipped replacement is left unfilled, so its original must not be
        // called.
        if (!cls) continue;  // the running host lacks the class: the row has no effect
        // Registering yields the one selector for this exact text, colons included: `iconTapped:`
        // and `iconTapped` are different methods. A misspelt name is not refused here; it simply
        // becomes a selector that the host never sends.
        objc::SEL sel = objc::sel_registerName(row.selector);
        // The kind decides which fields are filled. A replacement has `original`, where the host's
        // implementation is stored for the hook to call, and no `types`, since the existing method
        // keeps its encoding. An added method has the reverse, and its encoding must match its
        // function: `expandIcon:` in row 12 has "v@:B", which is a void result, the receiver, the
        // selector and one bool. class_addMethod does not overwrite a method the class itself
        // defines, though it does override an inherited one.
        if (row.kind == MethodKind::Replaced)
            objc::MSHookMessageEx(cls, sel, row.imp, row.original);
        else
            objc::class_addMethod(cls, sel, row.imp, row.types);
    }
}

}  // namespace cairn
