// Icons: the base SBIcon, leaf icons, application icons and folder icons.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/values.h"
#include "runtime/objc.h"
#include "springboard/model/Observers.h"
#include "springboard/model/SBApplication.h"

class SBFolder;
class SBIconListModel;

// displayName -> NSString, applicationBundleID -> nil, leafIdentifier -> nil, badgeValue -> int64,
// badgeNumberOrString -> id (nil), noteBadgeDidChange (notifies the C++ badge observers),
// accessoryTypeForLocation: (int64) -> int64 (1 when badgeNumberOrString is a non-empty text or
// reads nonzero, else 0), accessoryTextForLocation: (int64) -> NSString or nil (the badge as
// text: a number with "%lld", a text as it is), isFolderIcon -> bool, isApplicationIcon -> bool,
// isUninstallSupported -> bool (an app the user may delete: not a folder, not a built-in app the
// phone keeps).
// Location values are the icon views' (0 for the home screen).
class SBIcon : public objc::Object {
public:
    // Subscribed to by icon views so they redraw their badge; run by the host's noteBadgeDidChange.
    springboard::ObserverList& badgeObservers() { return m_badgeObservers; }

    springboard::ObserverList m_badgeObservers;
    // The list that holds it, kept by the list's own changes, so that finding it costs no walk
    // of the model.
    std::weak_ptr<SBIconListModel> m_list;
};
objc::Class SBIconClass();
using SBIconRef = std::shared_ptr<SBIcon>;

// leafIdentifier -> NSString (the bundle ID for apps)
class SBLeafIcon : public SBIcon {
public:
    std::string m_leafIdentifier;
};
objc::Class SBLeafIconClass();

// initWithApplication: (id) -> id (a fresh icon, in no list), application, applicationBundleID,
// leafIdentifier, displayName (the app's), badgeNumberOrString (the app's badge), badgeValue
// (its integer reading), setBadge: (id; sends setBadgeNumberOrString: to the app),
// completeUninstall (removes this app's icon from its list or folder and from the model, marks
// the app uninstalled, drops it from the controller and deletes its .app folder),
// folderTitleOptions -> NSArray of category names ("Productivity"...) from the app's
// LSApplicationCategoryType.
class SBApplicationIcon : public SBLeafIcon {
public:
    const SBApplicationRef& application() const { return m_application; }
    std::string bundleID() const { return m_application ? m_application->bundleIdentifier() : std::string(); }

    SBApplicationRef m_application;
};
objc::Class SBApplicationIconClass();
using SBApplicationIconRef = std::shared_ptr<SBApplicationIcon>;

// folder -> SBFolder, displayName (the folder's), badgeNumberOrString (sum of its app icons'
// badgeValue, nil when 0), badgeValue.
class SBFolderIcon : public SBIcon {
public:
    std::shared_ptr<SBFolder> folder() const { return m_folder; }

    std::shared_ptr<SBFolder> m_folder;
};
objc::Class SBFolderIconClass();
using SBFolderIconRef = std::shared_ptr<SBFolderIcon>;

namespace springboard {

// The category names a LSApplicationCategoryType offers as folder titles
// ("public.app-category.productivity" -> {"Productivity"}); an unknown one gives its raw value,
// none gives an empty list.
std::vector<std::string> folderTitlesForCategory(const std::string& category);
// Whether the user may delete the app: every app but the built-in ones the phone keeps (Phone,
// Messages, Safari, Camera, Photos, Settings, App Store, Health, Clock, Wallet, Find My).
bool isRemovable(const std::string& bundleID);
// Every LSApplicationCategoryType the platform defines ("public.app-category.books", ...).
std::vector<std::string> knownCategories();

}  // namespace springboard
