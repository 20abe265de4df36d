/*
 * Carries the icon layout between the property list on disk and memory. Reading produces plain
 * IconState structs, while writing walks the live model from the root folder down. parseEntry and
 * entryValue are the two directions for a single entry and recurse into folders. The hold flag and
 * the write counter are shared by the whole process; boot() reads the layout first and writes it
 * back once the model is built.
 */
#include "springboard/IconState.h"

#include <filesystem>

#include "platform/foundation/device.h"
#include "platform/foundation/plist.h"
#include "springboard/model/SBFolder.h"
#include "springboard/model/SBIconModel.h"

using namespace objc;

namespace springboard {

namespace {

// Tested only in layoutDidChange(); a direct call of writeIconState() writes even while this is
// set.
bool writesHeld = false;
// Counts successful writes only, as it is raised after the property list has been written.
int writes = 0;

// Folders may stand in folders at any depth (the reader bounds it); the model flattens them.
bool parseEntry(const id& value, IconStateEntry* entry) {
    // A string is an app's bundle ID and must not be empty; a value that is neither string nor
    // dictionary is refused below.
    if (ns::asString(value)) {
        entry->bundleID = ns::text(value);
        return !entry->bundleID.empty();
    }
    auto* dict = ns::asDictionary(value);
    if (!dict) return false;
    entry->isFolder = true;
    entry->folderName = ns::text(dict->get("displayName"));
    // iconLists is required, while listType is not looked at. One bad inner entry fails the
    // folder, and through the recursion the whole read, so no icon is dropped silently.
    auto* lists = ns::asArray(dict->get("iconLists"));
    if (!lists) return false;
    for (const id& list : *lists) {
        auto* items = ns::asArray(list);
        if (!items) return false;
        std::vector<IconStateEntry> page;
        for (const id& item : *items) {
            IconStateEntry inner;
            if (!parseEntry(item, &inner)) return false;
            page.push_back(std::move(inner));
        }
        // Empty lists are kept, so the later ones keep their positions.
        entry->folderLists.push_back(std::move(page));
    }
    return true;
}

id entryValue(const id& icon) {
    if (auto app = cast<SBApplicationIcon>(icon)) return ns::str(app->bundleID());
    auto folderIcon = cast<SBFolderIcon>(icon);
    // An icon that is neither an app nor a folder with contents behind it gives null, which the
    // callers leave out: app A, such an icon, app B is written as [A, B].
    if (!folderIcon || !folderIcon->folder()) return id();
    std::vector<id> lists;
    for (const auto& list : folderIcon->folder()->lists()) {
        std::vector<id> items;
        for (const id& inner : list->icons())
            if (id v = entryValue(inner)) items.push_back(v);
        lists.push_back(ns::array(std::move(items)));
    }
    return ns::dictionary({{"displayName", ns::str(folderIcon->folder()->displayName())},
                           {"listType", ns::str("folder")},
                           {"iconLists", ns::array(std::move(lists))}});
}

id listValue(const SBIconListModel& list) {
    std::vector<id> items;
    for (const id& icon : list.icons())
        if (id v = entryValue(icon)) items.push_back(v);
    return ns::array(std::move(items));
}

}  // namespace

bool readIconState(IconState* state, bool* present, std::string* error) {
    *state = IconState();
    std::string path = device::resolve(kIconStatePath);
    // An empty resolved path counts as a missing file. With the error code, a failed check gives
    // false instead of throwing.
    std::error_code ec;
    *present = !path.empty() && std::filesystem::exists(path, ec);
    if (!*present) return true;
    // The message names the phone path, not the resolved one. On failure *state may already hold
    // part of the layout, so callers must not use it.
    auto fail = [&](const std::string& why) {
        if (error) *error = std::string("cannot read ") + kIconStatePath + ": " + why;
        return false;
    };
    std::string message;
    id value = ns::readPropertyList(path, &message);
    if (!value) return fail(message.empty() ? "unreadable" : message);
    auto* dict = ns::asDictionary(value);
    if (!dict) return fail("not a dictionary");
    // A missing key is allowed and leaves the dock empty; a key with a value of the wrong type is
    // an error. iconLists is treated the same way.
    if (id dock = dict->get("buttonBar")) {
        auto* items = ns::asArray(dock);
        if (!items) return fail("buttonBar is not an array");
        for (const id& item : *items) {
            if (ns::isEmpty(item)) return fail("buttonBar holds something other than bundle identifiers");
            state->dock.push_back(ns::text(item));
        }
    }
    if (id pages = dict->get("iconLists")) {
        auto* lists = ns::asArray(pages);
        if (!lists) return fail("iconLists is not an array");
        for (const id& list : *lists) {
            auto* items = ns::asArray(list);
            if (!items) return fail("a page of iconLists is not an array");
            std::vector<IconStateEntry> page;
            for (const id& item : *items) {
                IconStateEntry entry;
                if (!parseEntry(item, &entry))
                    return fail("a page holds an entry that is no bundle identifier or folder");
                page.push_back(std::move(entry));
            }
            state->pages.push_back(std::move(page));
        }
    }
    return true;
}

id iconStatePropertyList(const SBRootFolder& root) {
    std::vector<id> pages;
    for (const auto& list : root.lists()) pages.push_back(listValue(*list));
    // A root folder without a dock still gets a buttonBar, as an empty array.
    return ns::dictionary({{"buttonBar", root.dock() ? listValue(*root.dock()) : ns::array()},
                           {"iconLists", ns::array(std::move(pages))}});
}

bool writeIconState(const SBRootFolder& root, std::string* error) {
    std::string path = device::resolve(kIconStatePath);
    if (path.empty()) {
        if (error) *error = std::string("cannot write ") + kIconStatePath;
        return false;
    }
    std::error_code ec;
    // The result is not tested here: if the folder cannot be made, the write below fails and
    // reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!ns::writePropertyList(path, iconStatePropertyList(root), error)) return false;
    writes++;
    return true;
}

void layoutDidChange() {
    auto model = iconModel();
    // The model is null until boot() has built it, so changes made earlier are not written.
    if (writesHeld || !model || !model->rootFolder()) return;
    writeIconState(*model->rootFolder());
}

// Releasing the hold writes nothing by itself. A change made meanwhile reaches the disk with the
// next write, which stores the whole layout.
void setLayoutWritesHeld(bool held) { writesHeld = held; }

int iconStateWrites() { return writes; }

}  // namespace springboard
