/*
 * Shows and hides a full-screen black window over the home screen and tracks whether it is up.
 * present() makes the window on first use, keeps it for later calls, and tells the icon controller
 * once its own state is set. dismiss() hides it and sends _cleanupIconAnimator, whose method body,
 * not dismiss() itself, clears the animator flag. Native callers and sharedInstance reach the same
 * object through coverSheetManager().
 */
#include "springboard/controllers/SBCoverSheetPresentationManager.h"

#include "springboard/controllers/SBIconController.h"

using namespace objc;

void SBCoverSheetPresentationManager::present() {
    if (!m_window) {
        m_window = std::static_pointer_cast<UIWindow>(alloc(UIWindowClass()));
        // The initialiser's result replaces the allocated object, because an initialiser may
        // return a different one.
        m_window = send<UIWindowRef>(m_window, "initWithFrame:"_sel, mainScreen()->m_bounds);
        // Above the home screen and apps, below the status bar.
        m_window->setWindowLevel(UIWindowLevelStatusBar - 1);
        m_window->setBackgroundColor(makeColor(0, 0, 0, 1));
    }
    m_presented = true;
    m_iconAnimatorActive = true;
    send(m_window, "setHidden:"_sel, false);
    // Sent last, so a replacement of _coverSheetDidPresent: already finds isPresented true and the
    // window visible.
    send(springboard::iconController(), "_coverSheetDidPresent:"_sel, nullptr);
}

void SBCoverSheetPresentationManager::dismiss() {
    m_presented = false;
    if (m_window) send(m_window, "setHidden:"_sel, true);
    // Sent even if nothing was presented, so m_cleanups can exceed the number of presentations.
    // Going by message lets a replaced method run in place of the host's.
    send(self(), "_cleanupIconAnimator"_sel);
}

Class SBCoverSheetPresentationManagerClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBCoverSheetPresentationManager>("SBCoverSheetPresentationManager", NSObjectClass());
        class_defineClassMethod(k, "sharedInstance"_sel,
                                imp([](ClassObject*, SEL) -> id { return springboard::coverSheetManager(); }));
        class_defineMethod(k, "_cleanupIconAnimator"_sel, imp([](SBCoverSheetPresentationManager* self, SEL) {
                               self->m_iconAnimatorActive = false;
                               self->m_cleanups++;
                           }));
        class_defineMethod(k, "isPresented"_sel,
                           imp([](SBCoverSheetPresentationManager* self, SEL) { return self->m_presented; }));
        return k;
    }();
    return c;
}

namespace springboard {

std::shared_ptr<SBCoverSheetPresentationManager> coverSheetManager() {
    static auto shared =
        std::static_pointer_cast<SBCoverSheetPresentationManager>(make(SBCoverSheetPresentationManagerClass()));
    return shared;
}

}  // namespace springboard
