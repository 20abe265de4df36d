/*
 * Defines the Objective-C classes of the home screen icons and carries out the removal of an app.
 * The base class answers nil, zero or false to most questions, and the leaf, application and
 * folder classes override the ones they can answer. Badge state is read through the
 * badgeNumberOrString message: an application icon passes it on to its app, a folder icon computes
 * a sum over its contents, and the accessory type and text are derived from the answer. Each class
 * is built once, on the first request, after its superclass. Changes travel the other way, from an
 * icon up to the folder that holds it.
 */
#include "springboard/model/SBIcon.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "platform/foundation/device.h"
#include "springboard/IconState.h"
#include "springboard/model/SBFolder.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/model/SBNotificationDefaults.h"

using namespace objc;

namespace {

// A number is printed through its integer value, so 5 gives "5" and 0 gives "0". A string comes
// back as the same object, even when empty, and a value that is neither gives nil.
id badgeText(const id& badge) {
    if (auto* n = ns::asNumber(badge)) return ns::str(std::to_string(static_cast<long long>(n->integerValue())));
    if (ns::asString(badge)) return badge;
    return id();
}

// Text is judged by its length alone and is tested first, so the text "0" yields 1, while the
// number 0 goes through the integer reading and yields 0.
int64_t accessoryType(const id& badge) {
    if (auto* s = ns::asString(badge)) return s->length() > 0 ? 1 : 0;
    return badge && springboard::badgeIntegerReading(badge) != 0 ? 1 : 0;
}

// The folder icon whose folder holds this icon, if any: it shows the folder's badge.
id enclosingFolderIcon(const Object* icon) {
    // The way up is icon, list, folder, folder's icon. It ends in nil for an icon in no list, and
    // also at the root folder, which is a container and not a folder the user sees as an icon.
    SBIconListModelRef list = springboard::holderOf(icon);
    SBFolderRef folder = list ? list->folder() : nullptr;
    return folder && !folder->isRoot() ? folder->m_icon.lock() : id();
}

void uninstall(SBApplicationIcon* self) {
    // This copies the shared pointer, so the application outlives its removal from the controller
    // and its identifier and path can still be read further down.
    auto app = self->application();
    if (!app) return;
    auto model = springboard::iconModel();
    SBApplicationIconRef modelIcon = model ? model->icon(app->bundleIdentifier()) : nullptr;
    // The receiver may be a fresh icon that no list holds, so the icon registered in the model is
    // preferred and the receiver serves only when there is none.
    id icon = modelIcon ? id(modelIcon) : self->self();
    // Out of its list or folder first, through the list's own removal.
    springboard::removeIconFromModel(icon);
    app->m_uninstalled = true;
    auto controller = springboard::applicationController();
    controller->remove(app);
    if (model) model->m_leafIcons.erase(app->bundleIdentifier());
    if (!app->path().empty()) {
        std::error_code ec;
        std::string folder = device::resolve(app->path());
        // An app path that resolves to nothing or to the device root is left alone, since the
        // recursive deletion below would otherwise take the whole tree.
        if (!folder.empty() && folder != device::root()) {
            // Out of its place in one step, then removed: a stop midway leaves a temporary folder
            // that the next boot removes, never an app without its Info.plist.
            std::filesystem::path place(folder);
            // For a folder Notes.app this gives the template ".Notes.app.XXXXXX" in the same
            // parent, which keeps the rename within one directory. mkdtemp replaces the six X's in
            // place, so temp holds the real name afterwards.
            std::string temp = place.parent_path().string() + "/." + place.filename().string() + ".XXXXXX";
            if (::mkdtemp(temp.data())) {
                // A directory can be renamed onto an existing one only if that one is empty, as a
                // new mkdtemp folder is. If the rename fails, the empty folder is removed and
                // `folder` still names the app's own place, which is then deleted directly.
                if (::rename(folder.c_str(), temp.c_str()) == 0)
                    folder = temp;
                else
                    ::rmdir(temp.c_str());
            }
            // With the error code argument a deletion that fails does not throw a filesystem
            // error, so the badge and layout steps below still run.
            std::filesystem::remove_all(folder, ec);
        }
    }
    springboard::writeBadges();
    springboard::layoutDidChange();
}

}  // namespace

