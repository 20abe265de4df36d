// The extension's entry: two load-time initialisers that the loader runs, in this order, when
// the home screen loads the library. After them, everything happens inside host calls.
#include <dlfcn.h>

#include "core/MethodTable.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "core/State.h"
#include "editor/AppPicker.h"
#include "editor/SubiconView.h"
#include "indicators/GrabberAccessoryView.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/device.h"

using namespace objc;

namespace cairn {

namespace {

// A stack stays when it has a parent and at least one non-empty slot. The stored value is not
// guarded by its writer, so its shape is checked here: a value that is not a list counts as an
// empty list, and a stack that is not a list of texts is malformed and dropped like the others.
bool isWellFormed(const id& stack) {
    const NSArray* entries = ns::asArray(stack);
    if (!entries || entries->count() < 2) return false;
    for (const id& entry : *entries)
        if (!ns::asString(entry)) return false;
    for (size_t i = 1; i < entries->count(); i++)
        if (!ns::isEmpty(entries->at(i))) return true;
    return false;
}

ns::Array cleaned(const id& stored) {
    const NSArray* stacks = ns::asArray(stored);
    std::vector<id> list = stacks ? stacks->items() : std::vector<id>{};
    // A signed index that steps back after each removal, so the stack moved into place is
    // examined next.
    for (long i = 0; i < static_cast<long>(list.size()); i++) {
        if (!isWellFormed(list[static_cast<size_t>(i)])) {
            list.erase(list.begin() + i);
            i--;
        }
    }
    return ns::array(std::move(list));
}

}  // namespace

// Registers with the icon-layout support library when present, loads and cleans the stacks list,
// reads the indicator style, and writes the cleaned list back.
void loadState() {
    device::dlopen(installPath(kIconSupportPath), RTLD_NOW);
    if (Class support = objc_getClass("ISIconSupport"))
        send<bool>(send<id>(support, "sharedInstance"_sel), "addExtension:"_sel, ns::str("Cairn"));

    id stored = defaults::read(kDomain, "cairnFolders");
    visualIndicator = settingText<"visualIndicator", "grabbers">();
    setCairnFolders(cleaned(stored));
    saveCairnFolders();
    CairnIconControllerClass();
    CRGrabberAccessoryViewClass();
    CairnIconViewClass();
    IconPickControllerClass();
}

}  // namespace cairn

__attribute__((constructor(101))) static void initialiseState() { cairn::loadState(); }

__attribute__((constructor(102))) static void installMethods() { cairn::installMethodTable(); }
