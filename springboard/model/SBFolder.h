// Folders and their icon lists. The root folder holds the home-screen pages and the dock; a
// folder icon's folder holds 3 x 3 pages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/values.h"
#include "runtime/objc.h"
#include "springboard/model/Observers.h"
#include "springboard/model/SBIcon.h"

class SBFolder;

// One page (or the dock, or a folder page) of icons in row-major order.
// insertIcon:atIndex: (id, uint64) -> id and insertIcon:atIndex:options: (id, uint64, uint64) ->
// id: put the icon at the index (clamped to the count; an icon already in the list moves); when
// the list was full the icon pushed off its end is returned (and no longer in the list), else
// nil. indexForIcon: (id) -> uint64 (kNotFound when absent), numberOfIcons, maxNumberOfIcons
// (uint64), iconAtIndex: (uint64) -> id or nil, icons -> NSArray, folder -> SBFolder,
// removeIcon: (id), removeIconAtIndex: (uint64), containsIcon: (id) -> bool, isFull -> bool,
// isEmpty -> bool. Every change notifies the C++ observers and writes the layout back.
class SBIconListModel : public objc::Object {
public:
    const std::vector<id>& icons() const { return m_icons; }
    size_t count() const { return m_icons.size(); }
    size_t maxIcons() const { return m_maxIcons; }
    bool isFull() const { return m_icons.size() >= m_maxIcons; }
    std::shared_ptr<SBFolder> folder() const { return m_folder.lock(); }
    size_t indexOf(const objc::Object* icon) const;  // kNotFound when absent

    // Subscribed to by list views; run after every insertion or removal.
    springboard::ObserverList& observers() { return m_observers; }

    // The host's own mutations, without sends: used by the implementations of the selectors.
    id insert(const id& icon, size_t index);  // the icon pushed off the end, or null
    bool remove(const objc::Object* icon);
    void changed();  // notify observers and write the layout back
    // Records this list as the icon's holder, or forgets it when it is this list.
    void adopt(const id& icon);
    void release(const objc::Object* icon);

    std::vector<id> m_icons;
    size_t m_maxIcons = 24;
    std::weak_ptr<SBFolder> m_folder;
    springboard::ObserverList m_observers;
};
objc::Class SBIconListModelClass();
using SBIconListModelRef = std::shared_ptr<SBIconListModel>;

// The car display's list model: registered, never used on the home screen.
class SBStarkIconListModel : public SBIconListModel {};
objc::Class SBStarkIconListModelClass();

// displayName, setDisplayName: (NSString), lists / iconListModels -> NSArray of SBIconListModel,
// listCount -> uint64, listAtIndex: (uint64), allIcons -> NSArray (every icon, in list order),
// indexPathForIcon: (id) -> NSIndexPath (section = list index, item = index in list) or nil,
// iconAtIndexPath: (id) -> id, removeIconAtIndexPath: (id) (Legacy only),
// removeIconAtIndexPath:options: (id, uint64) (Modern only), addIcon: (id) -> NSIndexPath of the
// place (the first free place: the last list with room, else a new list; through the list's
// insert selector) or nil when refused, containsIcon: (id) -> bool, compactLists (moves icons
// forward to close gaps and drops empty lists, keeping one), icon -> the SBFolderIcon (nil for
// the root folder), class method isRootFolderClass -> NO.
class SBFolder : public objc::Object {
public:
    const std::string& displayName() const { return m_displayName; }
    const std::vector<SBIconListModelRef>& lists() const { return m_lists; }
    std::vector<id> allIcons() const;
    size_t maxIconsPerList() const { return m_maxIconsPerList; }

    SBIconListModelRef addList();  // a new empty list at the end
    SBIconListModelRef listContaining(const objc::Object* icon) const;
    virtual bool isRoot() const { return false; }

    // Subscribed to by folder controllers; run when a list is added or removed.
    springboard::ObserverList& observers() { return m_observers; }

    std::string m_displayName;
    springboard::ObserverList m_observers;
    std::vector<SBIconListModelRef> m_lists;
    size_t m_maxIconsPerList = 9;
    std::weak_ptr<SBFolderIcon> m_icon;
};
objc::Class SBFolderClass();
using SBFolderRef = std::shared_ptr<SBFolder>;

// The home screen: pages of 24 and the dock of 4. lists / iconListModels are the pages; dock ->
// the dock's SBIconListModel; class method isRootFolderClass -> YES.
class SBRootFolder : public SBFolder {
public:
    SBRootFolder() { m_maxIconsPerList = 24; }
    bool isRoot() const override { return true; }
    const SBIconListModelRef& dock() const { return m_dock; }

    SBIconListModelRef m_dock;
};
objc::Class SBRootFolderClass();
using SBRootFolderRef = std::shared_ptr<SBRootFolder>;

namespace springboard {

inline constexpr uint64_t kNotFound = static_cast<uint64_t>(INT64_MAX);  // NSNotFound

// The host's insertion: insertIcon:atIndex: (Legacy) or insertIcon:atIndex:options: (Modern) sent
// to the list through the runtime, so that a replacement can refuse the icon. Returns the
// displaced icon (or null). Callers that move icons (the drag) use this too.
id sendInsertIcon(const SBIconListModelRef& list, const id& icon, uint64_t index);

// The list that holds the icon (the one its last insertion put it in), or null.
SBIconListModelRef holderOf(const objc::Object* icon);

// The host's removal of an icon from whatever list or folder of the model holds it, through the
// list's removeIcon:. False when no list holds it.
bool removeIconFromModel(const id& icon);

// Places an icon at the first free place of the root folder's pages (the last page with room,
// else a new page), through sendInsertIcon. False when the insertion was refused.
bool placeAtFirstFreePlace(const id& icon);

// Closes gaps: a folder's icons move forward so that only its last page has room; empty lists
// are dropped (one is kept). The root folder's pages keep their icons; only empty pages go.
void compactFolder(SBFolder& folder);

}  // namespace springboard
