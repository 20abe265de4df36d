/*
 * Builds the icon model at boot from the app list and a layout, and installs or uninstalls apps
 * once it exists. The build registers the apps, publishes a model with an empty root folder and
 * dock, makes an icon for each app, and then lets a Builder place them in layout order before the
 * leftovers go to free places. The model sits in one slot that iconModel hands out, and install
 * and uninstall refuse to work while it is empty. Uninstalling is left to the icon's
 * completeUninstall. A separate check walks the lists and reports faults without changing
 * anything.
 */
#include "springboard/model/SBIconModel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/foundation/device.h"
#include "platform/foundation/plist.h"
#include "springboard/IconState.h"
#include "springboard/registry.h"

using namespace objc;

namespace {

// Returned by reference so that buildIconModel can fill it; it is null until then. iconModel
// returns a copy, so a caller keeps the old model alive if another build replaces it.
std::shared_ptr<SBIconModel>& modelSlot() {
    static std::shared_ptr<SBIconModel> model;
    return model;
}
// Counts only the checks asked for by message; a direct call of verifyIconModel does not raise it.
int consistencyChecks = 0;

// Shared by the two lookup selectors below. An identifier that is not a string gives nil, as does
// one with no icon.
id iconForIdentifier(SBIconModel* model, Object* identifier) {
    if (!ns::asString(identifier)) return id();
    return model->icon(ns::text(identifier));
}

// A new icon for the app, made as the host makes every one, so that a replacement of
// initWithApplication: is seen.
SBApplicationIconRef makeIcon(const SBApplicationRef& app) {
    // An initialiser may answer nil, so code that registers the result in the model tests it
    // first.
    return cast<SBApplicationIcon>(send<id>(alloc(SBApplicationIconClass()), "initWithApplication:"_sel, app));
}

// A folder name in the layout or a bundle ID: a name fit for one path component.
bool isPlainName(const std::string& name) {
    // The name is joined into a path: a slash or ".." would lead to another directory, and a NUL
    // byte would cut the path short in the C calls.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

SBApplicationIconRef SBIconModel::icon(const std::string& bundleID) const {
    auto it = m_leafIcons.find(bundleID);
    return it == m_leafIcons.end() ? nullptr : it->second;
}

Class SBIconModelClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBIconModel>("SBIconModel", NSObjectClass());
        class_defineMethod(k, "rootFolder"_sel, imp([](SBIconModel* self, SEL) -> id { return self->rootFolder(); }));
        class_defineMethod(k, "leafIcons"_sel, imp([](SBIconModel* self, SEL) -> id {
                               std::vector<id> icons;
                               for (const auto& [bundleID, icon] : self->m_leafIcons) icons.push_back(icon);
                               return ns::array(std::move(icons));
                           }));
        // Only one of the two selectors is defined, and the choice is made when the class is first
        // requested. The generation must be settled by then, as a later change has no effect.
        if (springboard::generation() == springboard::Generation::Modern)
            class_defineMethod(k, "leafIconForIdentifier:"_sel,
                               imp([](SBIconModel* self, SEL, Object* identifier) -> id {
                                   return iconForIdentifier(self, identifier);
                               }));
        else
            class_defineMethod(k, "applicationIconForBundleIdentifier:"_sel,
                               imp([](SBIconModel* self, SEL, Object* identifier) -> id {
                                   return iconForIdentifier(self, identifier);
                               }));
        class_defineMethod(k, "checkModelConsistency"_sel, imp([](SBIconModel* self, SEL) {
                               consistencyChecks++;
                               springboard::verifyIconModel(*self);
                           }));
        return k;
    }();
    return c;
}

