// Builds the home screen's windows and views from the icon model, at boot.
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/values.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "springboard/SpringBoard.h"
#include "springboard/controllers/SBIconController.h"
#include "springboard/controllers/SBSearchGesture.h"
#include "springboard/controllers/SpringBoardApplication.h"
#include "springboard/controllers/StatusBarWindow.h"
#include "springboard/controllers/controllers.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/views/IconGrid.h"
#include "springboard/views/SBFolderController.h"
#include "springboard/views/SBIconScrollView.h"

using namespace objc;

namespace springboard {

void buildHomeScreen() {
    springBoardApp();
    const BootOptions& options = bootOptions();
    // The direction goes to both the views and the platform before the first view is made, so
    // nothing is built under the other one.
    views::setRightToLeft(options.rightToLeft);
    setUserInterfaceLayoutDirection(options.rightToLeft ? UIUserInterfaceLayoutDirectionRightToLeft
                                                        : UIUserInterfaceLayoutDirectionLeftToRight);

    auto controller = iconController();
    auto window = send<UIWindowRef>(alloc(UIWindowClass()), "initWithFrame:"_sel, mainScreen()->m_bounds);
    send(window, "setWindowLevel:"_sel, UIWindowLevelNormal);
    // Opening a folder needs this window: presentFolder() returns without doing anything while it
    // is null.
    controller->m_homeWindow = window;

    auto model = iconModel();
    // A floating dock needs the option and a modern generation together; DockStyle::Floating on an
    // older one gives the ordinary dock.
    bool floating = options.dock == DockStyle::Floating && controllers::isModern();
    // With no model the root controller is still made, from a null folder.
    auto root = makeRootFolderController(model ? id(model->rootFolder()) : id(), floating);
    controller->m_rootFolderController = root;
    send(window, "setRootViewController:"_sel, root);
    send(window, "makeKeyAndVisible"_sel);

    controller->m_statusBarWindow = makeStatusBarWindow();

    // The search gesture, as the host makes it; an extension may replace init.
    id search = make(SBSearchGestureClass());
    controller->m_searchGesture = search;
    // Sent before the pan recogniser exists, so the outcome has to be copied to the pan further
    // down.
    send(search, "setDisabled:forReason:"_sel, false, ns::str("SBIconController"));
    if (auto scroll = root->scrollView()) {
        id pan = send<id>(alloc(UIPanGestureRecognizerClass()), "initWithTarget:action:"_sel, search,
                          "handleSearchPan:"_sel);
        send(pan, "setDelegate:"_sel, search);
        send(scroll, "addGestureRecognizer:"_sel, pan);
        // A replaced init may return an object of another class. The pan then stays attached with
        // that object as target and delegate, but its enabled state is left as created.
        if (auto* gesture = dynamic_cast<SBSearchGesture*>(search.get())) {
            gesture->m_pan = pan;
            send(pan, "setEnabled:"_sel, !gesture->isDisabled());
        }
    }

    // Layout comes first, then the queue is settled, so work queued by the layout has its turn
    // before the function returns.
    send(window, "layoutIfNeeded"_sel);
    runloop::settle();
}

}  // namespace springboard
