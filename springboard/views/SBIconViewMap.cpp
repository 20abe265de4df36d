/*
 * Defines the Legacy icon view map class at run time and hands out its one shared instance.
 * Registered list views are held weakly, in order of registration, and a lookup walks them
 * backwards, asking those still in a view hierarchy for their view of the icon. On any other
 * generation no class is made and the accessor returns null.
 */
#include "springboard/views/SBIconViewMap.h"

#include "springboard/views/SBIconListView.h"
#include "springboard/views/SBIconView.h"
#include "springboard/views/views.h"

using namespace objc::literals;

std::shared_ptr<SBIconViewMap> homescreenIconViewMap() {
    Class cls = SBIconViewMapClass();
    return cls ? objc::cast<SBIconViewMap>(objc::send<id>(cls, "homescreenMap"_sel)) : nullptr;
}

objc::Class SBIconViewMapClass() {
    static Class c = [] {
        // The static keeps the first answer, null included, so the generation must be set before
        // the first call.
        if (springboard::views::viewsGeneration() != springboard::Generation::Legacy) return Class();
        Class c = objc::objc_defineClass<SBIconViewMap>("SBIconViewMap", objc::NSObjectClass());
        objc::class_defineClassMethod(c, "homescreenMap"_sel, objc::imp([](objc::Object*, SEL) -> id {
                                          // Created on the first message, by which time the outer
                                          // static is set, so this call does not re-enter its
                                          // initialiser.
                                          static id map = objc::make(SBIconViewMapClass());
                                          return map;
                                      }));
        objc::class_defineMethod(c, "configureIconView:"_sel, objc::imp([](SBIconViewMap*, SEL, id view) {
                                     objc::send(view, "_updateAccessoryView"_sel);
                                 }));
        objc::class_defineMethod(c, "registerListView:"_sel, objc::imp([](SBIconViewMap* self, SEL, id list) {
                                     // Dead entries are swept only here, so a lookup can still
                                     // meet them.
                                     std::erase_if(self->m_listViews,
                                                   [](const objc::weak_id& w) { return w.expired(); });
                                     if (list) self->m_listViews.push_back(list);
                                 }));
        objc::class_defineMethod(c, "iconViewForIcon:"_sel, objc::imp([](SBIconViewMap* self, SEL, id icon) -> id {
                                     // The latest lists first: an open folder's lie above the pages.
                                     for (auto it = self->m_listViews.rbegin(); it != self->m_listViews.rend(); ++it) {
                                         auto list = objc::cast<SBIconListView>(it->lock());
                                         // A live list without a superview is skipped too: with a
                                         // page registered before a folder, a detached folder list
                                         // is passed over and the page answers.
                                         if (!list || !list->superview()) continue;
                                         if (auto view = list->iconViewForIcon(icon.get())) return view;
                                     }
                                     return {};
                                 }));
        return c;
    }();
    return c;
}
