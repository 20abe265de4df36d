// The notification settings the home screen honours for badges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/objc.h"

// _bindAndRegisterDefaults (sent at boot), displayIDsWithBadgingEnabled -> NSSet of NSString:
// every installed app's bundle ID except those listed in domain "com.apple.springboard" key
// "SBBadgingDisabledDisplayIDs" (read through user defaults on every call, so changes made while
// running are seen).
class SBNotificationDefaults : public objc::Object {
public:
    bool m_registered = false;
    // The last answer of displayIDsWithBadgingEnabled, with what it was made from.
    objc::id m_enabled;
    objc::id m_enabledSetting;
    uint64_t m_enabledAppChanges = 0;  // the application controller's changes() then
};
objc::Class SBNotificationDefaultsClass();

namespace springboard {

inline constexpr const char* kSpringBoardDomain = "com.apple.springboard";
inline constexpr const char* kBadgingDisabledKey = "SBBadgingDisabledDisplayIDs";

// The object created at boot (null before).
std::shared_ptr<SBNotificationDefaults> notificationDefaults();

// The settings' switch for one app's badges: adds it to or removes it from the disabled list
// (the caller tells the icon, with noteBadgeDidChange, that its badge may read otherwise).
bool setBadgingEnabled(const std::string& bundleID, bool enabled);
bool isBadgingEnabled(const std::string& bundleID);

}  // namespace springboard
