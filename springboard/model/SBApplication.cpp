/*
 * Reads the installed apps from their bundles, finds them by bundle identifier and keeps their
 * badges on disk. The controller holds the apps in a list, which sets their order, with a map
 * beside it for lookup; both change together. A badge lives on its app, and each change rewrites
 * the badge file from all the listed apps before the app's icon is told. Paths are kept as the
 * phone sees them and go through device::resolve just before the disk is touched.
 */
#include "springboard/model/SBApplication.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unordered_set>

#include "platform/foundation/device.h"
#include "platform/foundation/plist.h"
#include "springboard/model/SBIconModel.h"

using namespace objc;

namespace {

constexpr const char* kBadgesPath = "/var/mobile/Library/SpringBoard/Badges.plist";

// Only numbers and texts are badges; anything else clears it.
id badgeValueFrom(Object* value) {
    if (ns::asNumber(value) || ns::asString(value)) return value->self();
    return id();
}

void setBadge(SBApplication* app, Object* value) {
    app->m_badge = badgeValueFrom(value);
    // writeBadges collects the badges from the apps themselves, so the field has to be set before
    // this call.
    springboard::writeBadges();
    // The host tells the app's icon in the model, which redraws its badge.
    send(springboard::iconModel() ? springboard::iconModel()->icon(app->bundleIdentifier()) : nullptr,
         "noteBadgeDidChange"_sel);
}

// A value that is no array gives an empty list, and elements that are not strings are left out.
std::vector<std::string> stringsOf(const id& value) {
    std::vector<std::string> out;
    if (auto* a = ns::asArray(value))
        for (const id& v : *a)
            if (ns::asString(v)) out.push_back(ns::text(v));
    return out;
}

}  // namespace

// The tag must match exactly: "Hidden" or "hidden-app" does not count.
bool SBApplicationInfo::hasHiddenTag() const {
    return std::find(m_tags.begin(), m_tags.end(), "hidden") != m_tags.end();
}

Class SBApplicationInfoClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBApplicationInfo>("SBApplicationInfo", NSObjectClass());
        class_defineMethod(k, "hasHiddenTag"_sel,
                           imp([](SBApplicationInfo* self, SEL) { return self->hasHiddenTag(); }));
        class_defineMethod(k, "applicationCategory"_sel, imp([](SBApplicationInfo* self, SEL) -> id {
                               // An app without a category answers nil, not an empty string.
                               return self->m_category.empty() ? id() : ns::str(self->m_category);
                           }));
        class_defineMethod(k, "tags"_sel,
                           imp([](SBApplicationInfo* self, SEL) -> id { return ns::strings(self->m_tags); }));
        return k;
    }();
    return c;
}

Class SBApplicationClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBApplication>("SBApplication", NSObjectClass());
        class_defineMethod(k, "bundleIdentifier"_sel,
                           imp([](SBApplication* self, SEL) -> id { return ns::str(self->m_bundleIdentifier); }));
        class_defineMethod(k, "displayName"_sel,
                           imp([](SBApplication* self, SEL) -> id { return ns::str(self->m_displayName); }));
        class_defineMethod(k, "path"_sel, imp([](SBApplication* self, SEL) -> id { return ns::str(self->m_path); }));
        class_defineMethod(k, "info"_sel, imp([](SBApplication* self, SEL) -> id { return self->m_info; }));
        class_defineMethod(k, "isUninstalled"_sel, imp([](SBApplication* self, SEL) { return self->m_uninstalled; }));
        // The two pairs of badge selectors share one field and one setter, so a badge set under
        // either name is read under both.
        class_defineMethod(k, "badgeNumberOrString"_sel,
                           imp([](SBApplication* self, SEL) -> id { return self->m_badge; }));
        class_defineMethod(k, "badgeValue"_sel, imp([](SBApplication* self, SEL) -> id { return self->m_badge; }));
        class_defineMethod(k, "setBadgeNumberOrString:"_sel,
                           imp([](SBApplication* self, SEL, Object* value) { setBadge(self, value); }));
        class_defineMethod(k, "setBadgeValue:"_sel,
                           imp([](SBApplication* self, SEL, Object* value) { setBadge(self, value); }));
        return k;
    }();
    return c;
}

SBApplicationRef SBApplicationController::application(const std::string& bundleID) const {
    auto it = m_byBundleID.find(bundleID);
    // An app marked as uninstalled may still be in the list and the map, but a lookup does not
    // find it.
    return it == m_byBundleID.end() || it->second->isUninstalled() ? nullptr : it->second;
}

void SBApplicationController::setApplications(std::vector<SBApplicationRef> apps) {
    m_applications = std::move(apps);
    // The map is rebuilt from the member, because the parameter has been moved from.
    m_byBundleID.clear();
    // The first of a bundle ID listed twice is the one found, as a search in order finds it.
    for (const auto& app : m_applications) m_byBundleID.emplace(app->bundleIdentifier(), app);
    m_changes++;
}

