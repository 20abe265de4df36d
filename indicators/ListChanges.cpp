#include "indicators/ListChanges.h"

#include <set>

#include "core/Host.h"
#include "core/StackStore.h"
#include "core/State.h"

using namespace objc;

namespace cairn {

namespace {

// The parents whose stack differs between the two lists: their grabbers and sums change.
std::set<std::string> changedParents(const Stacks& before, const Stacks& after) {
    std::set<std::string> parents;
    for (const Stacks* list : {&before, &after}) parents.insert(list->parents().begin(), list->parents().end());
    std::set<std::string> changed;
    for (const std::string& p : parents)
        if (!equal(before.firstWithParent(p), after.firstWithParent(p))) changed.insert(p);
    return changed;
}

}  // namespace

void redrawChangedParents(const Stacks& before, const Stacks& after) {
    // Before the home screen has its lists (at load) there is nothing drawn yet.
    std::vector<id> lists = shownListViews();
    if (lists.empty()) return;
    const id& open = state().expandedIconView;
    for (const std::string& parent : changedParents(before, after)) {
        id icon = iconForBundleID(string(parent).get());
        if (!isKind<"SBApplicationIcon">(icon)) continue;
        send(icon, "updateGrabberIndexes"_sel);
        for (const id& list : lists) {
            id view = viewForIcon(list.get(), icon.get());
            // The open parent shows none; its close draws them.
            if (!view || view == open) continue;
            send(view, "removeGrabbers"_sel);
            send(view, "createGrabbersIfNecessary"_sel);
        }
        send(icon, "noteBadgeDidChange"_sel);
    }
}

}  // namespace cairn
