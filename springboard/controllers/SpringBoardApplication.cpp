/*
 * Keeps track of the app in front and stands in for it with one white window over the home screen.
 * A launch records the bundle identifier and raises the window; a dismissal clears the identifier
 * and hides it. The window is made at the first launch and reused for later apps.
 */
#include "springboard/controllers/SpringBoardApplication.h"

#include "platform/foundation/values.h"

using namespace objc;

namespace {

void bringToFront(SpringBoard* app, const std::string& bundleID) {
    app->m_foregroundApp = bundleID;
    // Repeats are kept: launching A, B and A again leaves three entries.
    app->m_launchedApps.push_back(bundleID);
    if (!app->m_appWindow) {
        app->m_appWindow = std::static_pointer_cast<UIWindow>(alloc(UIWindowClass()));
        app->m_appWindow = send<UIWindowRef>(app->m_appWindow, "initWithFrame:"_sel, mainScreen()->m_bounds);
        app->m_appWindow->setBackgroundColor(makeColor(1, 1, 1, 1));
    }
    // Shown last among the normal-level windows, so the app covers the home screen.
    send(app->m_appWindow, "setHidden:"_sel, true);
    // The hide before this makes it a fresh showing even if the window was visible, as when a
    // second app is launched over the first.
    send(app->m_appWindow, "setHidden:"_sel, false);
}

}  // namespace

Class SpringBoardClass() {
    static Class c = [] {
        Class k = objc_defineClass<SpringBoard>("SpringBoard", UIApplicationClass());
        class_defineMethod(k, "applicationDidFinishLaunching:"_sel,
                           imp([](SpringBoard* self, SEL, Object*) { self->m_finishedLaunching = true; }));
        // An empty identifier is ignored and leaves the app in front as it is.
        class_defineMethod(k, "launchApplicationWithIdentifier:"_sel, imp([](SpringBoard* self, SEL, Object* bundleID) {
                               if (!ns::isEmpty(bundleID ? bundleID->self() : id()))
                                   bringToFront(self, ns::text(bundleID));
                           }));
        class_defineMethod(k, "dismissForegroundApplication"_sel, imp([](SpringBoard* self, SEL) {
                               // Only the app in front is forgotten; the list of launched apps
                               // stays.
                               self->m_foregroundApp.reset();
                               if (self->m_appWindow) send(self->m_appWindow, "setHidden:"_sel, true);
                           }));
        class_defineMethod(k, "foregroundApplicationIdentifier"_sel, imp([](SpringBoard* self, SEL) -> id {
                               return self->m_foregroundApp ? ns::str(*self->m_foregroundApp) : id();
                           }));
        return k;
    }();
    return c;
}

namespace springboard {

std::shared_ptr<SpringBoard> springBoardApp() {
    // A shared application of another class does not count and is replaced by a new SpringBoard.
    if (auto app = cast<SpringBoard>(sharedApplication())) return app;
    auto app = std::static_pointer_cast<SpringBoard>(make(SpringBoardClass()));
    setSharedApplication(app);
    return app;
}

}  // namespace springboard