void SBApplicationController::add(const SBApplicationRef& app) {
    m_applications.push_back(app);
    // emplace does not replace an entry, so a second app with the same identifier joins the list
    // while lookups still find the first.
    m_byBundleID.emplace(app->bundleIdentifier(), app);
    m_changes++;
}

void SBApplicationController::remove(const SBApplicationRef& app) {
    std::erase(m_applications, app);
    auto it = m_byBundleID.find(app->bundleIdentifier());
    // The map changes only if it pointed at this very app; removing a later duplicate leaves the
    // first one findable.
    if (it != m_byBundleID.end() && it->second == app) {
        m_byBundleID.erase(it);
        // The next app in the list with the same identifier takes over. With X and Y sharing one,
        // removing X makes lookups find Y, which keeps the rule that the first listed is found.
        for (const auto& other : m_applications)
            if (other->bundleIdentifier() == app->bundleIdentifier()) {
                m_byBundleID.emplace(other->bundleIdentifier(), other);
                break;
            }
    }
    m_changes++;
}

Class SBApplicationControllerClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBApplicationController>("SBApplicationController", NSObjectClass());
        class_defineClassMethod(k, "sharedInstance"_sel,
                                imp([](ClassObject*, SEL) -> id { return springboard::applicationController(); }));
        class_defineMethod(
            k, "allApplications"_sel, imp([](SBApplicationController* self, SEL) -> id {
                // The array is built anew for each call, so one handed out earlier does not follow
                // later changes of the list. Apps marked as uninstalled are included.
                return ns::array(std::vector<id>(self->applications().begin(), self->applications().end()));
            }));
        class_defineMethod(k, "allBundleIdentifiers"_sel, imp([](SBApplicationController* self, SEL) -> id {
                               std::vector<id> ids;
                               for (const auto& app : self->applications())
                                   ids.push_back(ns::str(app->bundleIdentifier()));
                               return ns::array(std::move(ids));
                           }));
        class_defineMethod(k, "applicationWithBundleIdentifier:"_sel,
                           imp([](SBApplicationController* self, SEL, Object* bundleID) -> id {
                               // Anything but a string, nil included, finds no app.
                               if (!ns::asString(bundleID)) return id();
                               return self->application(ns::text(bundleID));
                           }));
        return k;
    }();
    return c;
}

namespace springboard {

std::shared_ptr<SBApplicationController> applicationController() {
    // Made on the first call and kept for the life of the process; sharedInstance hands out this
    // same object.
    static const auto controller = cast<SBApplicationController>(class_createInstance(SBApplicationControllerClass()));
    return controller;
}

// Reads a text badge as leading spaces, one optional sign and then digits up to the first other
// character: " -12 new" gives -12, "3+" gives 3 and "new" gives 0. A value that is neither number
// nor text also gives 0.
int64_t badgeIntegerReading(const id& value) {
    if (auto* n = ns::asNumber(value)) return n->integerValue();
    if (auto* s = ns::asString(value)) {
        const std::string& t = s->text();
        size_t i = 0;
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) i++;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        int64_t total = 0;
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); i++) {
            int digit = t[i] - '0';
            // Tested before the multiplication, so total itself never overflows. At
            // 922337203685477580 a further 7 still fits and gives INT64_MAX, while an 8 saturates.
            if (total > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;  // saturate
            total = total * 10 + digit;
        }
        return negative ? -total : total;
    }
    return 0;
}

// Only builds the object: it has no badge yet and is unknown to the controller until it is added
// there.
SBApplicationRef makeApplication(const std::string& bundleID, const std::string& displayName, const std::string& path,
                                 std::vector<std::string> tags, const std::string& category) {
    auto app = cast<SBApplication>(make(SBApplicationClass()));
    app->m_bundleIdentifier = bundleID;
    app->m_displayName = displayName;
    app->m_path = path;
    app->m_info = cast<SBApplicationInfo>(make(SBApplicationInfoClass()));
    app->m_info->m_tags = std::move(tags);
    app->m_info->m_category = category;
    return app;
}

SBApplicationRef readApplicationBundle(const std::string& phonePath, std::string* error) {
    std::string plistPath = phonePath + "/Info.plist";
    std::string message;
    id info = ns::readPropertyList(device::resolve(plistPath), &message);
    // Every failure below ends here: it fills in the error if the caller wants one and returns a
    // null app.
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot read " + plistPath + ": " + why;
        return SBApplicationRef();
    };
    if (!info) return fail(message.empty() ? "unreadable" : message);
    auto* dict = ns::asDictionary(info);
    if (!dict) return fail("not a dictionary");
    // The identifier is required because lookups, duplicate checks and the badge file all use it
    // as their key.
    if (ns::isEmpty(dict->get("CFBundleIdentifier"))) return fail("no CFBundleIdentifier");
    // The name falls back from the display name to the bundle name and then to the folder's name
    // without its extension, so /Applications/Notes.app becomes "Notes".
    std::string name = ns::text(dict->get("CFBundleDisplayName"));
    if (name.empty()) name = ns::text(dict->get("CFBundleName"));
    if (name.empty()) name = std::filesystem::path(phonePath).stem().string();
    return makeApplication(ns::text(dict->get("CFBundleIdentifier")), name, phonePath,
                           stringsOf(dict->get("SBAppTags")), ns::text(dict->get("LSApplicationCategoryType")));
}

