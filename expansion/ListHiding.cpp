// Keeping sub-apps off the pages, the dock and the folders: the list models refuse a sub-app's
// icon, a folder drops the sub-apps it holds whenever its view lays out, and a change of the
// stacks list takes new sub-apps out of the layout and puts former ones back. Closing a folder
// closes the open stack. The car display's lists are left alone.
#include "expansion/ListHiding.h"

#include "core/Hooks.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "expansion/Collapse.h"
#include "expansion/Expansion.h"

using namespace objc;

namespace cairn {

namespace {

void removeAt(const id& folder, const id& indexPath) {
    if (respondsTo(folder, "removeIconAtIndexPath:"_sel))
        send(folder, "removeIconAtIndexPath:"_sel, indexPath);
    else
        send(folder, "removeIconAtIndexPath:options:"_sel, indexPath, uint64_t{0});
}

// The folder of the layout that holds the icon (the root folder for a page or the dock), and its
// index path there; nil when the layout holds it nowhere.
id folderHolding(const id& folder, const id& icon, id* indexPath) {
    if ((*indexPath = send<id>(folder, "indexPathForIcon:"_sel, icon))) return folder;
    for (const id& item : itemsOf(send<id>(folder, "allIcons"_sel)))
        if (isKind<"SBFolderIcon">(item))
            if (id inner = folderHolding(send<id>(item, "folder"_sel), icon, indexPath)) return inner;
    return nullptr;
}

bool isShownApp(const id& icon) {
    id app = send<id>(icon, "application"_sel);
    return app && !send<bool>(send<id>(app, "info"_sel), "hasHiddenTag"_sel);
}

}  // namespace

void keepLayoutInStep(const Stacks& before, const Stacks& after) {
    id root = send<id>(sharedIconController(), "rootFolder"_sel);
    if (!root) return;
    id indexPath;
    if (setting<"enabled">(true)) {
        for (const std::string& app : after.subApps()) {
            if (before.isSubApp(app)) continue;
            id icon = iconForBundleID(string(app).get());
            if (id folder = icon ? folderHolding(root, icon, &indexPath) : nullptr) removeAt(folder, indexPath);
        }
    }
    for (const std::string& app : before.subApps()) {
        if (after.isSubApp(app)) continue;
        id icon = iconForBundleID(string(app).get());
        if (!icon || !isShownApp(icon) || folderHolding(root, icon, &indexPath)) continue;
        send<id>(root, "addIcon:"_sel, icon);
    }
}

}  // namespace cairn

namespace cairn::hooks {

namespace SBFolderController {

Original<void()> orig::viewDidLayoutSubviews;
Original<void(Object*)> orig::folderControllerWillClose;

void viewDidLayoutSubviews(Object* self, SEL cmd) {
    orig::viewDidLayoutSubviews(self, cmd);
    if (isKind<"SBStarkFolderController">(self)) return;
    if (!setting<"enabled">(true)) return;
    id folder = send<id>(self, "folder"_sel);
    std::shared_ptr<const Stacks> held = stacks();
    for (const id& icon : itemsOf(send<id>(folder, "allIcons"_sel))) {
        if (!isKind<"SBApplicationIcon">(icon)) continue;
        id bundleID = appBundleIDOf(icon);  // kept on it: a folder lays out its icons often
        if (!held->isSubApp(textView(bundleID))) continue;
        removeAt(folder, send<id>(folder, "indexPathForIcon:"_sel, icon));
    }
    send(self, "_compactFolder"_sel);
}

void folderControllerWillClose(Object* self, SEL cmd, Object* closing) {
    collapseFolder(true);
    orig::folderControllerWillClose(self, cmd, closing);
}

}  // namespace SBFolderController

namespace SBIconListModel {

Original<id(Object*, uint64_t)> orig::insertIcon_atIndex;
Original<id(Object*, uint64_t, uint64_t)> orig::insertIcon_atIndex_options;

namespace {
// A refused icon is not inserted and the model is unchanged; nil answers as if nothing was
// displaced.
bool refuses(Object* model, Object* icon) {
    if (isKind<"SBStarkIconListModel">(model)) return false;
    // The sub-app test first: the setting, which only a sub-app's insertion depends on, is then
    // read for sub-apps alone, with the same answers.
    return isIconStacked(icon) && setting<"enabled">(true);
}
}  // namespace

// An icon taken in while a stack is open may push its parent along: the stack follows it.
id insertIcon_atIndex(Object* self, SEL cmd, Object* icon, uint64_t index) {
    if (refuses(self, icon)) return nullptr;
    id displaced = orig::insertIcon_atIndex(self, cmd, icon, index);
    placeOpenStackAgain();
    return displaced;
}

id insertIcon_atIndex_options(Object* self, SEL cmd, Object* icon, uint64_t index, uint64_t options) {
    if (refuses(self, icon)) return nullptr;
    id displaced = orig::insertIcon_atIndex_options(self, cmd, icon, index, options);
    placeOpenStackAgain();
    return displaced;
}

}  // namespace SBIconListModel

}  // namespace cairn::hooks
