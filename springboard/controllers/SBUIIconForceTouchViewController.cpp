/*
 * Shows the quick-action menu of an app icon in a window of its own and takes it down again.
 * presentForceTouchMenu closes a menu still shown, fills in the new one, builds its window and
 * puts it in the icon controller's slot, so that one menu at a time is held there. A tap on the
 * backdrop goes through the dismiss method, which hides the window and empties the slot by way of
 * close.
 */
#include "springboard/controllers/SBUIIconForceTouchViewController.h"

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/values.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "springboard/controllers/SBIconController.h"

using namespace objc;

namespace {

constexpr CGFloat kPlatterWidth = 250;
constexpr CGFloat kPlatterHeight = 132;

void close(SBUIIconForceTouchViewController* menu) {
    menu->m_presented = false;
    if (menu->m_window) send(menu->m_window, "setHidden:"_sel, true);
    auto controller = springboard::iconController();
    // Only a slot that holds this very menu is emptied, so closing an older menu leaves a newer
    // one in place.
    if (controller && controller->m_forceTouchController.get() == menu) controller->m_forceTouchController.reset();
}

// The menu's window: a dimmed backdrop whose tap dismisses, and the actions' platter by the icon.
UIWindowRef makeMenuWindow(SBUIIconForceTouchViewController* menu, const id& iconView) {
    CGRect screen = mainScreen()->m_bounds;
    auto window = send<UIWindowRef>(alloc(UIWindowClass()), "initWithFrame:"_sel, screen);
    // Below the status bar's level, so the bar stays above the dimmed backdrop, yet above the
    // windows at the normal level.
    window->setWindowLevel(UIWindowLevelStatusBar - 2);
    window->setBackgroundColor(makeColor(0, 0, 0, 0.3));
    id tap = send<id>(alloc(UITapGestureRecognizerClass()), "initWithTarget:action:"_sel, menu->self(),
                      "_backgroundTapped:"_sel);
    window->addGestureRecognizer(tap);

    auto* view = dynamic_cast<UIView*>(iconView.get());
    // An object that is no UIView counts as an empty frame at the origin, which puts the platter
    // near the top left corner.
    CGRect iconFrame = view ? view->convertRectToView(view->bounds(), nullptr) : CGRectZero;
    // Keeps the platter 8 points clear of both sides. On a screen 375 wide, x stays between 8 and
    // 117, so an icon at x 280 gets a platter at 117.
    CGFloat x = std::clamp(iconFrame.origin.x, 8.0, screen.size.width - kPlatterWidth - 8);
    CGFloat below = CGRectGetMaxY(iconFrame) + 30;
    // The platter goes below the icon if it fits there, else above. On a screen 667 high, an icon
    // from y 500 to 590 gives below = 620; 620 + 132 passes the edge, so y becomes 500 - 132 - 8 =
    // 360.
    CGFloat y = below + kPlatterHeight < screen.size.height ? below : iconFrame.origin.y - kPlatterHeight - 8;
    auto platter =
        send<UIViewRef>(alloc(UIViewClass()), "initWithFrame:"_sel, CGRectMake(x, y, kPlatterWidth, kPlatterHeight));
    platter->setBackgroundColor(makeColor(0.95, 0.95, 0.95, 0.95));
    platter->layer()->m_cornerRadius = 13;
    window->addSubview(platter);
    return window;
}

}  // namespace

Class SBUIIconForceTouchIconViewProviderClass() {
    static Class c = [] {
        Class k =
            objc_defineClass<SBUIIconForceTouchIconViewProvider>("SBUIIconForceTouchIconViewProvider", NSObjectClass());
        class_defineMethod(k, "gestureRecognizer"_sel, imp([](SBUIIconForceTouchIconViewProvider* self, SEL) {
                               return self->m_gestureRecognizer;
                           }));
        return k;
    }();
    return c;
}

Class SBUIIconForceTouchViewControllerClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBUIIconForceTouchViewController>("SBUIIconForceTouchViewController",
                                                                     UIViewControllerClass());
        class_defineMethod(k, "dataProvider"_sel,
                           imp([](SBUIIconForceTouchViewController* self, SEL) { return self->m_dataProvider; }));
        // The view is held weakly, so this is nil once the icon view is gone.
        class_defineMethod(k, "iconView"_sel,
                           imp([](SBUIIconForceTouchViewController* self, SEL) { return self->m_iconView.lock(); }));
        class_defineMethod(k, "bundleIdentifier"_sel, imp([](SBUIIconForceTouchViewController* self, SEL) -> id {
                               return self->m_bundleID.empty() ? id() : ns::str(self->m_bundleID);
                           }));
        class_defineMethod(k, "isPresented"_sel,
                           imp([](SBUIIconForceTouchViewController* self, SEL) { return self->m_presented; }));
        class_defineMethod(k, "dismissAnimated:withCompletionHandler:"_sel,
                           imp([](SBUIIconForceTouchViewController* self, SEL, bool, std::function<void()> handler) {
                               close(self);
                               // The menu stays alive until its handler has run.
                               auto keep = self->self();
                               dispatch_async(dispatch_get_main_queue(), [keep, handler] {
                                   if (handler) handler();
                               });
                           }));
        class_defineMethod(k, "_backgroundTapped:"_sel, imp([](SBUIIconForceTouchViewController* self, SEL, Object*) {
                               // A tap that arrives after the menu has closed does nothing. The
                               // handler passed here is empty, which the dismiss method checks for
                               // before it calls it.
                               if (self->m_presented)
                                   send(self, "dismissAnimated:withCompletionHandler:"_sel, true,
                                        std::function<void()>());
                           }));
        return k;
    }();
    return c;
}

namespace springboard {

std::shared_ptr<SBUIIconForceTouchViewController> presentForceTouchMenu(const id& iconView, const id& recognizer) {
    id icon = send<id>(iconView, "icon"_sel);
    std::string bundleID = ns::text(send<id>(icon, "applicationBundleID"_sel));
    if (bundleID.empty()) return nullptr;  // only apps have quick actions
    auto controller = iconController();
    // The local reference keeps the old menu alive while close empties the slot that held it.
    if (auto shown = cast<SBUIIconForceTouchViewController>(controller->m_forceTouchController)) close(shown.get());

    auto menu =
        std::static_pointer_cast<SBUIIconForceTouchViewController>(make(SBUIIconForceTouchViewControllerClass()));
    menu->m_iconView = iconView;
    menu->m_bundleID = bundleID;
    auto provider =
        std::static_pointer_cast<SBUIIconForceTouchIconViewProvider>(make(SBUIIconForceTouchIconViewProviderClass()));
    // The provider holds the recogniser strongly and the menu holds the provider, so the
    // recogniser can be asked for as long as the menu lives.
    provider->m_gestureRecognizer = recognizer;
    menu->m_dataProvider = provider;
    menu->m_window = makeMenuWindow(menu.get(), iconView);
    send(menu->m_window, "setHidden:"_sel, false);
    menu->m_presented = true;
    // The slot is filled only after the old menu was closed and the new window shown, and it keeps
    // the menu alive once the caller drops the returned pointer.
    controller->m_forceTouchController = menu;
    return menu;
}

}  // namespace springboard