bool readInstalledApplications(std::vector<SBApplicationRef>* apps, std::string* error) {
    namespace fs = std::filesystem;
    std::string folder = device::resolve("/Applications");
    std::error_code ec;
    std::vector<std::string> names;
    // A missing folder is no error: it means no apps, and the result is true.
    if (fs::is_directory(folder, ec)) {
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            std::string name = entry.path().filename().string();
            // The length check passes by a folder called just ".app". An unfinished install ends
            // in six letters or digits after its last dot, so it is not taken for an app.
            if (entry.is_directory(ec) && name.size() > 4 && name.ends_with(".app")) names.push_back(name);
        }
        if (ec) {
            if (error) *error = "cannot read /Applications: " + ec.message();
            return false;
        }
    }
    // Directory order is not defined. Sorting gives the same order of apps on each run and also
    // settles which of two bundles with one identifier is kept.
    std::sort(names.begin(), names.end());
    // As the phone shows no app it cannot read, an unreadable folder is passed by, with a message.
    std::unordered_set<std::string> seen;
    for (const auto& name : names) {
        std::string message;
        SBApplicationRef app = readApplicationBundle("/Applications/" + name, &message);
        // The identifier is recorded only for an app that could be read. If A.app and B.app share
        // one, A.app is kept and B.app is skipped.
        bool duplicate = app && !seen.insert(app->bundleIdentifier()).second;
        if (duplicate)
            message =
                "/Applications/" + name + ": bundle identifier " + app->bundleIdentifier() + " is installed already";
        if (!app || duplicate) {
            std::cerr << "SpringBoard: skipping an app: " << message << "\n";
            continue;
        }
        // Apps are appended to what the caller's vector already holds. When the folder cannot be
        // listed, the function has returned before this and the vector is unchanged.
        apps->push_back(app);
    }
    return true;
}

void removeUnfinishedInstalls() {
    namespace fs = std::filesystem;
    std::string folder = device::resolve("/Applications");
    std::error_code ec;
    // The paths are gathered first and removed afterwards, so the directory does not change while
    // it is being walked.
    std::vector<fs::path> unfinished;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // ".<Name>.app.XXXXXX", as installApplication names them.
        size_t n = name.size();
        // ".app." and six letters or digits make 11 characters; the leading dot and a name of at
        // least one character make 13. So ".A.app.x1y2z3" matches, and "A.app" or a hidden folder
        // of another form is left alone.
        bool temporary =
            n > 12 && name[0] == '.' && name.compare(n - 11, 5, ".app.") == 0 &&
            std::all_of(name.end() - 6, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (temporary && entry.is_directory(ec)) unfinished.push_back(entry.path());
    }
    for (const auto& path : unfinished) {
        std::cerr << "SpringBoard: removing " << path.string() << ", an install that was stopped\n";
        fs::remove_all(path, ec);
    }
}

bool readBadges(std::map<std::string, id>* badges, std::string* error) {
    std::string path = device::resolve(kBadgesPath);
    std::error_code ec;
    // No file means that no badge was ever stored; the map stays as it was and the result is true.
    if (!std::filesystem::exists(path, ec)) return true;
    std::string message;
    id value = ns::readPropertyList(path, &message);
    auto* dict = ns::asDictionary(value);
    if (!dict) {
        if (error) *error = "cannot read " + std::string(kBadgesPath) + ": " + (value ? "not a dictionary" : message);
        return false;
    }
    // Values that are neither number nor text are skipped. The rest are merged into the caller's
    // map, replacing entries with the same identifier.
    for (const auto& [bundleID, badge] : dict->entries())
        if (id v = badgeValueFrom(badge.get())) (*badges)[bundleID] = v;
    return true;
}

// The file is written whole from the apps in the controller, so an entry whose app is not listed
// there disappears. Badges read with readBadges must therefore be set on their apps before the
// first write, or they are lost.
bool writeBadges(std::string* error) {
    std::map<std::string, id> entries;
    for (const auto& app : applicationController()->applications())
        if (app->badge()) entries[app->bundleIdentifier()] = app->badge();
    std::string path = device::resolve(kBadgesPath);
    std::error_code ec;
    // With no badges and no file there is nothing to do. An existing file is still overwritten
    // with an empty dictionary, or a cleared badge would come back at the next read.
    if (entries.empty() && !std::filesystem::exists(path, ec)) return true;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return ns::writePropertyList(path, ns::dictionary(std::move(entries)), error);
}

}  // namespace springboard
