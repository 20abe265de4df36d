// Keeping the stacks list in step with the installed apps: an uninstall leaves an empty slot in
// the app's place (or removes the stack of an uninstalled parent), and the pass after launching
// removes the entries of apps that are gone, so later sub-apps move towards the parent, and the
// stacks of parents the home screen does not show. Apps that leave the stacks come back to the
// home screen at once (see replaceCairnFolders).
#include "core/Hooks.h"
#include "core/Host.h"
#include "core/StackStore.h"
#include "interaction/DismissalTriggers.h"

using namespace objc;

namespace cairn {

namespace {

void uninstallPass(const std::string& bundleID) {
    ns::Array held = cairnFolders();
    std::vector<id> list = held->items();
    for (size_t i = 0; i < list.size(); i++) {
        const NSArray* stack = ns::asArray(list[i]);
        if (!stack || stack->count() == 0) continue;
        if (ns::text(stack->at(0)) == bundleID) {
            // The uninstalled app is a parent: every stack equal to this one goes.
            id removed = list[i];
            std::erase_if(list, [&](const id& s) { return ns::equal(s, removed); });
            break;
        }
        std::vector<id> entries = stack->items();
        auto found =
            std::find_if(entries.begin() + 1, entries.end(), [&](const id& e) { return ns::text(e) == bundleID; });
        if (found != entries.end()) {
            *found = ns::str("");
            list[i] = ns::array(std::move(entries));
            break;
        }
    }
    replaceCairnFolders(ns::array(std::move(list)));
}

void launchPass() {
    ns::Array held = cairnFolders();
    std::vector<id> list;
    for (const id& value : held->items()) {
        const NSArray* stack = ns::asArray(value);
        if (!stack) {
            list.push_back(value);
            continue;
        }
        // A parent the home screen never shows (gone, or hidden) carries a stack nobody can open.
        if (stack->count() > 0) {
            id parent = installedApplication(stack->at(0));
            if (!parent || send<bool>(send<id>(parent, "info"_sel), "hasHiddenTag"_sel)) continue;
        }
        std::vector<id> entries = stack->items();
        for (size_t j = 1; j < entries.size();) {
            if (ns::isEmpty(entries[j])) {
                j++;  // empty slots stay
                continue;
            }
            if (!installedApplication(entries[j]))
                entries.erase(entries.begin() + static_cast<long>(j));
            else
                j++;
        }
        list.push_back(ns::array(std::move(entries)));
    }
    replaceCairnFolders(ns::array(std::move(list)));
}

}  // namespace

}  // namespace cairn

namespace cairn::hooks {

namespace SBApplicationIcon {
Original<void()> orig::completeUninstall;

void completeUninstall(Object* self, SEL cmd) {
    orig::completeUninstall(self, cmd);
    uninstallPass(ns::text(bundleIDOf(self)));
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
