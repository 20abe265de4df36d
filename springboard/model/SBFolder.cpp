/*
 * Holds the icon lists and folders of the home screen and makes them reachable as runtime classes.
 * Selector handlers call the C++ methods, while the free functions that place or remove an icon
 * send selectors, so that a replaced method takes part. An icon keeps a weak record of the list
 * holding it, and insertion, removal and compaction must keep that record in step with the lists'
 * vectors. Changes to a list's icons end in its observers being notified and then layoutDidChange;
 * adding or dropping a list notifies the folder's observers.
 */
#include "springboard/model/SBFolder.h"

#include <algorithm>

#include "springboard/IconState.h"
#include "springboard/model/IndexPath.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/registry.h"

using namespace objc;

namespace {

// Maps an index path's section to a list. Sections below the list count are pages; for a root
// folder the next one is the dock. With 3 pages, sections 0 to 2 are pages, 3 is the dock and 4
// gives null. The dock's section number therefore shifts whenever a page is added or dropped.
SBIconListModelRef listAtSection(const SBFolder* folder, uint64_t section) {
    if (section < folder->lists().size()) return folder->lists()[section];
    auto* root = dynamic_cast<const SBRootFolder*>(folder);
    if (root && section == folder->lists().size()) return root->dock();  // the dock is the last section
    return nullptr;
}

// Shared by both removal selectors. A path that can't be read, or that points past the lists or
// past the icons of its list, is ignored. The removal is sent as removeIcon:, whose handler also
// does the notifying.
void removeAtIndexPath(SBFolder* folder, Object* indexPath) {
    uint64_t section = 0, item = 0;
    if (!springboard::readIndexPath(indexPath ? indexPath->self() : id(), &section, &item)) return;
    SBIconListModelRef list = listAtSection(folder, section);
    if (!list || item >= list->count()) return;
    send(list, "removeIcon:"_sel, list->icons()[item]);
}

// Gives the index path where the icon ends up, or nil for a null icon or a refused insertion. A
// root folder leaves the choice of page to placeAtFirstFreePlace; another folder chooses among its
// own lists here.
id addIcon(SBFolder* folder, Object* icon) {
    if (!icon) return id();
    id item = icon->self();
    if (folder->isRoot()) {
        if (!springboard::placeAtFirstFreePlace(item)) return id();
    } else {
        SBIconListModelRef target;
        // Searching from the back finds the last list with room, not the first gap. With 9 places
        // per list and counts 5, 9, 6 the third list is taken, at index 6; with 5, 9, 9 it is the
        // first, at index 5.
        for (auto it = folder->m_lists.rbegin(); it != folder->m_lists.rend(); ++it)
            if (!(*it)->isFull()) {
                target = *it;
                break;
            }
        if (!target) target = folder->addList();
        springboard::sendInsertIcon(target, item, target->count());
    }
    // The place is looked up afterwards instead of assumed, since the insertion goes through a
    // selector that may refuse the icon. An icon found in no list gives nil.
    return send<id>(folder, "indexPathForIcon:"_sel, item);
}

}  // namespace

// Compares object identity, not bundle identifiers or names. The scan is linear, over one list's
// icons.
size_t SBIconListModel::indexOf(const Object* icon) const {
    for (size_t i = 0; i < m_icons.size(); i++)
        if (m_icons[i].get() == icon) return i;
    return springboard::kNotFound;
}

// The list recorded as holding the icon, when it still does.
SBIconListModelRef springboard::holderOf(const Object* icon) {
    // The icon's record alone is not proof: it is weak, so the list may be gone, and the list may
    // no longer contain the icon. Both cases give null, as does an object that is not an SBIcon.
    auto* i = dynamic_cast<const SBIcon*>(icon);
    SBIconListModelRef list = i ? i->m_list.lock() : nullptr;
    return list && list->indexOf(icon) != springboard::kNotFound ? list : nullptr;
}

// Returns the icon left without a place: null when all fit, the icon pushed off the end, or the
// given icon itself when it is new to a full list and aimed at the end. In that last case nothing
// changes, and the icon stays in its former list.
id SBIconListModel::insert(const id& icon, size_t index) {
    if (!icon) return id();
    bool here = indexOf(icon.get()) != springboard::kNotFound;
    if (!here && isFull() && index >= m_icons.size()) return icon;  // no room at the end: it is the one left over
    // An icon stands in one list only: inserting it here takes it out of the one holding it.
    if (SBIconListModelRef holder = springboard::holderOf(icon.get());
        holder && holder.get() != this && holder->remove(icon.get()))
        holder->changed();
    // Needed for a move within this list. It must come before the index is clamped, because the
    // list may just have shrunk: moving A to index 3 in A, B, C leaves B, C, so 3 becomes 2 and
    // the result is B, C, A. It must also precede adopt, as remove clears the icon's record.
    remove(icon.get());
    index = std::min(index, m_icons.size());
    m_icons.insert(m_icons.begin() + static_cast<ptrdiff_t>(index), icon);
    adopt(icon);
    id displaced;
    // The list grew by one at most, so dropping one icon restores the limit. Inserting at index 2
    // of a full list of 9 makes 10, and the former ninth icon is displaced. A move within the list
    // never gets here with a list that was within its limit.
    if (m_icons.size() > m_maxIcons) {
        displaced = m_icons.back();
        m_icons.pop_back();
        release(displaced.get());
    }
    changed();
    return displaced;
}