// The badge value and the accessory methods ask the receiver for badgeNumberOrString instead of
// keeping a copy. A subclass that overrides only that method, as the folder icon does, therefore
// gets matching answers from all of them.
Class SBIconClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBIcon>("SBIcon", NSObjectClass());
        class_defineMethod(k, "displayName"_sel, imp([](SBIcon*, SEL) -> id { return id(); }));
        class_defineMethod(k, "applicationBundleID"_sel, imp([](SBIcon*, SEL) -> id { return id(); }));
        class_defineMethod(k, "leafIdentifier"_sel, imp([](SBIcon*, SEL) -> id { return id(); }));
        class_defineMethod(k, "badgeNumberOrString"_sel, imp([](SBIcon*, SEL) -> id { return id(); }));
        class_defineMethod(k, "badgeValue"_sel, imp([](SBIcon* self, SEL) {
                               return springboard::badgeIntegerReading(send<id>(self, "badgeNumberOrString"_sel));
                           }));
        // This icon's own observers run first, then the same message goes to the enclosing
        // folder's icon, whose sum may have changed. The climb stops where enclosingFolderIcon
        // gives nil.
        class_defineMethod(k, "noteBadgeDidChange"_sel, imp([](SBIcon* self, SEL) {
                               self->badgeObservers().notify();
                               send(enclosingFolderIcon(self), "noteBadgeDidChange"_sel);
                           }));
        // The location argument is not used here or in the text method below, so an icon shows the
        // same badge wherever it appears.
        class_defineMethod(k, "accessoryTypeForLocation:"_sel, imp([](SBIcon* self, SEL, int64_t) {
                               return accessoryType(send<id>(self, "badgeNumberOrString"_sel));
                           }));
        class_defineMethod(k, "accessoryTextForLocation:"_sel, imp([](SBIcon* self, SEL, int64_t) -> id {
                               return badgeText(send<id>(self, "badgeNumberOrString"_sel));
                           }));
        class_defineMethod(k, "isFolderIcon"_sel, imp([](SBIcon*, SEL) { return false; }));
        class_defineMethod(k, "isUninstallSupported"_sel, imp([](SBIcon*, SEL) { return false; }));
        class_defineMethod(k, "isApplicationIcon"_sel, imp([](SBIcon*, SEL) { return false; }));
        class_defineMethod(k, "isLeafIcon"_sel, imp([](SBIcon*, SEL) { return false; }));
        return k;
    }();
    return c;
}

Class SBLeafIconClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBLeafIcon>("SBLeafIcon", SBIconClass());
        // An unset identifier is answered as nil, not as an empty string.
        class_defineMethod(k, "leafIdentifier"_sel, imp([](SBLeafIcon* self, SEL) -> id {
                               return self->m_leafIdentifier.empty() ? id() : ns::str(self->m_leafIdentifier);
                           }));
        class_defineMethod(k, "isLeafIcon"_sel, imp([](SBLeafIcon*, SEL) { return true; }));
        return k;
    }();
    return c;
}

Class SBApplicationIconClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBApplicationIcon>("SBApplicationIcon", SBLeafIconClass());
        // The argument is cast before anything is stored, so nil or an object that is no
        // SBApplication gives nil. The bundle ID is copied into the leaf identifier, which then no
        // longer depends on the application pointer.
        class_defineMethod(k, "initWithApplication:"_sel,
                           imp([](SBApplicationIcon* self, SEL, Object* application) -> id {
                               auto app = application ? cast<SBApplication>(application->self()) : nullptr;
                               if (!app) return id();
                               self->m_application = app;
                               self->m_leafIdentifier = app->bundleIdentifier();
                               return self->self();
                           }));
        class_defineMethod(k, "application"_sel,
                           imp([](SBApplicationIcon* self, SEL) -> id { return self->m_application; }));
        class_defineMethod(k, "isUninstallSupported"_sel, imp([](SBApplicationIcon* self, SEL) {
                               return self->m_application && springboard::isRemovable(self->bundleID());
                           }));
        class_defineMethod(k, "applicationBundleID"_sel, imp([](SBApplicationIcon* self, SEL) -> id {
                               return self->m_application ? ns::str(self->bundleID()) : id();
                           }));
        class_defineMethod(k, "displayName"_sel, imp([](SBApplicationIcon* self, SEL) -> id {
                               return send<id>(self->m_application, "displayName"_sel);
                           }));
        // The badge lives on the application and not on the icon, so two icons made for one app
        // agree.
        class_defineMethod(k, "badgeNumberOrString"_sel, imp([](SBApplicationIcon* self, SEL) -> id {
                               return send<id>(self->m_application, "badgeNumberOrString"_sel);
                           }));
        class_defineMethod(
            k, "badgeValue"_sel, imp([](SBApplicationIcon* self, SEL) {
                return springboard::badgeIntegerReading(send<id>(self->m_application, "badgeNumberOrString"_sel));
            }));
        // The value is handed to the application as it is. This method neither stores it nor sends
        // noteBadgeDidChange itself.
        class_defineMethod(k, "setBadge:"_sel, imp([](SBApplicationIcon* self, SEL, Object* value) {
                               send(self->m_application, "setBadgeNumberOrString:"_sel, value);
                           }));
        class_defineMethod(k, "completeUninstall"_sel, imp([](SBApplicationIcon* self, SEL) { uninstall(self); }));
        // An app with no info or no category passes an empty string on, which yields an empty
        // array.
        class_defineMethod(k, "folderTitleOptions"_sel, imp([](SBApplicationIcon* self, SEL) -> id {
                               auto app = self->application();
                               return ns::strings(springboard::folderTitlesForCategory(
                                   app && app->m_info ? app->m_info->category() : std::string()));
                           }));
        class_defineMethod(k, "isApplicationIcon"_sel, imp([](SBApplicationIcon*, SEL) { return true; }));
        return k;
    }();
    return c;
}

