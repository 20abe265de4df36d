#include "springboard/controllers/SBHIconManager.h"

#include "springboard/controllers/SBIconController.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/views/SBIconAccessoryViewPool.h"

using namespace objc;

Class SBHIconManagerClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBHIconManager>("SBHIconManager", NSObjectClass());
        class_defineMethod(k, "iconModel"_sel,
                           imp([](SBHIconManager*, SEL) -> id { return springboard::iconModel(); }));
        class_defineMethod(k, "rootFolder"_sel, imp([](SBHIconManager*, SEL) -> id {
                               auto model = springboard::iconModel();
                               return model ? model->rootFolder() : nullptr;
                           }));
        class_defineMethod(k, "setEditing:"_sel, imp([](SBHIconManager* self, SEL, bool editing) {
                               send(self, "setEditing:withFeedbackBehavior:"_sel, editing, int64_t{0});
                           }));
        class_defineMethod(k, "setEditing:withFeedbackBehavior:"_sel,
                           imp([](SBHIconManager* self, SEL, bool editing, int64_t) { self->m_editing = editing; }));
        class_defineMethod(k, "isEditing"_sel, imp([](SBHIconManager* self, SEL) { return self->m_editing; }));
        class_defineMethod(k, "iconTapped:"_sel, imp([](SBHIconManager*, SEL, Object* iconView) {
                               if (iconView) springboard::handleIconTap(iconView->self());
                           }));
        class_defineMethod(k, "homescreenIconAccessoryViewMap"_sel,
                           imp([](SBHIconManager*, SEL) -> id { return sharedAccessoryViewPool(); }));
        return k;
    }();
    return c;
}
