#include "platform/foundation/NSNotificationCenter.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/dispatch/dispatch.h"

using namespace objc;

namespace {

// The token addObserverForName:... returns; removeObserver: takes it back.
class NSObserverToken : public Object {
public:
    std::string m_name;  // empty: every notification
    bool m_anyName = true;
    const Object* m_object = nullptr;  // the sender it listens to, compared by identity
    weak_id m_objectRef;
    bool m_onMainQueue = false;
    std::function<void(id)> m_block;
    std::atomic<bool> m_removed{false};
};

Class NSObserverTokenClass() {
    static Class c = objc_defineClass<NSObserverToken>("__NSObserver", NSObjectClass());
    return c;
}

// Observers in registration order. A post copies the matching ones and runs them with no lock
// held, so a block may add or remove observers or post again.
class Center : public NSNotificationCenter {
public:
    id add(const std::string* name, Object* object, bool onMainQueue, std::function<void(id)> block) {
        auto token = std::make_shared<NSObserverToken>();
        token->setIsa(NSObserverTokenClass());
        token->m_anyName = name == nullptr;
        if (name) token->m_name = *name;
        token->m_object = object;
        if (object) token->m_objectRef = object->self();
        token->m_onMainQueue = onMainQueue;
        token->m_block = std::move(block);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_observers.push_back(token);
        return token;
    }

    void remove(const Object* token) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
            if (it->get() == token) {
                (*it)->m_removed.store(true);
                m_observers.erase(it);
                return;
            }
        }
    }

    void post(const std::string& name, Object* object) {
        std::vector<std::shared_ptr<NSObserverToken>> matching;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& o : m_observers) {
                if (!o->m_anyName && o->m_name != name) continue;
                if (o->m_object && (o->m_object != object || o->m_objectRef.expired())) continue;
                matching.push_back(o);
            }
        }
        if (matching.empty()) return;
        auto note = std::make_shared<NSNotification>();
        note->setIsa(NSNotificationClass());
        note->m_name = name;
        note->m_object = object ? object->self() : id();
        for (auto& o : matching) {
            if (o->m_removed.load()) continue;  // removed by an earlier block of this post
            if (o->m_onMainQueue && !runloop::isMainThread()) {
                dispatch_async(dispatch_get_main_queue(), [o, note] {
                    if (!o->m_removed.load()) o->m_block(note);
                });
            } else if (o->m_block) {
                o->m_block(note);
            }
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<NSObserverToken>> m_observers;
};

}  // namespace

Class NSNotificationClass() {
    static Class c = [] {
        Class k = objc_defineClass<NSNotification>("NSNotification", NSObjectClass());
        class_defineMethod(k, "name"_sel, imp([](NSNotification* n, SEL) -> id { return ns::str(n->m_name); }));
        class_defineMethod(k, "object"_sel, imp([](NSNotification* n, SEL) -> id { return n->m_object; }));
        return k;
    }();
    return c;
}

Class NSNotificationCenterClass() {
    static Class c = [] {
        Class k = objc_defineClass<Center>("NSNotificationCenter", NSObjectClass());
        class_defineClassMethod(k, "defaultCenter"_sel, imp([](Object*, SEL) -> id { return defaultCenter(); }));
        // A non-nil queue stands for the main operation queue: the block runs on the main thread,
        // at once when the post is made there.
        class_defineMethod(
            k, "addObserverForName:object:queue:usingBlock:"_sel,
            imp([](Center* c, SEL, Object* name, Object* object, Object* queue, std::function<void(id)> block) -> id {
                std::string n = ns::text(name);
                return c->add(name ? &n : nullptr, object, queue != nullptr, std::move(block));
            }));
        class_defineMethod(k, "removeObserver:"_sel, imp([](Center* c, SEL, Object* token) { c->remove(token); }));
        class_defineMethod(k, "postNotificationName:object:"_sel,
                           imp([](Center* c, SEL, Object* name, Object* object) { c->post(ns::text(name), object); }));
        return k;
    }();
    return c;
}

std::shared_ptr<NSNotificationCenter> defaultCenter() {
    // Lives to the end of the process: observers' blocks are never destroyed during exit.
    static auto* center = new std::shared_ptr<NSNotificationCenter>([] {
        auto c = std::make_shared<Center>();
        c->setIsa(NSNotificationCenterClass());
        return std::static_pointer_cast<NSNotificationCenter>(c);
    }());
    return *center;
}
