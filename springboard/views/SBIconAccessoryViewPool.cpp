/*
 * Keeps views that icons no longer show in one process-wide list and hands them out again by
 * class, so a new view is built when none of that class is waiting. A view leaves the list as it
 * is handed out and comes back through recycleView:, so two users don't get the same one. Nothing
 * here clears a view's content before it is reused.
 */
#include "springboard/views/SBIconAccessoryViewPool.h"

#include <algorithm>

#include "platform/uikit/UIView.h"

using namespace objc::literals;

std::shared_ptr<SBIconAccessoryViewPool> sharedAccessoryViewPool() {
    static auto pool = objc::cast<SBIconAccessoryViewPool>(objc::make(SBIconAccessoryViewPoolClass()));
    return pool;
}

objc::Class SBIconAccessoryViewPoolClass() {
    static Class c = [] {
        Class c = objc::objc_defineClass<SBIconAccessoryViewPool>("SBIconAccessoryViewPool", objc::NSObjectClass());
        objc::class_defineMethod(
            c, "viewOfClass:"_sel, objc::imp([](SBIconAccessoryViewPool* self, SEL, Class cls) -> id {
                if (!cls) return {};
                auto& pool = self->m_pool;
                // The class must match exactly: a pooled instance of a subclass is not handed out
                // for its base class.
                auto it = std::find_if(pool.begin(), pool.end(),
                                       [cls](const id& v) { return objc::isMemberOfClass(v, cls); });
                if (it != pool.end()) {
                    // Taken before the erase, which ends the iterator and drops the pool's
                    // reference.
                    id view = *it;
                    pool.erase(it);
                    return view;
                }
                return objc::send<id>(objc::alloc(cls), "initWithFrame:"_sel, CGRectZero);
            }));
        objc::class_defineMethod(
            c, "recycleView:"_sel, objc::imp([](SBIconAccessoryViewPool* self, SEL, id view) {
                if (!view) return;
                if (objc::isKindOfClass(view, UIViewClass())) objc::send(view, "removeFromSuperview"_sel);
                if (std::find(self->m_pool.begin(), self->m_pool.end(), view) == self->m_pool.end())
                    self->m_pool.push_back(view);
            }));
        return c;
    }();
    return c;
}
