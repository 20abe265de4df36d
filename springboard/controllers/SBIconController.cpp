/*
 * Holds the home screen's state, such as the open folder and the search gesture, and answers the
 * messages that change it. A tap comes in as iconTapped: and goes through handleIconTap(), which
 * opens a folder or launches an app. presentFolder() gives each folder controller a close handler;
 * closeFolderAnimated: asks that controller to close, and the handler clears the state and removes
 * the views. The edit flag lives in m_iconManager on Modern and in this object otherwise, so
 * shared code goes through homeScreenIsEditing() and stopEditing().
 */
#include "springboard/controllers/SBIconController.h"

#include "platform/foundation/values.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "springboard/controllers/SBHIconManager.h"
#include "springboard/controllers/SBIconDragManager.h"
#include "springboard/controllers/SBSearchGesture.h"
#include "springboard/controllers/SBUIIconForceTouchViewController.h"
#include "springboard/controllers/SpringBoardApplication.h"
#include "springboard/controllers/controllers.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/model/SBNotificationDefaults.h"
#include "springboard/views/FolderZoom.h"
#include "springboard/views/SBFolderController.h"
#include "springboard/views/SBIconAccessoryViewPool.h"
#include "springboard/views/SBIconGestureRecognizers.h"
#include "springboard/views/SBIconListView.h"
#include "springboard/views/SBIconScrollView.h"
#include "springboard/views/SBIconView.h"

using namespace objc;
using springboard::controllers::isModern;

