// Installed applications: one SBApplication per Applications/<Name>.app, read from its
// Info.plist, and the controller that knows them all.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/values.h"
#include "runtime/objc.h"

// hasHiddenTag -> bool, applicationCategory -> NSString (LSApplicationCategoryType, or nil),
// tags -> NSArray (SBAppTags)
class SBApplicationInfo : public objc::Object {
public:
    bool hasHiddenTag() const;
    const std::string& category() const { return m_category; }

    std::vector<std::string> m_tags;
    std::string m_category;
};
objc::Class SBApplicationInfoClass();

// bundleIdentifier, displayName, path (phone path of the .app folder), info -> SBApplicationInfo,
// isUninstalled -> bool, badgeNumberOrString -> id, badgeValue -> id (the same value),
// setBadgeNumberOrString: (id), setBadgeValue: (id). The setters store the badge (NSNumber,
// NSString or nil), persist it in Badges.plist and send noteBadgeDidChange to the app's icon in
// the icon model.
class SBApplication : public objc::Object {
public:
    const std::string& bundleIdentifier() const { return m_bundleIdentifier; }
    const std::string& displayName() const { return m_displayName; }
    const std::string& path() const { return m_path; }
    bool isUninstalled() const { return m_uninstalled; }
    bool isHidden() const { return m_info && m_info->hasHiddenTag(); }
    const id& badge() const { return m_badge; }

    std::string m_bundleIdentifier;
    std::string m_displayName;
    std::string m_path;  // "/Applications/<Name>.app"
    std::shared_ptr<SBApplicationInfo> m_info;
    bool m_uninstalled = false;
    id m_badge;      // NSNumber, NSString or nil
    id m_iconImage;  // the home screen's image of the icon, read once (on the main thread)
};
objc::Class SBApplicationClass();
using SBApplicationRef = std::shared_ptr<SBApplication>;

// Class method sharedInstance; allApplications -> NSArray of SBApplication (install order),
// applicationWithBundleIdentifier: (NSString) -> SBApplication or nil (nil for an uninstalled
// one), allBundleIdentifiers -> NSArray of NSString.
class SBApplicationController : public objc::Object {
public:
    SBApplicationRef application(const std::string& bundleID) const;  // a hash lookup
    const std::vector<SBApplicationRef>& applications() const { return m_applications; }
    // Counts every change of the installed apps, for those that keep what they derive from them.
    uint64_t changes() const { return m_changes; }

    void setApplications(std::vector<SBApplicationRef> apps);
    void add(const SBApplicationRef& app);
    void remove(const SBApplicationRef& app);

private:
    std::vector<SBApplicationRef> m_applications;  // in install order
    std::unordered_map<std::string, SBApplicationRef> m_byBundleID;
    uint64_t m_changes = 0;
};
objc::Class SBApplicationControllerClass();

namespace springboard {

std::shared_ptr<SBApplicationController> applicationController();  // the shared instance

// The integer reading of a badge value: a number's integer value; for a text, the integer it
// begins with (leading spaces and one sign allowed), 0 when none; 0 for nil.
int64_t badgeIntegerReading(const id& value);

// A new application object (made through alloc and init), not yet known to the controller.
SBApplicationRef makeApplication(const std::string& bundleID, const std::string& displayName, const std::string& path,
                                 std::vector<std::string> tags, const std::string& category);

// One bundle from "<phonePath>/Info.plist" (CFBundleIdentifier, CFBundleDisplayName, SBAppTags,
// LSApplicationCategoryType); null with "cannot read <path>: ..." when it is missing, unreadable
// or has no bundle identifier.
SBApplicationRef readApplicationBundle(const std::string& phonePath, std::string* error);
// Every /Applications/*.app, in folder-name order. One that is unreadable, or whose bundle
// identifier an earlier one has, is skipped with a message on stderr; false only when the folder
// itself cannot be read.
bool readInstalledApplications(std::vector<SBApplicationRef>* apps, std::string* error);
// Removes what an install stopped midway left: its temporary folder (".<Name>.app.XXXXXX").
void removeUnfinishedInstalls();

// Badges.plist (bundle ID -> number or text). A missing file is no badges; an unreadable one is
// false with a message naming the file. writeBadges stores every installed app's badge.
bool readBadges(std::map<std::string, id>* badges, std::string* error);
bool writeBadges(std::string* error = nullptr);

}  // namespace springboard
