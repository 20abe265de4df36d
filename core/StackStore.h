// The stack store: the stacks list `cairnFolders`, what is derived from it, its persistence, the
// singleton CairnIconController through which the editor and outside callers reach it, and the
// exported lookups every part of the extension uses.
//
// The list is an unchangeable NSArray of stacks (NSArrays of bundle-ID strings: entry 0 the
// parent, entries 1 and up its slots, "" an empty slot). It is replaced whole, never changed in
// place, and the reference is taken and swapped atomically with shared ownership, so that the
// background grabber-index reader holds the old list or the new one, never a freed one.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/values.h"

namespace cairn {

// The list and the lookups derived from it, made once per replacement, so that no lookup walks
// the list. Each answers what a walk of the list in order would.
class Stacks {
public:
    explicit Stacks(ns::Array list);

    const ns::Array& list() const { return m_list; }
    // Whether the app equals a non-empty entry at position 1 or later of some stack.
    bool isSubApp(const std::string& bundleID) const { return m_subApps.count(bundleID) != 0; }
    // The first stack whose entry 0 is `parent`, among stacks of at least one entry or of at
    // least two; null for none.
    const NSArray* firstWithParent(const std::string& parent) const { return find(m_firstWithParent, parent); }
    const id& firstWithParentAndSlotValue(const std::string& parent) const;
    // The last stack whose entry 0 is `parent` and that has a non-empty entry after it.
    const NSArray* lastOpenableWithParent(const std::string& parent) const { return find(m_lastOpenable, parent); }
    // The parents, in list order, of the stacks of at least two entries that hold the app after
    // entry 0 (each stack once).
    const std::vector<std::string>& parentsOf(const std::string& bundleID) const;

private:
    using Index = std::unordered_map<std::string, size_t>;
    const NSArray* find(const Index& index, const std::string& key) const {
        auto it = index.find(key);
        return it == index.end() ? nullptr : ns::asArray(m_list->at(it->second));
    }
    ns::Array m_list;
    std::unordered_set<std::string> m_subApps;
    Index m_firstWithParent, m_firstWithParentAndSlot, m_lastOpenable;
    std::unordered_map<std::string, std::vector<std::string>> m_parents;
};

std::shared_ptr<const Stacks> stacks();  // the list held now; safe from any thread
ns::Array cairnFolders();                // the same, as the list itself
// Makes `list` the stacks list (no write; see saveCairnFolders).
void setCairnFolders(ns::Array list);

objc::Class CairnIconControllerClass();

}  // namespace cairn

// Writes the current stacks list under "cairnFolders" into the settings domain.
extern "C" void saveCairnFolders();
// The icon of the app in the home screen's icon model, or nil.
extern "C" objc::id iconForBundleID(objc::Object* bundleID);
// The icon view showing the icon in the list view, or nil.
extern "C" objc::id viewForIcon(objc::Object* listView, objc::Object* icon);
// Whether the application icon's app is hidden inside a stack (a sub-app). A parent is not.
extern "C" bool isIconStacked(objc::Object* icon);