// Takes the icon out without notifying, so the caller must call changed() when this returns true.
// False means the icon was not here and nothing was touched.
bool SBIconListModel::remove(const Object* icon) {
    size_t i = indexOf(icon);
    if (i == springboard::kNotFound) return false;
    m_icons.erase(m_icons.begin() + static_cast<ptrdiff_t>(i));
    release(icon);
    return true;
}

// The record is a weak reference, so an icon does not keep its list alive. Objects that are not
// SBIcon can be in a list but carry no record.
void SBIconListModel::adopt(const id& icon) {
    if (auto* i = dynamic_cast<SBIcon*>(icon.get())) i->m_list = std::static_pointer_cast<SBIconListModel>(self());
}

// Clears the record only while it still names this list, so an icon already adopted by another
// list keeps its new holder.
void SBIconListModel::release(const Object* icon) {
    auto* i = dynamic_cast<const SBIcon*>(icon);
    if (i && i->m_list.lock().get() == this) const_cast<SBIcon*>(i)->m_list.reset();
}

// Call it after the vectors and the icons' records are settled, since observers run at once and
// may read the list.
void SBIconListModel::changed() {
    m_observers.notify();
    springboard::layoutDidChange();
}

// The class is built once, on the first call, and the same one is returned afterwards.
Class SBIconListModelClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBIconListModel>("SBIconListModel", NSObjectClass());
        class_defineMethod(k, "insertIcon:atIndex:"_sel,
                           imp([](SBIconListModel* self, SEL, Object* icon, uint64_t index) -> id {
                               return self->insert(icon ? icon->self() : id(), index);
                           }));
        class_defineMethod(k, "insertIcon:atIndex:options:"_sel,
                           imp([](SBIconListModel* self, SEL, Object* icon, uint64_t index, uint64_t) -> id {
                               // The options argument is accepted and ignored; both insertion
                               // selectors behave alike.
                               return self->insert(icon ? icon->self() : id(), index);
                           }));
        class_defineMethod(k, "indexForIcon:"_sel,
                           imp([](SBIconListModel* self, SEL, Object* icon) { return uint64_t{self->indexOf(icon)}; }));
        class_defineMethod(k, "numberOfIcons"_sel,
                           imp([](SBIconListModel* self, SEL) { return uint64_t{self->count()}; }));
        class_defineMethod(k, "maxNumberOfIcons"_sel,
                           imp([](SBIconListModel* self, SEL) { return uint64_t{self->maxIcons()}; }));
        class_defineMethod(k, "iconAtIndex:"_sel, imp([](SBIconListModel* self, SEL, uint64_t index) -> id {
                               return index < self->count() ? self->icons()[index] : id();
                           }));
        class_defineMethod(k, "icons"_sel,
                           imp([](SBIconListModel* self, SEL) -> id { return ns::array(self->icons()); }));
        class_defineMethod(k, "folder"_sel, imp([](SBIconListModel* self, SEL) -> id { return self->folder(); }));
        // Removing an absent icon is silent: no observer runs and the layout is not reported as
        // changed.
        class_defineMethod(k, "removeIcon:"_sel, imp([](SBIconListModel* self, SEL, Object* icon) {
                               if (self->remove(icon)) self->changed();
                           }));
        // Goes through removeIcon: instead of removing directly, so a replacement of that selector
        // also sees removals by index.
        class_defineMethod(k, "removeIconAtIndex:"_sel, imp([](SBIconListModel* self, SEL, uint64_t index) {
                               if (index < self->count()) send(self, "removeIcon:"_sel, self->icons()[index]);
                           }));
        class_defineMethod(k, "containsIcon:"_sel, imp([](SBIconListModel* self, SEL, Object* icon) {
                               return self->indexOf(icon) != springboard::kNotFound;
                           }));
        class_defineMethod(k, "isFull"_sel, imp([](SBIconListModel* self, SEL) { return self->isFull(); }));
        class_defineMethod(k, "isEmpty"_sel, imp([](SBIconListModel* self, SEL) { return self->count() == 0; }));
        return k;
    }();
    return c;
}