namespace springboard {

std::shared_ptr<SBIconModel> iconModel() { return modelSlot(); }

int modelConsistencyChecks() { return consistencyChecks; }

std::vector<std::string> verifyIconModel(const SBIconModel& model) {
    std::vector<std::string> faults;
    // One set spans the dock, the pages and the folder pages, so an icon in the dock and again
    // inside a folder is caught at the second place. Icons are compared by object, not by bundle
    // ID.
    std::set<const Object*> seen;
    auto checkList = [&](const SBIconListModelRef& list, const std::string& where) {
        if (list->count() > list->maxIcons())
            faults.push_back(where + " holds more than " + std::to_string(list->maxIcons()));
        for (const id& icon : list->icons()) {
            if (!seen.insert(icon.get()).second) faults.push_back(where + " repeats an icon shown elsewhere");
            // Folders are opened one level deep. A folder icon inside a folder is checked for
            // repetition, but its own lists are not entered.
            if (auto fi = cast<SBFolderIcon>(icon); fi && fi->folder())
                for (size_t i = 0; i < fi->folder()->lists().size(); i++) {
                    const auto& inner = fi->folder()->lists()[i];
                    for (const id& nested : inner->icons())
                        if (!seen.insert(nested.get()).second)
                            faults.push_back("folder " + fi->folder()->displayName() + " repeats an icon");
                    if (inner->count() > inner->maxIcons())
                        faults.push_back("folder " + fi->folder()->displayName() + " has an overfull page");
                }
        }
    };
    // The lines below dereference the root folder, so its absence is reported alone and at once.
    if (!model.rootFolder()) return {"no root folder"};
    if (model.rootFolder()->dock()) checkList(model.rootFolder()->dock(), "the dock");
    for (size_t i = 0; i < model.rootFolder()->lists().size(); i++)
        checkList(model.rootFolder()->lists()[i], "page " + std::to_string(i));
    return faults;
}

namespace {

// Holds the state of one layout pass. `handled` is shared by the dock, the pages, the folders and
// the final sweep over all apps, which is what keeps an app from being placed twice.
struct Builder {
    SBIconModel& model;
    SBRootFolderRef root;
    std::set<std::string> handled;      // named in the layout and taken care of
    std::vector<std::string> overflow;  // named where there was no room: placed afterwards

    // The icon to place for a layout name, or null when it is not to be shown.
    SBApplicationIconRef take(const std::string& bundleID) {
        SBApplicationIconRef icon = model.icon(bundleID);
        if (!icon || !icon->application() || icon->application()->isHidden()) return nullptr;
        // The name is marked here, before it is known whether the list has room. Names that end up
        // in an overflow list must therefore be fetched with model.icon, because a second take
        // would return null.
        if (!handled.insert(bundleID).second) return nullptr;  // named twice: the first place wins
        return icon;
    }

    // Places the icons of `ids` in the list while it has room; the rest go to `full`.
    void fill(const SBIconListModelRef& list, const std::vector<std::string>& ids, std::vector<std::string>& full) {
        for (const auto& bundleID : ids) {
            SBApplicationIconRef icon = take(bundleID);
            if (!icon) continue;
            // Fullness is tested anew for each icon, as an insert may be refused. With six visible
            // apps named for an empty dock of four, the first four are inserted and the last two
            // go to `full`. Inserting at count() appends, which keeps the layout's order.
            if (list->isFull())
                full.push_back(bundleID);
            else
                sendInsertIcon(list, icon, list->count());  // a refused icon simply isn't placed
        }
    }

    static void collect(const IconStateEntry& entry, std::vector<std::string>* ids) {
        if (!entry.isFolder) {
            ids->push_back(entry.bundleID);
            return;
        }
        // Depth first, in reading order: a folder holding A, a folder of B and C, and then D gives
        // A, B, C, D.
        for (const auto& list : entry.folderLists)
            for (const auto& inner : list) collect(inner, ids);  // folders in folders are flattened
    }

