// Keeping sub-apps off the pages, the dock and the folders: the list models refuse a sub-app's
// icon, and a folder drops the sub-apps it holds whenever its view lays out. Closing a folder
// closes the open stack. The car display's lists are left alone.
#include "core/Hooks.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "expansion/Collapse.h"

using namespace objc;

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
        if (!held->isSubApp(ns::text(bundleIDOf(icon)))) continue;
        id path = send<id>(folder, "indexPathForIcon:"_sel, icon);
        if (respondsToSelector(folder, "removeIconAtIndexPath:"_sel))
            send(folder, "removeIconAtIndexPath:"_sel, path);
        else
            send(folder, "removeIconAtIndexPath:options:"_sel, path, uint64_t{0});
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
    return setting<"enabled">(true) && isIconStacked(icon);
}
}  // namespace

id insertIcon_atIndex(Object* self, SEL cmd, Object* icon, uint64_t index) {
    if (refuses(self, icon)) return nullptr;
    return orig::insertIcon_atIndex(self, cmd, icon, index);
}

id insertIcon_atIndex_options(Object* self, SEL cmd, Object* icon, uint64_t index, uint64_t options) {
    if (refuses(self, icon)) return nullptr;
    return orig::insertIcon_atIndex_options(self, cmd, icon, index, options);
}

}  // namespace SBIconListModel

}  // namespace cairn::hooks
