// The stack store: the stacks list `cairnFolders`, what is derived from it, its persistence, the
// singleton CairnIconController through which the editor and outside callers reach it, and the
// exported lookups every part of the extension uses.
//
// The list is an unchangeable NSArray of stacks (NSArrays of bundle-ID strings: entry 0 the
// parent, entries 1 and up its slots, "" an empty slot). It is replaced whole, never changed in
// place, and the reference is taken and swapped under a lock with shared ownership, so that the
// background grabber-index reader holds the old list or the new one, never a freed one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Export.h"
#include "core/Foundation.h"

namespace cairn {

// The list and the lookups derived from it, made once per replacement, so that no lookup walks
// the list. One rule serves every lookup: a parent's stack is the first stack of the list whose
// entry 0 is that parent (not empty); a later stack with the same parent is nobody's, and a
// parent named in its own slots is no sub-app of it. Start-up folds such stacks into the first
// and empties such slots, so only a list set at run time by an outside caller holds them.
class Stacks {
public:
    explicit Stacks(objc::id list);  // anything but an NSArray reads as an empty list

    const objc::id& list() const { return m_list; }
    // The list's members in order, as it holds them (a stack, or whatever an outside caller put).
    const std::vector<objc::id>& entries() const { return m_entries; }
    // Whether the app is a non-empty entry at position 1 or later of a parent's stack.
    bool isSubApp(std::string_view bundleID) const { return m_parents.find(bundleID) != m_parents.end(); }
    // The sub-apps, each once, in list order.
    const std::vector<std::string>& subApps() const { return m_subAppOrder; }
    // The parents that have a stack, each once, in list order.
    const std::vector<std::string>& parents() const { return m_parentOrder; }
    // The parent's stack, as the list's own entry (grabbers keep that very object); nil for none.
    const objc::id& firstWithParent(std::string_view parent) const;
    // Its index in the list; the list's count for none.
    size_t indexOfStack(std::string_view parent) const;
    // The parent's stack when it has a sub-app: the stack that opens; nil otherwise.
    const objc::id& openableWithParent(std::string_view parent) const;
    // The parents, in list order, whose stacks hold the app after entry 0.
    const std::vector<std::string>& parentsOf(std::string_view bundleID) const;
    // Whether start-up's cleaning leaves the list as it is: a list of lists of texts, each with a
    // parent of its own that no stack names in its slots and at least one other app.
    bool isClean() const { return m_clean; }

private:
    // Looked up by a view of a text, without a copy: the sub-app test is asked of every icon.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    template <class V>
    using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

    struct StackOf {
        size_t index;   // in the list
        bool openable;  // it has a sub-app
    };

    bool m_clean;
    objc::id m_list;
    std::vector<objc::id> m_entries;
    std::vector<std::string> m_subAppOrder;
    std::vector<std::string> m_parentOrder;
    TextMap<StackOf> m_stackOf;  // by parent
    // By sub-app: every sub-app has a parent, so its keys are the sub-apps.
    TextMap<std::vector<std::string>> m_parents;
};

std::shared_ptr<const Stacks> stacks();  // the list held now; safe from any thread

// The list held now, for a question answered before anything else is sent: on the thread that
// asked first (the main thread) it reads the list that thread keeps without taking a share of it
// (a share per badge question was a measurable part of boot); elsewhere it takes one. Not kept
// past the question: a replacement on the main thread frees the kept list at its next reading.
class CurrentStacks {
public:
    CurrentStacks();
    const Stacks& operator*() const { return *m_list; }
    const Stacks* operator->() const { return m_list; }
    const Stacks* get() const { return m_list; }

private:
    std::shared_ptr<const Stacks> m_share;  // off the main thread only
    const Stacks* m_list;
};
objc::id cairnFolders();  // the same, as the list itself
// Makes `list` the stacks list (no write; see saveCairnFolders). Start-up's, before the home
// screen has its icons.
void setCairnFolders(std::shared_ptr<const Stacks> list);
// Makes `list` the stacks list and writes it at once, and brings the layout in step with it: apps
// it no longer hides come back to the home screen, apps it hides from now on leave the layout.
// Every change while the home screen runs goes through here.
void replaceCairnFolders(objc::id list);

objc::Class CairnIconControllerClass();
// Outside callers reach the controller through its class, looked up by name: the class is made
// at the first lookup by name that misses it (or at the extension's own first use), which is
// the first moment anybody can see it.
void makeCairnIconControllerClassWhenLookedUp();

}  // namespace cairn

// Writes the current stacks list under "cairnFolders" into the settings domain.
extern "C" CAIRN_EXPORT void saveCairnFolders();
// The icon of the app in the home screen's icon model, or nil.
extern "C" CAIRN_EXPORT objc::id iconForBundleID(objc::Object* bundleID);
// The icon view showing the icon in the list view, or nil.
extern "C" CAIRN_EXPORT objc::id viewForIcon(objc::Object* listView, objc::Object* icon);
// Whether the application icon's app is hidden inside a stack (a sub-app). A parent is not.
extern "C" CAIRN_EXPORT bool isIconStacked(objc::Object* icon);