    // Each page is flattened and filled on its own. If a page names 11 visible apps, nine stay on
    // it and two wait in `spill` until all pages are read, so they take no room from apps named on
    // later pages.
    SBFolderIconRef makeFolder(const IconStateEntry& entry) {
        auto folder = cast<SBFolder>(make(SBFolderClass()));
        folder->m_displayName = entry.folderName;
        folder->m_maxIconsPerList = 9;
        std::vector<std::string> spill;
        for (const auto& page : entry.folderLists) {
            std::vector<std::string> ids;
            for (const auto& item : page) collect(item, &ids);
            fill(folder->addList(), ids, spill);
        }
        // Drops the pages whose names were all skipped, for instance because their apps are hidden
        // or were placed earlier.
        std::erase_if(folder->m_lists, [](const SBIconListModelRef& l) { return l->count() == 0; });
        for (const auto& bundleID : spill) send<id>(folder, "addIcon:"_sel, model.icon(bundleID));
        if (folder->allIcons().empty()) return nullptr;  // a folder of apps no longer installed goes
        auto icon = cast<SBFolderIcon>(make(SBFolderIconClass()));
        // The icon owns the folder, while the folder's link back is weak, so the two do not keep
        // each other alive. The caller must hold the returned icon.
        icon->m_folder = folder;
        folder->m_icon = icon;
        return icon;
    }
};

}  // namespace

void buildIconModel(const std::vector<SBApplicationRef>& apps, const IconState& state,
                    const std::map<std::string, id>& badges) {
    // Held until the build ends, because a layout written midway would lack the icons not placed
    // yet.
    setLayoutWritesHeld(true);
    auto controller = applicationController();
    controller->setApplications(apps);
    // The badge is set on the field directly, so no setBadgeNumberOrString: message is sent for it
    // during the build.
    for (const auto& app : apps)
        if (auto it = badges.find(app->bundleIdentifier()); it != badges.end()) app->m_badge = it->second;

    auto model = cast<SBIconModel>(make(SBIconModelClass()));
    auto root = cast<SBRootFolder>(make(SBRootFolderClass()));
    root->m_maxIconsPerList = 24;
    auto dock = cast<SBIconListModel>(make(SBIconListModelClass()));
    dock->m_maxIcons = 4;
    // Gives the dock's list the same way up to the root folder that a page has.
    dock->m_folder = root;
    root->m_dock = dock;
    model->m_rootFolder = root;
    // Published before any icon is made or placed, so that code reached during the build can find
    // it through iconModel. placeAtFirstFreePlace, for one, is given only the icon.
    modelSlot() = model;

    // Every icon must exist before placement starts, since the Builder looks names up in the
    // model. Hidden apps get one too, and take leaves them out of the lists.
    for (const auto& app : apps)
        if (SBApplicationIconRef icon = makeIcon(app)) model->m_leafIcons[app->bundleIdentifier()] = icon;

    Builder builder{*model, root, {}, {}};
    // The dock is filled first, so an app named both there and on a page stays in the dock.
    builder.fill(dock, state.dock, builder.overflow);
    for (const auto& page : state.pages) {
        SBIconListModelRef list = root->addList();
        for (const auto& entry : page) {
            if (!entry.isFolder) {
                // Names are passed one at a time so that apps and folders keep their mixed order
                // on the page.
                builder.fill(list, {entry.bundleID}, builder.overflow);
            } else if (SBFolderIconRef folderIcon = builder.makeFolder(entry)) {
                // `overflow` holds bundle IDs, which a folder lacks, so a folder that finds its
                // page full is placed right away.
                if (list->isFull())
                    placeAtFirstFreePlace(folderIcon);
                else
                    sendInsertIcon(list, folderIcon, list->count());
            }
        }
    }
    std::erase_if(root->m_lists, [](const SBIconListModelRef& l) { return l->count() == 0; });
    // Apps the layout names come before unnamed ones and so get the earlier free places. They are
    // already in `handled`, which makes the sweep below skip them.
    for (const auto& bundleID : builder.overflow) placeAtFirstFreePlace(model->icon(bundleID));
    // Installed apps the layout does not name go to the first free place.
    for (const auto& app : apps)
        if (SBApplicationIconRef icon = builder.take(app->bundleIdentifier())) placeAtFirstFreePlace(icon);
    // The root keeps at least one page, even with no visible app.
    if (root->m_lists.empty()) root->addList();
    setLayoutWritesHeld(false);
}

// All checks on the arguments come before the first write to disk, and the controller and model
// are told only once the bundle is in place. A failed install therefore registers nothing.
bool installApplication(const std::string& bundleID, const std::string& name, const std::string& category,
                        std::string* error) {
    // Returning false from here lets each check report and leave in one statement. The message is
    // dropped when the caller passed no `error`.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    auto model = iconModel();
    if (!model) return fail("the home screen has not booted");
    if (bundleID.empty() || bundleID.find('\0') != std::string::npos) return fail("no bundle identifier");
    if (!ns::isUTF8(bundleID) || !ns::isUTF8(name)) return fail("a bundle identifier or name that is not valid UTF-8");
    if (!isPlainName(name)) return fail("\"" + name + "\" cannot name an app folder");
    auto controller = applicationController();
    if (controller->application(bundleID)) return fail(bundleID + " is already installed");
    // For "Notes" this is /Applications/Notes.app as the phone names it, and it is the path stored
    // and shown in messages. `folder` is its resolved location, used for the file calls.
    std::string phonePath = "/Applications/" + name + ".app";
    std::string folder = device::resolve(phonePath);
    std::error_code ec;
    if (folder.empty()) return fail("cannot write " + phonePath);
    // Two apps with different IDs may share a name; the second is refused here because both would
    // need the same folder.
    if (std::filesystem::exists(folder, ec)) return fail(phonePath + " already exists");
    // Built in a temporary folder beside its place and renamed into it, so that a stop midway
    // leaves no half-made app, only a temporary folder that the next boot removes.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
    std::string temp = std::filesystem::path(folder).parent_path().string() + "/." + name + ".app.XXXXXX";
    // mkdtemp creates the folder with access for its owner only, hence the chmod that follows.
    if (ec || !::mkdtemp(temp.data())) return fail("cannot write " + phonePath + ": " + std::strerror(errno));
    ::chmod(temp.c_str(), 0755);
    std::map<std::string, id> info{{"CFBundleIdentifier", ns::str(bundleID)},
                                   {"CFBundleDisplayName", ns::str(name)},
                                   {"CFBundleName", ns::str(name)}};
    if (!category.empty()) info["LSApplicationCategoryType"] = ns::str(category);
    std::string message;
    // The property list is written before the rename, and a failed write skips the rename. An
    // empty message in the branch below thus points to the rename, whose errno is then used.
    if (!ns::writePropertyList(temp + "/Info.plist", ns::dictionary(std::move(info)), &message) ||
        ::rename(temp.c_str(), folder.c_str()) != 0) {
        if (message.empty()) message = "cannot write " + phonePath + ": " + std::strerror(errno);
        std::filesystem::remove_all(temp, ec);
        return fail(message);
    }
    SBApplicationRef app = makeApplication(bundleID, name, phonePath, {}, category);
    controller->add(app);
    // If the initialiser gives nil, the app stays installed without an icon and the call still
    // succeeds.
    if (SBApplicationIconRef icon = makeIcon(app)) {
        model->m_leafIcons[bundleID] = icon;
        placeAtFirstFreePlace(icon);
    }
    layoutDidChange();
    return true;
}

bool uninstallApplication(const std::string& bundleID, std::string* error) {
    auto model = iconModel();
    SBApplicationRef app = applicationController()->application(bundleID);
    if (!model || !app) {
        if (error) *error = bundleID + " is not installed";
        return false;
    }
    id icon = model->icon(bundleID);
    // An installed app may have no icon in the model. A fresh one then carries the message, and
    // the removal falls back to that receiver.
    if (!icon) icon = makeIcon(app);
    send(icon, "completeUninstall"_sel);
    layoutDidChange();
    return true;
}

}  // namespace springboard
