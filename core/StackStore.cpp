#include "core/StackStore.h"

#include <atomic>

#include "core/Hooks.h"
#include "core/Settings.h"
#include "core/State.h"
#include "expansion/Collapse.h"
#include "expansion/ListHiding.h"
#include "platform/foundation/NSUserDefaults.h"

using namespace objc;

namespace cairn {

Stacks::Stacks(ns::Array list) : m_list(list ? std::move(list) : ns::array()) {
    for (size_t s = 0; s < m_list->count(); s++) {
        const NSArray* entries = ns::asArray(m_list->at(s));
        if (!entries || entries->count() == 0) continue;
        const std::string& parent = ns::text(entries->at(0));
        if (parent.empty() || !m_stackOf.emplace(parent, s).second) continue;  // nobody's stack
        std::unordered_set<std::string> inThisStack;
        for (size_t i = 1; i < entries->count(); i++) {
            const std::string& entry = ns::text(entries->at(i));
            if (entry.empty() || entry == parent) continue;
            m_openable.insert(parent);
            if (m_subApps.insert(entry).second) m_subAppOrder.push_back(entry);
            if (inThisStack.insert(entry).second) m_parents[entry].push_back(parent);
        }
    }
}

const id& Stacks::stackValueOf(const std::string& parent) const {
    static const id none;
    auto it = m_stackOf.find(parent);
    return it == m_stackOf.end() ? none : m_list->at(it->second);
}

size_t Stacks::indexOfStack(const std::string& parent) const {
    auto it = m_stackOf.find(parent);
    return it == m_stackOf.end() ? m_list->count() : it->second;
}

const NSArray* Stacks::openableWithParent(const std::string& parent) const {
    return m_openable.count(parent) ? firstWithParent(parent) : nullptr;
}

const std::vector<std::string>& Stacks::parentsOf(const std::string& bundleID) const {
    static const std::vector<std::string> none;
    auto it = m_parents.find(bundleID);
    return it == m_parents.end() ? none : it->second;
}

namespace {
std::shared_ptr<const Stacks>& held() {
    static auto* list = new std::shared_ptr<const Stacks>(std::make_shared<const Stacks>(ns::array()));
    return *list;
}
}  // namespace

// The shared_ptr atomic access functions, rather than std::atomic<std::shared_ptr>: both are
// atomic, but this library's atomic<shared_ptr> guards its pointer with a spin bit that the
// thread checker cannot see, while these use its pool of mutexes, which it can.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::shared_ptr<const Stacks> stacks() { return std::atomic_load_explicit(&held(), std::memory_order_acquire); }

void setCairnFolders(ns::Array list) {
    std::atomic_store_explicit(&held(), std::make_shared<const Stacks>(std::move(list)), std::memory_order_release);
}
#pragma GCC diagnostic pop

ns::Array cairnFolders() { return stacks()->list(); }

void replaceCairnFolders(ns::Array list) {
    std::shared_ptr<const Stacks> before = stacks();
    setCairnFolders(std::move(list));
    saveCairnFolders();
    keepLayoutInStep(*before, *stacks());
}

// ---------------------------------------------------------------------------------------------
// CairnIconController

namespace {

class CairnIconController : public Object {};

id& singleton() {
    static id* s = new id;
    return *s;
}

}  // namespace

Class CairnIconControllerClass() {
    static Class cls = [] {
        Class c = objc_defineClass<CairnIconController>("CairnIconController", NSObjectClass());

        class_defineClassMethod(c, "initialize"_sel, imp([](ClassObject* self, SEL) {
                                    if (self == CairnIconControllerClass()) singleton() = make(self);
                                }));
        class_defineClassMethod(c, "sharedInstance"_sel, imp([](ClassObject*, SEL) -> id { return singleton(); }));
        class_defineClassMethod(c, "allocWithZone:"_sel, imp([](ClassObject* self, SEL cmd, Object* zone) -> id {
                                    if (singleton() && self == CairnIconControllerClass())
                                        raise("NSGenericException",
                                              "Multiple instances of CairnIconController cannot be created");
                                    return sendSuper<id>(self, CairnIconControllerClass()->isa(), cmd, zone);
                                }));
        class_defineClassMethod(c, "cairnFolderIconsForIcon:"_sel, imp([](ClassObject*, SEL, Object* icon) -> id {
                                    id bundleID = send<id>(icon, "applicationBundleID"_sel);
                                    std::shared_ptr<const Stacks> held = stacks();
                                    const NSArray* stack = held->firstWithParent(ns::text(bundleID));
                                    if (!stack) return nullptr;
                                    std::vector<id> icons;
                                    for (size_t i = 1; i < stack->count(); i++)
                                        if (id found = iconForBundleID(stack->at(i).get())) icons.push_back(found);
                                    return icons.empty() ? id() : ns::array(std::move(icons));
                                }));

        class_defineMethod(c, "cairnFolders"_sel, imp([](Object*, SEL) -> id { return cairnFolders(); }));
        class_defineMethod(c, "setCairnFolders:"_sel, imp([](Object*, SEL, Object* list) {
                               ns::Array held = list ? std::dynamic_pointer_cast<NSArray>(list->self()) : ns::array();
                               replaceCairnFolders(held ? held : ns::array());
                           }));
        class_defineMethod(c, "needsSave"_sel, imp([](Object*, SEL) { state().saveNeeded = true; }));
        class_defineMethod(c, "hideLabelsInDock"_sel,
                           imp([](Object*, SEL) { return setting<"hideLabelsInDock">(true); }));
        class_defineMethod(c, "editExpandedIcon"_sel, imp([](Object*, SEL) { editExpandedIcon(); }));
        class_defineMethod(c, "originalBadgeNumberForIcon:"_sel, imp([](Object*, SEL, Object* icon) -> id {
                               return hooks::SBApplicationIcon::orig::badgeNumberOrString(icon,
                                                                                          "badgeNumberOrString"_sel);
                           }));
        return c;
    }();
    return cls;
}

}  // namespace cairn

using namespace cairn;

extern "C" void saveCairnFolders() { defaults::write(kDomain, "cairnFolders", cairnFolders()); }

extern "C" id iconForBundleID(Object* bundleID) {
    static Class manager = nullptr;  // kept once found: the host's classes do not go away
    if (!manager) manager = objc_getClass("SBHIconManager");
    id controller = send<id>(objc_getClass("SBIconController"), "sharedInstance"_sel);
    if (manager) {
        id model = send<id>(send<id>(controller, "iconManager"_sel), "iconModel"_sel);
        return send<id>(model, "leafIconForIdentifier:"_sel, bundleID);
    }
    return send<id>(send<id>(controller, "model"_sel), "applicationIconForBundleIdentifier:"_sel, bundleID);
}

extern "C" id viewForIcon(Object* listView, Object* icon) {
    if (respondsToSelector(listView, "viewForIcon:"_sel)) return send<id>(listView, "viewForIcon:"_sel, icon);
    return send<id>(listView, "iconViewForIcon:"_sel, icon);
}

extern "C" bool isIconStacked(Object* icon) {
    static Class applicationIcon = nullptr;
    if (!applicationIcon) applicationIcon = objc_getClass("SBApplicationIcon");
    if (!isKindOfClass(icon, applicationIcon)) return false;
    id bundleID = send<id>(icon, "applicationBundleID"_sel);
    return stacks()->isSubApp(ns::text(bundleID));
}
