#include "core/StackStore.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/Classes.h"
#include "core/Hooks.h"
#include "core/Settings.h"
#include "core/State.h"
#include "expansion/Collapse.h"
#include "expansion/Expansion.h"
#include "expansion/ListHiding.h"
#include "indicators/ListChanges.h"

using namespace objc;

namespace cairn {

namespace {
// A member's text, and whether it is a text at all ("" for one that is not).
std::string_view memberText(const id& member, bool* isText) {
    std::string_view text = textView(member);
    *isText = !text.empty() || isKind<"NSString">(member);  // only a string has a text
    return text;
}
}  // namespace

Stacks::Stacks(id list) : m_clean(isKind<"NSArray">(list)) {
    m_list = m_clean ? std::move(list) : arrayOf({});
    m_entries = itemsOf(m_list);
    // Sized once for the whole list, so that no table grows while it is filled.
    std::vector<uint64_t> counts(m_entries.size());
    size_t entries = 0;
    for (size_t s = 0; s < m_entries.size(); s++) entries += counts[s] = countOf(m_entries[s]);
    m_stackOf.reserve(m_entries.size());
    m_parentOrder.reserve(m_entries.size());
    m_subAppOrder.reserve(entries);
    m_parents.reserve(entries);
    bool isText = false;
    for (size_t s = 0; s < m_entries.size(); s++) {
        const id& stack = m_entries[s];
        uint64_t count = counts[s];
        if (count < 2) m_clean = false;  // not a list, or no slot
        if (count == 0) continue;
        id first = objectAt(stack, 0);
        std::string_view parentText = memberText(first, &isText);
        if (!isText) m_clean = false;
        auto [found, isFirst] =
            parentText.empty() ? std::pair(m_stackOf.end(), false) : m_stackOf.emplace(parentText, StackOf{s, false});
        if (!isFirst) {  // nobody's stack
            m_clean = false;
            continue;
        }
        const std::string& parent = m_parentOrder.emplace_back(parentText);  // reserved: stays put
        bool& openable = found->second.openable;
        for (uint64_t i = 1; i < count; i++) {
            id member = objectAt(stack, i);
            std::string_view entry = memberText(member, &isText);
            if (!isText) m_clean = false;
            if (entry.empty()) continue;
            if (entry == parent) {
                m_clean = false;
                continue;
            }
            openable = true;
            auto [named, isNew] = m_parents.try_emplace(std::string(entry));
            std::vector<std::string>& parents = named->second;
            if (isNew) m_subAppOrder.push_back(named->first);
            // Each parent's stack is read once, in list order, so an app this stack named
            // already has this parent last.
            if (parents.empty() || parents.back() != parent) parents.push_back(parent);
        }
        if (!openable) m_clean = false;
    }
    m_clean = m_clean && std::none_of(m_parentOrder.begin(), m_parentOrder.end(),
                                      [&](const std::string& parent) { return isSubApp(parent); });
}

const id& Stacks::firstWithParent(std::string_view parent) const {
    static const id none;
    auto it = m_stackOf.find(parent);
    return it == m_stackOf.end() ? none : m_entries[it->second.index];
}

size_t Stacks::indexOfStack(std::string_view parent) const {
    auto it = m_stackOf.find(parent);
    return it == m_stackOf.end() ? m_entries.size() : it->second.index;
}

const id& Stacks::openableWithParent(std::string_view parent) const {
    static const id none;
    auto it = m_stackOf.find(parent);
    return it == m_stackOf.end() || !it->second.openable ? none : m_entries[it->second.index];
}

const std::vector<std::string>& Stacks::parentsOf(std::string_view bundleID) const {
    static const std::vector<std::string> none;
    auto it = m_parents.find(bundleID);
    return it == m_parents.end() ? none : it->second;
}

namespace {
// The list held now, replaced whole under its lock. Start-up sets the first; one asked for
// before that is an empty list, made only then.
struct Held {
    std::mutex lock;
    std::shared_ptr<const Stacks> list;
};

Held& held() {
    static auto* h = new Held;
    return *h;
}

const std::shared_ptr<const Stacks>& emptyList() {
    static const auto* none = new std::shared_ptr<const Stacks>(std::make_shared<const Stacks>(arrayOf({})));
    return *none;
}

std::shared_ptr<const Stacks> loadHeld() {
    {
        std::lock_guard g(held().lock);
        if (held().list) return held().list;
    }
    return emptyList();
}

// Raised after each replacement of the list.
std::atomic<uint64_t> g_version{0};
}  // namespace

// Every badge and layout question asks for the list, so the thread that first asks (the main
// thread, at start) keeps the one it read last with the version it read it at, and takes the lock
// only once the version has moved on; other threads take it each time. (Not a copy per thread: a
// library loaded at run time gets thread-local storage only dynamically, which the leak checker's
// scan of threads at exit does not survive.) The version is raised just after the list is
// replaced: a copy of the current version is the list held now, or the one replaced an instant
// ago (as if read just before).
namespace {
// The main thread's copy, brought up to date; null on any other thread.
const std::shared_ptr<const Stacks>* keptCopy() {
    static const std::thread::id keeper = std::this_thread::get_id();
    if (std::this_thread::get_id() != keeper) return nullptr;
    static uint64_t version = 0;
    static auto* copy = new std::shared_ptr<const Stacks>;
    uint64_t now = g_version.load(std::memory_order_acquire);
    if (!*copy || now != version) {
        *copy = loadHeld();
        version = now;
    }
    return copy;
}
}  // namespace

std::shared_ptr<const Stacks> stacks() {
    const std::shared_ptr<const Stacks>* kept = keptCopy();
    return kept ? *kept : loadHeld();
}

CurrentStacks::CurrentStacks() {
    if (const std::shared_ptr<const Stacks>* kept = keptCopy()) {
        m_list = kept->get();
    } else {
        m_share = loadHeld();
        m_list = m_share.get();
    }
}

namespace {
// Makes `list` the one held; returns the one it replaced (null for none).
std::shared_ptr<const Stacks> swapIn(std::shared_ptr<const Stacks> replacement) {
    std::shared_ptr<const Stacks> before;
    {
        std::lock_guard g(held().lock);
        before = std::exchange(held().list, std::move(replacement));
    }
    g_version.fetch_add(1, std::memory_order_release);
    return before;
}
}  // namespace

// Start-up's: the home screen has no lists yet, so no parent has anything drawn to redraw.
void setCairnFolders(std::shared_ptr<const Stacks> list) { swapIn(std::move(list)); }

id cairnFolders() { return stacks()->list(); }

void replaceCairnFolders(id list) {
    auto after = std::make_shared<const Stacks>(std::move(list));
    std::shared_ptr<const Stacks> before = swapIn(after);
    if (!before) before = emptyList();
    redrawChangedParents(*before, *after);
    saveCairnFolders();
    keepLayoutInStep(*before, *after);
    placeOpenStackAgain();
}

// ---------------------------------------------------------------------------------------------
// CairnIconController

namespace {

id& singleton() {
    static id* s = new id;
    return *s;
}

void initialize(Object* self, SEL) {
    if (self == CairnIconControllerClass()) singleton() = make(CairnIconControllerClass());
}

// One instance: the one +initialize makes.
id allocWithZone(Object* self, SEL cmd, Object* zone) {
    Class cls = CairnIconControllerClass();
    if (singleton() && self == cls)
        sendVariadic<void, 2>(hostClass<"NSException">(), "raise:format:"_sel, text<"NSGenericException">(),
                              text<"Multiple instances of CairnIconController cannot be created">());
    return superSend<id>(object_getClass(cls), self, cmd, zone);
}

id cairnFolderIconsForIcon(Object*, SEL, Object* icon) {
    id bundleID = send<id>(icon, "applicationBundleID"_sel);
    std::shared_ptr<const Stacks> held = stacks();
    const id& stack = held->firstWithParent(textView(bundleID));
    std::vector<id> icons;
    uint64_t n = countOf(stack);
    for (uint64_t i = 1; i < n; i++)
        if (id found = iconForBundleID(objectAt(stack, i).get())) icons.push_back(found);
    return icons.empty() ? id() : arrayOf(icons);
}

void setStacksList(Object*, SEL, Object* list) {
    replaceCairnFolders(isKind<"NSArray">(list) ? list->self() : arrayOf({}));
}

objc_hook_getClass g_previousGetClassHook = nullptr;

bool makeControllerWhenAsked(const char* name, Class* outClass) {
    if (std::strcmp(name, "CairnIconController") == 0) {
        *outClass = CairnIconControllerClass();
        return *outClass != nullptr;
    }
    return g_previousGetClassHook && g_previousGetClassHook(name, outClass);
}

}  // namespace

// Installed once: a second install would hand this very hook on to itself as the one it
// replaced, and a lookup of any other name would never end.
void makeCairnIconControllerClassWhenLookedUp() {
    static const bool installed = (objc_setHook_getClass(&makeControllerWhenAsked, &g_previousGetClassHook), true);
    (void)installed;
}

Class CairnIconControllerClass() {
    static const Class cls = [] {
        Class c = allocateClass("NSObject", "CairnIconController");
        Class meta = object_getClass(c);
        class_addMethod(meta, "initialize"_sel, imp(&initialize), "v@:");
        class_addMethod(meta, "sharedInstance"_sel, imp([](Object*, SEL) { return singleton(); }), "@@:");
        class_addMethod(meta, "allocWithZone:"_sel, imp(&allocWithZone), "@@:@");
        class_addMethod(meta, "cairnFolderIconsForIcon:"_sel, imp(&cairnFolderIconsForIcon), "@@:@");

        class_addMethod(c, "cairnFolders"_sel, imp([](Object*, SEL) -> id { return cairnFolders(); }), "@@:");
        class_addMethod(c, "setCairnFolders:"_sel, imp(&setStacksList), "v@:@");
        class_addMethod(c, "needsSave"_sel, imp([](Object*, SEL) { state().saveNeeded = true; }), "v@:");
        class_addMethod(c, "hideLabelsInDock"_sel, imp([](Object*, SEL) { return setting<"hideLabelsInDock">(true); }),
                        "B@:");
        class_addMethod(c, "editExpandedIcon"_sel, imp([](Object*, SEL) { editExpandedIcon(); }), "v@:");
        class_addMethod(c, "originalBadgeNumberForIcon:"_sel, imp([](Object*, SEL, Object* icon) -> id {
                            return hooks::SBApplicationIcon::orig::badgeNumberOrString(icon, "badgeNumberOrString"_sel);
                        }),
                        "@@:@");
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

}  // namespace cairn

using namespace cairn;

extern "C" void saveCairnFolders() { writeSetting("cairnFolders", cairnFolders()); }

extern "C" id iconForBundleID(Object* bundleID) {
    // Looked up by name once found (the host's classes do not go away): the badge sum asks this
    // for every sub-app.
    id controller = send<id>(hostClass<"SBIconController">(), "sharedInstance"_sel);
    if (hostClass<"SBHIconManager">()) {
        id model = send<id>(send<id>(controller, "iconManager"_sel), "iconModel"_sel);
        return send<id>(model, "leafIconForIdentifier:"_sel, bundleID);
    }
    return send<id>(send<id>(controller, "model"_sel), "applicationIconForBundleIdentifier:"_sel, bundleID);
}

extern "C" id viewForIcon(Object* listView, Object* icon) {
    if (respondsTo(listView, "viewForIcon:"_sel)) return send<id>(listView, "viewForIcon:"_sel, icon);
    return send<id>(listView, "iconViewForIcon:"_sel, icon);
}

// An application icon's bundle ID as kept on it: every icon the host makes is asked it once, and
// each one the lists take in is asked here.
extern "C" bool isIconStacked(Object* icon) {
    if (!isKind<"SBApplicationIcon">(icon)) return false;
    id bundleID = appBundleIDOf(icon->self());
    return CurrentStacks()->isSubApp(textView(bundleID));
}
