/*
 * Keeps the process's single application object and defines its Objective-C class. The C++
 * functions and the class method share one static slot, filled on first use or by
 * setSharedApplication. The window and event methods hold no state of their own: they forward to
 * the window list and to touch delivery.
 */
#include "platform/uikit/UIApplication.h"

#include "platform/uikit/UIGestureRecognizer.h"

using namespace objc::literals;
using objc::ClassObject;
using objc::imp;
using objc::Object;

namespace {

id& installed() {
    static id app;
    return app;
}

// Goes through sharedApplication(), so it creates the object if there is none. The result is null
// when the installed object is not a UIApplication, and the setters below then do nothing.
UIApplication* current() { return dynamic_cast<UIApplication*>(sharedApplication().get()); }

}  // namespace

Class UIApplicationClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UIApplication>("UIApplication", UIResponderClass());
        class_defineClassMethod(k, "sharedApplication"_sel,
                                imp([](ClassObject*, SEL) -> id { return sharedApplication(); }));
        class_defineMethod(k, "userInterfaceLayoutDirection"_sel,
                           imp([](UIApplication* self, SEL) { return self->m_layoutDirection; }));
        class_defineMethod(k, "isLocked"_sel, imp([](UIApplication* self, SEL) { return self->m_locked; }));
        class_defineMethod(k, "windows"_sel, imp([](UIApplication*, SEL) -> id {
                               std::vector<id> out;
                               for (const UIWindowRef& w : visibleWindows()) out.push_back(w);
                               return ns::array(out);
                           }));
        class_defineMethod(k, "keyWindow"_sel, imp([](UIApplication*, SEL) -> id { return keyWindow(); }));
        class_defineMethod(k, "sendEvent:"_sel, imp([](UIApplication*, SEL, Object* event) {
                               deliverTouchEvent(event ? event->self() : id());
                           }));
        class_defineMethod(k, "applicationDidFinishLaunching:"_sel, imp([](UIApplication*, SEL, Object*) {}));
        return k;
    }();
    return c;
}

id sharedApplication() {
    id& app = installed();
    // An empty slot is filled here, also after a null application was installed.
    if (!app) app = objc::make(UIApplicationClass());
    return app;
}

void setSharedApplication(const id& application) {
    auto* previous = dynamic_cast<UIApplication*>(installed().get());
    auto* next = dynamic_cast<UIApplication*>(application.get());
    // Nothing is copied when either side is missing or the same object is installed again.
    if (previous && next && previous != next) {
        next->m_layoutDirection = previous->m_layoutDirection;
        next->m_locked = previous->m_locked;
    }
    installed() = application;
}

void setUserInterfaceLayoutDirection(int64_t direction) {
    if (UIApplication* app = current()) app->m_layoutDirection = direction;
}

void setDeviceLocked(bool locked) {
    if (UIApplication* app = current()) app->m_locked = locked;
}