namespace {

// The object that keeps edit mode on this generation and its setter's selector.
id editModeOwner() {
    auto controller = springboard::iconController();
    return isModern() ? controller->m_iconManager : id(controller);
}

// The setter's name differs along with its owner. The host's version of either one ends in
// showEditing(false), so the icon lists follow.
void stopEditing() {
    if (isModern())
        send(editModeOwner(), "setEditing:"_sel, false);
    else
        send(editModeOwner(), "setIsEditing:"_sel, false);
}

bool allowsBadging(Object* icon) {
    std::string bundleID = ns::text(send<id>(icon, "applicationBundleID"_sel));
    if (bundleID.empty()) return true;  // folders show their apps' sum
    id enabled = send<id>(springboard::notificationDefaults(), "displayIDsWithBadgingEnabled"_sel);
    id key = ns::str(bundleID);
    // The enabled IDs may come as a set or as an array, and both are searched. An ID found in
    // neither gives false, so an app is badged only when it is listed.
    if (auto* set = dynamic_cast<NSSet*>(enabled.get())) return set->contains(key);
    if (auto* list = ns::asArray(enabled))
        for (const id& entry : *list)
            if (ns::equal(entry, key)) return true;
    return false;
}

// The frame in the home window of the icon view showing `folderIcon` on the page shown or in
// the dock, when there is one.
std::optional<CGRect> folderIconFrame(SBIconController* self, const id& folderIcon) {
    auto root = cast<SBRootFolderController>(self->m_rootFolderController);
    if (!root || !self->m_homeWindow) return std::nullopt;
    // The page shown is tried before the dock. A folder icon on any other page is not found: with
    // page 1 showing, an icon on page 2 gives nullopt, and the zoom must do without a frame.
    for (const auto& list : {root->currentListView(), root->dockListView()}) {
        if (!list) continue;
        for (const auto& view : list->iconViews())
            if (view->icon() == folderIcon && view->window())
                return view->convertRectToView(view->bounds(), self->m_homeWindow.get());
    }
    return std::nullopt;
}

// The order matters here: an older folder is closed, the backdrop goes in, the folder's view goes
// above it, layout runs, and then the zoom starts from the icon's frame. An icon without a folder,
// or a missing home window, changes nothing.
void presentFolder(SBIconController* self, const id& folderIcon) {
    id folder = send<id>(folderIcon, "folder"_sel);
    if (!folder || !self->m_homeWindow) return;
    // One folder is open at a time. The old one's close handler clears m_folderBackdrop and
    // m_openFolderController, which are assigned anew below.
    if (self->m_openFolderController) send(self, "closeFolderAnimated:"_sel, false);

    // A backdrop over the pages hides them and takes the taps outside the folder.
    auto backdrop = send<UIViewRef>(alloc(UIVisualEffectViewClass()), "initWithEffect:"_sel,
                                    send<id>(UIBlurEffectClass(), "effectWithStyle:"_sel, int64_t{2}));
    send(backdrop, "setFrame:"_sel, self->m_homeWindow->bounds());
    id tap = send<id>(alloc(UITapGestureRecognizerClass()), "initWithTarget:action:"_sel, self->self(),
                      "_folderBackdropTapped:"_sel);
    backdrop->addGestureRecognizer(tap);
    // Added before the folder's view and so beneath it; touches on the folder do not land on the
    // backdrop.
    self->m_homeWindow->addSubview(backdrop);
    self->m_folderBackdrop = backdrop;

    auto folderController = makeFolderController(folder);
    // This object owns the folder controller, which owns the handler, so a strong reference back
    // would form a cycle. The backdrop is captured strongly because the handler must still remove
    // it after m_folderBackdrop is cleared.
    weak_id weakSelf = self->self();
    weak_id weakIcon = folderIcon;
    folderController->m_closeHandler = [weakSelf, weakIcon,
                                        backdrop](const std::shared_ptr<SBFolderController>& closing) {
        auto controller = cast<SBIconController>(weakSelf.lock());
        // Taken before the state is cleared, so the view remains usable once
        // m_openFolderController has let go of its controller.
        UIViewRef view = closing->view();
        bool animated = controller && controller->m_animateFolderClose;
        std::optional<CGRect> iconFrame;
        // Measured at closing, not remembered from opening, since the icon may have moved or left
        // the page meanwhile.
        if (controller) iconFrame = folderIconFrame(controller.get(), weakIcon.lock());
        // Closed at once for the host's state; the views leave when the zoom back has ended.
        if (controller && controller->m_openFolderController == closing) {
            controller->m_folderBackdrop.reset();
            controller->m_openFolderController.reset();
        }
        // With no view there is nothing to zoom, and the backdrop goes at once.
        if (!view) {
            backdrop->removeFromSuperview();
            return;
        }
        // The completion block holds both views, which keeps them alive until the zoom has ended.
        springboard::views::zoomFolderClosed(*view, *backdrop, iconFrame, animated, [view, backdrop] {
            view->removeFromSuperview();
            backdrop->removeFromSuperview();
        });
    };
    self->m_openFolderController = folderController;
    UIViewRef view = folderController->view();
    self->m_homeWindow->addSubview(view);
    // Frames must be final before the zoom is worked out from them.
    send(self->m_homeWindow, "layoutIfNeeded"_sel);
    springboard::views::zoomFolderOpen(*view, *backdrop, folderIconFrame(self, folderIcon));
}

void defineCommonMethods(Class k) {
    class_defineClassMethod(k, "sharedInstance"_sel,
                            imp([](ClassObject*, SEL) -> id { return springboard::iconController(); }));
    class_defineMethod(k, "isEditing"_sel, imp([](SBIconController* self, SEL) {
                           return isModern() ? send<bool>(self->m_iconManager, "isEditing"_sel) : self->m_editing;
                       }));
    class_defineMethod(k, "iconAllowsBadging:"_sel,
                       imp([](SBIconController*, SEL, Object* icon) { return allowsBadging(icon); }));
    // One press undoes one thing, checked in this order: force-touch menu, foreground app,
    // revealed search, open folder, edit mode, scroll position. With a folder open while editing,
    // the first press closes the folder, the second ends editing and the third scrolls the pages
    // back to their origin. Each case returns, so a new one must be placed by its priority.
    class_defineMethod(k, "handleHomeButtonTap"_sel, imp([](SBIconController* self, SEL) {
                           auto app = springboard::springBoardApp();
                           if (auto menu = self->m_forceTouchController) {
                               send(menu, "dismissAnimated:withCompletionHandler:"_sel, false, std::function<void()>());
                               return;
                           }
                           if (app->hasForegroundApp()) {
                               send(app, "dismissForegroundApplication"_sel);
                               return;
                           }
                           if (send<bool>(self->m_searchGesture, "isRevealed"_sel)) {
                               send(self->m_searchGesture, "resetAnimated:"_sel, true);
                               return;
                           }
                           if (self->m_openFolderController) {
                               send(self, "closeFolderAnimated:"_sel, true);
                               return;
                           }
                           if (springboard::homeScreenIsEditing()) {
                               stopEditing();
                               return;
                           }
                           auto root = cast<SBFolderController>(self->m_rootFolderController);
                           auto scroll = root ? root->scrollView() : nullptr;
                           // Nothing is sent when the pages already rest at the origin.
                           if (scroll && scroll->contentOffset() != CGPointZero)
                               send(scroll, "setContentOffset:"_sel, CGPointZero);
                       }));
    // Does nothing by itself; it gives the message from SBCoverSheetPresentationManager::present()
    // a method that can be replaced.
    class_defineMethod(k, "_coverSheetDidPresent:"_sel, imp([](SBIconController*, SEL, Object*) {}));
    class_defineMethod(k, "_rootFolderController"_sel,
                       imp([](SBIconController* self, SEL) { return self->m_rootFolderController; }));
    class_defineMethod(k, "_currentFolderController"_sel, imp([](SBIconController* self, SEL) {
                           // An open folder takes precedence; with none open the root controller
                           // is the current one.
                           return self->m_openFolderController ? self->m_openFolderController
                                                               : self->m_rootFolderController;
                       }));
    class_defineMethod(k, "rootFolder"_sel, imp([](SBIconController*, SEL) -> id {
                           auto model = springboard::iconModel();
                           return model ? model->rootFolder() : nullptr;
                       }));
    class_defineMethod(k, "iconDragManager"_sel, imp([](SBIconController* self, SEL) { return self->m_dragManager; }));
    class_defineMethod(k, "searchGesture"_sel, imp([](SBIconController* self, SEL) { return self->m_searchGesture; }));
    class_defineMethod(k, "presentForceTouchMenuForIconView:"_sel, imp([](SBIconController*, SEL, Object* iconView) {
                           if (!iconView) return;
                           // The recogniser whose press this is; it may act for another view than its own.
                           id recognizer = SBUIForceTouchGestureRecognizer::presentingRecognizer();
                           // With no press being presented, as when the method is called directly,
                           // the view's own recogniser stands in.
                           if (!recognizer) recognizer = send<id>(iconView, "appIconForceTouchGestureRecognizer"_sel);
                           springboard::presentForceTouchMenu(iconView->self(), recognizer);
                       }));
    class_defineMethod(k, "openFolderForIcon:"_sel, imp([](SBIconController* self, SEL, Object* folderIcon) {
                           if (folderIcon) presentFolder(self, folderIcon->self());
                       }));
    class_defineMethod(k, "closeFolderAnimated:"_sel, imp([](SBIconController* self, SEL, bool animated) {
                           // This local reference keeps the folder controller alive during the
                           // send, because the close handler resets m_openFolderController in the
                           // middle of it.
                           id folderController = self->m_openFolderController;
                           if (!folderController) return;
                           // folderControllerWillClose: has no argument for animation, so the
                           // choice travels in this member. The close handler must run within the
                           // send to see it.
                           self->m_animateFolderClose = animated;
                           send(folderController, "folderControllerWillClose:"_sel, folderController);
                           // Back to true, so a close that does not come through this method is
                           // animated.
                           self->m_animateFolderClose = true;
                       }));
    class_defineMethod(k, "_folderBackdropTapped:"_sel,
                       imp([](SBIconController* self, SEL, Object*) { send(self, "closeFolderAnimated:"_sel, true); }));
}

void defineLegacyMethods(Class k) {
    class_defineMethod(k, "model"_sel, imp([](SBIconController*, SEL) -> id { return springboard::iconModel(); }));
    // Takes the longer setter's path by message, so a replacement there covers both forms.
    class_defineMethod(k, "setIsEditing:"_sel, imp([](SBIconController* self, SEL, bool editing) {
                           send(self, "setIsEditing:withFeedbackBehavior:"_sel, editing, int64_t{0});
                       }));
    class_defineMethod(k, "setIsEditing:withFeedbackBehavior:"_sel,
                       imp([](SBIconController* self, SEL, bool editing, int64_t) {
                           // Stored before the lists are told; isEditing answers from this member
                           // on the older generation.
                           self->m_editing = editing;
                           springboard::showEditing(editing);
                       }));
    class_defineMethod(k, "iconTapped:"_sel, imp([](SBIconController*, SEL, Object* iconView) {
                           if (iconView) springboard::handleIconTap(iconView->self());
                       }));
    class_defineMethod(k, "homescreenIconAccessoryViewMap"_sel,
                       imp([](SBIconController*, SEL) -> id { return sharedAccessoryViewPool(); }));
}

// Edit setters and iconTapped: belong to SBHIconManager on this generation, so this class adds
// just the way to reach it.
void defineModernMethods(Class k) {
    class_defineMethod(k, "iconManager"_sel, imp([](SBIconController* self, SEL) { return self->m_iconManager; }));
}

}  // namespace

