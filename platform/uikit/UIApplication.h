// The application object: one per process, reached through +sharedApplication. The home screen
// installs an instance of its own subclass with setSharedApplication.
#pragma once

#include "platform/uikit/UIView.h"

// Class method sharedApplication -> id. Instance methods: userInterfaceLayoutDirection -> int64_t,
// isLocked -> bool, windows -> NSArray (shown windows, lowest first), keyWindow -> id,
// sendEvent: (id UIEvent; delivers its touches), applicationDidFinishLaunching: (id; does nothing
// here, for subclasses).
class UIApplication : public UIResponder {
public:
    int64_t m_layoutDirection = UIUserInterfaceLayoutDirectionLeftToRight;
    bool m_locked = false;
};
Class UIApplicationClass();

// The process's application object; a plain UIApplication is made on first use when none was set.
id sharedApplication();
// Installs the application object. Layout direction and lock state carry over from the previous one.
void setSharedApplication(const id& application);

void setUserInterfaceLayoutDirection(int64_t direction);  // for right-to-left runs
void setDeviceLocked(bool locked);                        // the home screen's lock and unlock