Class SBStarkIconListModelClass() {
    static Class c = objc_defineClass<SBStarkIconListModel>("SBStarkIconListModel", SBIconListModelClass());
    return c;
}

// Page icons come first, in list order, and a root folder's dock icons last, matching the section
// order of index paths.
std::vector<id> SBFolder::allIcons() const {
    std::vector<id> out;
    for (const auto& list : m_lists) out.insert(out.end(), list->icons().begin(), list->icons().end());
    if (auto* root = dynamic_cast<const SBRootFolder*>(this); root && root->dock())
        out.insert(out.end(), root->dock()->icons().begin(), root->dock()->icons().end());
    return out;
}

// Notifies the folder's observers but does not report a layout change; an insertion into the new
// list does that. The list refers weakly to its folder, since the folder owns the list and a
// strong reference would form a cycle.
SBIconListModelRef SBFolder::addList() {
    auto list = cast<SBIconListModel>(make(SBIconListModelClass()));
    list->m_maxIcons = m_maxIconsPerList;
    list->m_folder = std::static_pointer_cast<SBFolder>(self());
    m_lists.push_back(list);
    m_observers.notify();
    return list;
}

// Searches the lists themselves, including a root folder's dock, and does not rely on the icon's
// own record as holderOf does.
SBIconListModelRef SBFolder::listContaining(const Object* icon) const {
    for (const auto& list : m_lists)
        if (list->indexOf(icon) != springboard::kNotFound) return list;
    if (auto* root = dynamic_cast<const SBRootFolder*>(this);
        root && root->dock() && root->dock()->indexOf(icon) != springboard::kNotFound)
        return root->dock();
    return nullptr;
}

Class SBFolderClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBFolder>("SBFolder", NSObjectClass());
        class_defineClassMethod(k, "isRootFolderClass"_sel, imp([](ClassObject*, SEL) { return false; }));
        class_defineMethod(k, "displayName"_sel,
                           imp([](SBFolder* self, SEL) -> id { return ns::str(self->displayName()); }));
        class_defineMethod(k, "setDisplayName:"_sel, imp([](SBFolder* self, SEL, Object* name) {
                               // Setting the name it already has does not count as a layout
                               // change.
                               if (self->m_displayName == ns::text(name)) return;
                               self->m_displayName = ns::text(name);
                               springboard::layoutDidChange();
                           }));
        auto lists = imp([](SBFolder* self, SEL) -> id {
            return ns::array(std::vector<id>(self->lists().begin(), self->lists().end()));
        });
        class_defineMethod(k, "lists"_sel, lists);
        class_defineMethod(k, "iconListModels"_sel, lists);
        class_defineMethod(k, "listCount"_sel, imp([](SBFolder* self, SEL) { return uint64_t{self->lists().size()}; }));
        class_defineMethod(k, "listAtIndex:"_sel, imp([](SBFolder* self, SEL, uint64_t index) -> id {
                               return index < self->lists().size() ? self->lists()[index] : nullptr;
                           }));
        class_defineMethod(k, "allIcons"_sel,
                           imp([](SBFolder* self, SEL) -> id { return ns::array(self->allIcons()); }));
        class_defineMethod(k, "indexPathForIcon:"_sel, imp([](SBFolder* self, SEL, Object* icon) -> id {
                               // One more section for the dock, which is not among lists().
                               uint64_t sections = self->lists().size() + (self->isRoot() ? 1 : 0);
                               for (uint64_t s = 0; s < sections; s++) {
                                   SBIconListModelRef list = listAtSection(self, s);
                                   size_t i = list ? list->indexOf(icon) : springboard::kNotFound;
                                   if (i != springboard::kNotFound) return springboard::makeIndexPath(s, i);
                               }
                               return id();
                           }));
        class_defineMethod(k, "iconAtIndexPath:"_sel, imp([](SBFolder* self, SEL, Object* indexPath) -> id {
                               uint64_t section = 0, item = 0;
                               if (!springboard::readIndexPath(indexPath ? indexPath->self() : id(), &section, &item))
                                   return id();
                               SBIconListModelRef list = listAtSection(self, section);
                               return list && item < list->count() ? list->icons()[item] : id();
                           }));
        // The generation is read once, while the class is being built, so just one of the two
        // removal selectors exists for the life of the process.
        if (springboard::generation() == springboard::Generation::Legacy)
            class_defineMethod(k, "removeIconAtIndexPath:"_sel,
                               imp([](SBFolder* self, SEL, Object* indexPath) { removeAtIndexPath(self, indexPath); }));
        else
            class_defineMethod(
                k, "removeIconAtIndexPath:options:"_sel,
                imp([](SBFolder* self, SEL, Object* indexPath, uint64_t) { removeAtIndexPath(self, indexPath); }));
        class_defineMethod(k, "addIcon:"_sel,
                           imp([](SBFolder* self, SEL, Object* icon) -> id { return addIcon(self, icon); }));
        class_defineMethod(k, "containsIcon:"_sel, imp([](SBFolder* self, SEL, Object* icon) {
                               return self->listContaining(icon) != nullptr;
                           }));
        class_defineMethod(k, "compactLists"_sel, imp([](SBFolder* self, SEL) { springboard::compactFolder(*self); }));
        class_defineMethod(k, "icon"_sel, imp([](SBFolder* self, SEL) -> id { return self->m_icon.lock(); }));
        return k;
    }();
    return c;
}