Class SBIconControllerClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBIconController>("SBIconController", NSObjectClass());
        defineCommonMethods(k);
        // Decided once, on the first call, and kept for the life of the process. The generation
        // must be settled before anything asks for this class.
        if (isModern())
            defineModernMethods(k);
        else
            defineLegacyMethods(k);
        return k;
    }();
    return c;
}

namespace springboard {

std::shared_ptr<SBIconController> iconController() {
    // The managers are made together with the controller, while the windows and the root folder
    // controller stay null until buildHomeScreen() fills them in. Code that runs while these
    // objects are being made must not call iconController(), because re-entering the
    // initialisation of a static is undefined.
    static auto shared = [] {
        auto controller = std::static_pointer_cast<SBIconController>(make(SBIconControllerClass()));
        if (controllers::isModern()) controller->m_iconManager = make(SBHIconManagerClass());
        controller->m_dragManager = make(SBIconDragManagerClass());
        return controller;
    }();
    return shared;
}

// Asked by message, so a replaced isEditing also decides whether taps launch and what the home
// button does.
bool homeScreenIsEditing() { return send<bool>(iconController(), "isEditing"_sel); }

void showEditing(bool editing) {
    auto controller = iconController();
    // The lists are gathered into a separate vector before any message goes out, so a setEditing:
    // that changes a controller's lists cannot upset the loop.
    std::vector<id> lists;
    if (auto root = cast<SBRootFolderController>(controller->m_rootFolderController)) {
        lists.assign(root->listViews().begin(), root->listViews().end());
        if (auto dock = root->dockListView()) lists.push_back(dock);
    }
    // An open folder has lists of its own, which the root controller's do not include.
    if (auto folder = cast<SBFolderController>(controller->m_openFolderController))
        lists.insert(lists.end(), folder->listViews().begin(), folder->listViews().end());
    for (const id& list : lists) send(list, "setEditing:"_sel, editing);
}

void handleIconTap(const id& iconView) {
    id icon = send<id>(iconView, "icon"_sel);
    // Tested before edit mode, so folders open while editing too, and icons inside them can be
    // reached.
    if (isKindOfClass(icon, SBFolderIconClass())) {
        send(iconController(), "openFolderForIcon:"_sel, icon);
        return;
    }
    if (homeScreenIsEditing()) return;  // taps don't launch while editing
    id application = send<id>(icon, "application"_sel);
    id bundleID = send<id>(application, "bundleIdentifier"_sel);
    // An icon that yields no bundle identifier launches nothing.
    if (!ns::isEmpty(bundleID)) send(springBoardApp(), "launchApplicationWithIdentifier:"_sel, bundleID);
}

}  // namespace springboard
