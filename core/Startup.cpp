// The extension's entry: two load-time initialisers that the loader runs, in this order, when
// the home screen loads the library. After them, everything happens inside host calls.
#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <unordered_set>

#include "core/MethodTable.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "core/State.h"

using namespace objc;

namespace cairn {

namespace {

constexpr size_t kSlots = 4;  // entries 1 to 4 are shown; later ones never get a sub-icon

using Stack = std::vector<id>;

bool hasSubApp(const Stack& stack) {
    for (size_t i = 1; i < stack.size(); i++)
        if (!isEmptyText(stack[i])) return true;
    return false;
}

// A stack stays when it has a parent and at least one non-empty slot. The stored value is not
// guarded by its writer, so its shape is checked here: a value that is not a list counts as an
// empty list, and a stack that is not a list of texts is malformed and dropped like the others.
bool isWellFormed(const id& value) {
    if (countOf(value) < 2) return false;
    Stack entries = itemsOf(value);
    for (const id& entry : entries)
        if (!isKind<"NSString">(entry)) return false;
    return !isEmptyText(entries[0]) && hasSubApp(entries);
}

// The later stack's apps take the first stack's empty slots, in order; an app it holds already,
// or one that finds no slot of the four, is left out and so comes back to the home screen.
void foldInto(Stack& first, const Stack& later) {
    for (size_t i = 1; i < later.size(); i++) {
        const id& app = later[i];
        if (isEmptyText(app) || std::any_of(first.begin(), first.end(), [&](const id& e) { return equal(e, app); }))
            continue;
        size_t slot = 1;
        while (slot <= kSlots && slot < first.size() && !isEmptyText(first[slot])) slot++;
        if (slot > kSlots) continue;
        if (slot < first.size())
            first[slot] = app;
        else
            first.push_back(app);
    }
}

// Every app of the cleaned list is reachable: each stack has a parent and a sub-app, one parent
// has one stack (a later one is folded into the first), a parent is a sub-app neither of its own
// stack nor of another (the editor never makes one; such a slot becomes empty), and a stack left
// without a sub-app goes. Empty slots of a stack that stays keep their places.
id cleaned(const id& stored) {
    std::vector<Stack> list;
    std::map<std::string, size_t> byParent;
    for (const id& value : itemsOf(stored)) {
        if (!isWellFormed(value)) continue;
        Stack stack = itemsOf(value);
        for (size_t i = 1; i < stack.size(); i++)
            if (equal(stack[i], stack[0])) stack[i] = text<"">();
        auto [first, isFirst] = byParent.emplace(textOf(stack[0]), list.size());
        if (isFirst)
            list.push_back(std::move(stack));
        else
            foldInto(list[first->second], stack);
    }
    std::unordered_set<std::string> parents;
    for (const Stack& stack : list)
        if (hasSubApp(stack)) parents.insert(textOf(stack[0]));
    std::vector<id> kept;
    for (Stack& stack : list) {
        for (size_t i = 1; i < stack.size(); i++)
            if (parents.count(textOf(stack[i]))) stack[i] = text<"">();
        if (hasSubApp(stack)) kept.push_back(arrayOf(stack));
    }
    return arrayOf(kept);
}

}  // namespace

// Registers with the icon-layout support library when present, loads and cleans the stacks list,
// reads the indicator style, and writes the cleaned list back.
void loadState() {
    dlopen(installPath(kIconSupportPath).c_str(), RTLD_NOW);
    if (Class support = objc_getClass("ISIconSupport"))
        send<bool>(send<id>(support, "sharedInstance"_sel), "addExtension:"_sel, text<"Cairn">());

    id stored = readSetting("cairnFolders");
    visualIndicator = settingText<"visualIndicator", "grabbers">();
    // A stored list that cleaning would leave as it is is kept as read, and not written back:
    // the domain holds that very value already, so the write would change nothing on disk. Its
    // lookups, made as it is read, tell; the cleaned list is made only for one that needs it.
    auto read = std::make_shared<const Stacks>(stored);
    if (read->isClean()) {
        setCairnFolders(std::move(read));
    } else {
        setCairnFolders(std::make_shared<const Stacks>(cleaned(stored)));
        saveCairnFolders();
    }
    // The controller's class is made when outside callers first look it up by name, or when
    // the editor first reaches it. The grabber's, the sub-icon's and the picker's (with its
    // cells') are made when the first grabber, sub-icon or picker is: each is made by its
    // function on first use, which is how the extension reaches them, and nothing of theirs is
    // seen before one of them exists: a boot makes only those it shows.
    makeCairnIconControllerClassWhenLookedUp();
}

}  // namespace cairn

__attribute__((constructor(101))) static void initialiseState() { cairn::loadState(); }

__attribute__((constructor(102))) static void installMethods() { cairn::installMethodTable(); }
