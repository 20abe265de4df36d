// Keeping the stacks list in step with the installed apps: an uninstall leaves an empty slot in
// the app's place (or removes the stack of an uninstalled parent), and the pass after launching
// removes the entries of apps that are gone, so later sub-apps move towards the parent.
#include "core/Hooks.h"
#include "core/Host.h"
#include "core/StackStore.h"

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
    setCairnFolders(ns::array(std::move(list)));
    saveCairnFolders();
}

void launchPass() {
    id controller = send<id>(hostClass<"SBApplicationController">(), "sharedInstance"_sel);
    ns::Array held = cairnFolders();
    std::vector<id> list = held->items();
    for (id& value : list) {
        const NSArray* stack = ns::asArray(value);
        if (!stack) continue;
        std::vector<id> entries = stack->items();
        for (size_t j = 1; j < entries.size();) {
            if (ns::isEmpty(entries[j])) {
                j++;  // empty slots stay
                continue;
            }
            id app = send<id>(controller, "applicationWithBundleIdentifier:"_sel, entries[j]);
            if (!app || send<bool>(app, "isUninstalled"_sel))
                entries.erase(entries.begin() + static_cast<long>(j));
            else
                j++;
        }
        value = ns::array(std::move(entries));
    }
    setCairnFolders(ns::array(std::move(list)));
    saveCairnFolders();
}

}  // namespace

}  // namespace cairn

namespace cairn::hooks {

namespace SBApplicationIcon {
Original<void()> orig::completeUninstall;

void completeUninstall(Object* self, SEL cmd) {
    orig::completeUninstall(self, cmd);
    uninstallPass(ns::text(bundleIDOf(self)));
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