Class SBFolderIconClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBFolderIcon>("SBFolderIcon", SBIconClass());
        class_defineMethod(k, "folder"_sel, imp([](SBFolderIcon* self, SEL) -> id { return self->m_folder; }));
        class_defineMethod(k, "displayName"_sel, imp([](SBFolderIcon* self, SEL) -> id {
                               return self->m_folder ? ns::str(self->m_folder->displayName()) : id();
                           }));
        // The folder shows the sum of its apps' badges, counting apps whose badges are on.
        class_defineMethod(k, "badgeNumberOrString"_sel, imp([](SBFolderIcon* self, SEL) -> id {
                               // With badges 3 and 5 switched on and a badge 4 switched off, the
                               // total is 8.
                               if (!self->m_folder) return id();
                               int64_t total = 0;
                               for (const id& icon : self->m_folder->allIcons()) {
                                   std::string bundleID = ns::text(send<id>(icon, "applicationBundleID"_sel));
                                   // An icon without a bundle ID has no setting to look up, so its
                                   // value still counts.
                                   if (!bundleID.empty() && !springboard::isBadgingEnabled(bundleID)) continue;
                                   int64_t value = send<int64_t>(icon, "badgeValue"_sel);
                                   // Negative readings are skipped so that they cannot lower the
                                   // sum of the others.
                                   if (value > 0) total += value;
                               }
                               // A zero total becomes nil, which makes the inherited accessory
                               // type 0 and the accessory text nil.
                               return total > 0 ? id(ns::integer(total)) : id();
                           }));
        class_defineMethod(k, "isFolderIcon"_sel, imp([](SBFolderIcon*, SEL) { return true; }));
        return k;
    }();
    return c;
}

namespace springboard {

namespace {

// The platform's app categories and the folder titles they offer.
const std::map<std::string, std::string>& categoryTitles() {
    // The titles cannot be derived from the identifiers: "healthcare-fitness" gives "Health &
    // Fitness" and "video" gives "Photo & Video". A category added here also appears in
    // knownCategories.
    static const std::map<std::string, std::string> names = {
        {"public.app-category.books", "Books"},
        {"public.app-category.business", "Business"},
        {"public.app-category.developer-tools", "Developer Tools"},
        {"public.app-category.education", "Education"},
        {"public.app-category.entertainment", "Entertainment"},
        {"public.app-category.finance", "Finance"},
        {"public.app-category.games", "Games"},
        {"public.app-category.graphics-design", "Graphics & Design"},
        {"public.app-category.healthcare-fitness", "Health & Fitness"},
        {"public.app-category.lifestyle", "Lifestyle"},
        {"public.app-category.medical", "Medical"},
        {"public.app-category.music", "Music"},
        {"public.app-category.news", "News"},
        {"public.app-category.photography", "Photography"},
        {"public.app-category.productivity", "Productivity"},
        {"public.app-category.reference", "Reference"},
        {"public.app-category.social-networking", "Social Networking"},
        {"public.app-category.sports", "Sports"},
        {"public.app-category.travel", "Travel"},
        {"public.app-category.utilities", "Utilities"},
        {"public.app-category.video", "Photo & Video"},
        {"public.app-category.weather", "Weather"},
    };
    return names;
}

}  // namespace

bool isRemovable(const std::string& bundleID) {
    // The built-in apps the phone keeps whatever the user does.
    static const std::set<std::string> kept = {
        "com.apple.mobilephone",     "com.apple.MobileSMS",   "com.apple.mobilesafari", "com.apple.camera",
        "com.apple.mobileslideshow", "com.apple.Preferences", "com.apple.AppStore",     "com.apple.Health",
        "com.apple.mobiletimer",     "com.apple.Passbook",    "com.apple.findmy",       "com.apple.springboard"};
    // The match is exact and case-sensitive. An empty ID counts as not removable.
    return !bundleID.empty() && !kept.count(bundleID);
}

std::vector<std::string> knownCategories() {
    std::vector<std::string> out;
    // The order is that of the map's sorted keys, from books to weather.
    for (const auto& [category, title] : categoryTitles()) out.push_back(category);
    return out;
}

std::vector<std::string> folderTitlesForCategory(const std::string& category) {
    if (category.empty()) return {};
    const auto& names = categoryTitles();
    auto it = names.find(category);
    // The braces make a list of exactly one title: the games category gives {"Games"}, and an
    // unlisted "custom" gives {"custom"}.
    return {it != names.end() ? it->second : category};
}

}  // namespace springboard