Class SBRootFolderClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBRootFolder>("SBRootFolder", SBFolderClass());
        class_defineClassMethod(k, "isRootFolderClass"_sel, imp([](ClassObject*, SEL) { return true; }));
        class_defineMethod(k, "dock"_sel, imp([](SBRootFolder* self, SEL) -> id { return self->dock(); }));
        return k;
    }();
    return c;
}

namespace springboard {

id sendInsertIcon(const SBIconListModelRef& list, const id& icon, uint64_t index) {
    if (generation() == Generation::Legacy) return send<id>(list, "insertIcon:atIndex:"_sel, icon, index);
    return send<id>(list, "insertIcon:atIndex:options:"_sel, icon, index, uint64_t{0});
}

// True means that a holder was found and sent removeIcon:; the outcome is not checked afterwards.
bool removeIconFromModel(const id& icon) {
    SBIconListModelRef holder = holderOf(icon.get());
    if (!holder) return false;
    send(holder, "removeIcon:"_sel, icon);
    return true;
}

// The dock is never chosen, as it is not in m_lists. False also when there is no icon, model or
// root folder.
bool placeAtFirstFreePlace(const id& icon) {
    auto model = iconModel();
    if (!model || !model->rootFolder() || !icon) return false;
    SBRootFolderRef root = model->rootFolder();
    SBIconListModelRef target;
    for (auto it = root->m_lists.rbegin(); it != root->m_lists.rend(); ++it)
        if (!(*it)->isFull()) {
            target = *it;
            break;
        }
    bool fresh = !target;
    if (fresh) target = root->addList();
    sendInsertIcon(target, icon, target->count());
    // The list is asked directly, because the returned id names a displaced icon and does not tell
    // whether the insertion was accepted.
    bool placed = target->indexOf(icon.get()) != kNotFound;
    if (fresh && !placed && target->count() == 0) {  // refused: no empty page is left behind
        std::erase(root->m_lists, target);
        root->m_observers.notify();
    }
    return placed;
}

// Works on the vectors directly, without sending selectors, and reports the layout once at the
// end, however many pages changed.
void compactFolder(SBFolder& folder) {
    bool changed = false, removedList = false;
    if (!folder.isRoot()) {
        // Pull icons forward so that only the last page has room.
        std::vector<id> icons;
        // A full copy is taken first, which keeps the icons alive and in order while the lists are
        // overwritten.
        for (const auto& list : folder.lists()) icons.insert(icons.end(), list->icons().begin(), list->icons().end());
        size_t next = 0;
        for (const auto& list : folder.lists()) {
            std::vector<id> page;
            while (next < icons.size() && page.size() < list->maxIcons()) page.push_back(icons[next++]);
            // Pages that come out the same are left alone and their observers stay quiet. With 9
            // places per page, counts 7, 5, 1 become 9, 4, 0, and the empty third page is dropped
            // below.
            if (page != list->m_icons) {
                list->m_icons = std::move(page);
                // Icons may have come from a later page, so their record must be pointed at this
                // list, or holderOf would no longer find them.
                for (const id& icon : list->m_icons) list->adopt(icon);
                list->m_observers.notify();
                changed = true;
            }
        }
    }
    // Empty lists go, but a folder keeps one.
    for (size_t i = folder.m_lists.size(); i-- > 0 && folder.m_lists.size() > 1;) {
        // Going from the back, an erase does not shift the lists still to be visited. Of two empty
        // lists the second goes, then the size check ends the loop and the first stays.
        if (folder.m_lists[i]->count() == 0) {
            folder.m_lists.erase(folder.m_lists.begin() + static_cast<ptrdiff_t>(i));
            changed = removedList = true;
        }
    }
    if (removedList) folder.m_observers.notify();
    if (changed) layoutDidChange();
}

}  // namespace springboard
