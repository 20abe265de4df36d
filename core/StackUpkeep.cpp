// Keeping the stacks list in step with the installed apps: an uninstall leaves an empty slot in
// the app's place in every stack (and removes the stack of an uninstalled parent), and the pass
// after launching removes the entries of apps that are gone, so later sub-apps move towards the
// parent, and the stacks of parents the home screen does not show. Apps that leave the stacks
// come back to the home screen at once (see replaceCairnFolders).
#include "core/Hooks.h"
#include "core/Host.h"
#include "core/StackStore.h"
#include "interaction/DismissalTriggers.h"

using namespace objc;

namespace cairn {

namespace {

// The app leaves every stack: a stack of its own goes whole, and wherever it is a sub-app its
// slot empties, so that no open stack shows a sub-icon of an app that is gone.
void uninstallPass(std::string_view bundleID) {
    std::shared_ptr<const Stacks> held = stacks();
    std::vector<id> list;
    for (const id& value : held->entries()) {
        if (countOf(value) == 0) {
            list.push_back(value);
            continue;
        }
        if (textAt(value, 0) == bundleID) continue;
        std::vector<id> entries = itemsOf(value);
        bool holds = false;
        for (size_t i = 1; i < entries.size(); i++) {
            if (textView(entries[i]) != bundleID) continue;
            entries[i] = text<"">();
            holds = true;
        }
        list.push_back(holds ? arrayOf(entries) : value);
    }
    replaceCairnFolders(arrayOf(list));
}

void launchPass() {
    std::shared_ptr<const Stacks> held = stacks();
    std::vector<id> list;
    bool changed = false;
    for (const id& value : held->entries()) {
        if (!isKind<"NSArray">(value)) {
            list.push_back(value);
            continue;
        }
        std::vector<id> entries = itemsOf(value);
        // A parent the home screen never shows (gone, or hidden) carries a stack nobody can open.
        if (!entries.empty()) {
            id parent = installedApplication(entries[0]);
            if (!parent || send<bool>(send<id>(parent, "info"_sel), "hasHiddenTag"_sel)) {
                changed = true;
                continue;
            }
        }
        size_t count = entries.size();
        for (size_t j = 1; j < entries.size();) {
            if (isEmptyText(entries[j])) {
                j++;  // empty slots stay
                continue;
            }
            if (!installedApplication(entries[j]))
                entries.erase(entries.begin() + static_cast<long>(j));
            else
                j++;
        }
        changed = changed || entries.size() != count;
        list.push_back(arrayOf(entries));
    }
    // Every parent shown and every app installed: the list stays as it is. Its replacement by an
    // equal one would write the value the domain holds, redraw no parent and move no icon (no
    // stack is open yet), so it is not made.
    if (changed) replaceCairnFolders(arrayOf(list));
}

}  // namespace

}  // namespace cairn

namespace cairn::hooks {

namespace SBApplicationIcon {
Original<void()> orig::completeUninstall;

void completeUninstall(Object* self, SEL cmd) {
    orig::completeUninstall(self, cmd);
    uninstallPass(textOf(bundleIDOf(self)));
    // Its badge is gone: the parents whose sum counted it, in stacks the pass left, draw theirs.
    send(self, "noteBadgeDidChange"_sel);
    closeOnUninstall();
}
}  // namespace SBApplicationIcon

namespace SpringBoard {
Original<void(Object*)> orig::applicationDidFinishLaunching;

void applicationDidFinishLaunching(Object* self, SEL cmd, Object* application) {
    orig::applicationDidFinishLaunching(self, cmd, application);
    launchPass();
}
}  // namespace SpringBoard

}  // namespace cairn::hooks
