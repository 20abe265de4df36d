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
#include <unordered_set>

#include "platform/foundation/values.h"

namespace cairn {

class Stacks {
public:
    explicit Stacks(ns::Array list);

    const ns::Array& list() const { return m_list; }
    // Whether the app equals a non-empty entry at position 1 or later of some stack.
    bool isSubApp(const std::string& bundleID) const { return m_subApps.count(bundleID) != 0; }

private:
    ns::Array m_list;
    std::unordered_set<std::string> m_subApps;  // derived once per replacement
};

std::shared_ptr<const Stacks> stacks();  // the list held now; safe from any thread
ns::Array cairnFolders();                // the same, as the list itself
// Makes `list` the stacks list (no write; see saveCairnFolders).
void setCairnFolders(ns::Array list);

// The first stack, in list order, with at least `minEntries` entries whose entry 0 is `parent`.
const NSArray* firstStackWithParent(const NSArray& list, const std::string& parent, size_t minEntries);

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
