/*
 * Keeps the edit flag on the newer generation and carries a change of it to the icon lists and the
 * Done button. Both setters end in setEditing:withFeedbackBehavior:, which stores the flag, calls
 * showEditing() for the lists and then showDoneButton(). The button's action sends setEditing:
 * with false, so it is taken down by the same path that put it up. Taps, the model and the
 * accessory pool are passed on to shared functions that SBIconController uses too.
 */
#include "springboard/controllers/SBHIconManager.h"

#include "springboard/controllers/SBIconController.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/views/SBIconAccessoryViewPool.h"

using namespace objc;

namespace {

// In the status bar's right half, as the newer phones show it, clear of the icons' badges.
constexpr CGRect kDoneButtonFrame = CGRectMake(375 - 8 - 58, 1, 58, 18);

void showDoneButton(SBHIconManager* self, bool editing) {
    UIWindowRef window = springboard::iconController()->m_statusBarWindow;
    // A missing status bar window is handled like leaving edit mode: a button still held is
    // removed and dropped, and no new one is made.
    if (!editing || !window) {
        if (self->m_doneButton) self->m_doneButton->removeFromSuperview();
        self->m_doneButton.reset();
        return;
    }
    // Entering edit mode twice keeps the button already shown instead of stacking a second one.
    if (self->m_doneButton) return;
    auto button = cast<UIButton>(send<id>(UIButtonClass(), "buttonWithType:"_sel, int64_t{0}));
    // The frame starts at x = 375 - 8 - 58 = 309 and ends at 309 + 58 = 367, which leaves 8 points
    // to the right edge of a 375-point screen. The width is fixed, not read from the screen.
    send(button, "setFrame:"_sel, kDoneButtonFrame);
    send(button, "setTitle:forState:"_sel, ns::str("Done"), uint64_t{0});
    button->setBackgroundColor(makeColor(1, 1, 1, 0.3));
    // Half the height of 18 gives a radius of 9, so the short ends are half circles.
    button->layer()->m_cornerRadius = kDoneButtonFrame.size.height / 2;
    send(button, "addTarget:action:forControlEvents:"_sel, self->self(), "doneButtonTriggered:"_sel,
         UIControlEventTouchUpInside);
    self->m_doneButton = button;
    window->addSubview(button);
}

}  // namespace

Class SBHIconManagerClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBHIconManager>("SBHIconManager", NSObjectClass());
        class_defineMethod(k, "iconModel"_sel,
                           imp([](SBHIconManager*, SEL) -> id { return springboard::iconModel(); }));
        class_defineMethod(k, "rootFolder"_sel, imp([](SBHIconManager*, SEL) -> id {
                               auto model = springboard::iconModel();
                               // Null until there is an icon model.
                               return model ? model->rootFolder() : nullptr;
                           }));
        class_defineMethod(k, "setEditing:"_sel, imp([](SBHIconManager* self, SEL, bool editing) {
                               // Forwarded by message, so a replacement of the longer setter also
                               // sees changes made through this one.
                               send(self, "setEditing:withFeedbackBehavior:"_sel, editing, int64_t{0});
                           }));
        class_defineMethod(k, "setEditing:withFeedbackBehavior:"_sel,
                           imp([](SBHIconManager* self, SEL, bool editing, int64_t) {
                               // The flag is set before the lists are told, so code that asks
                               // isEditing during their setEditing: gets the new value.
                               self->m_editing = editing;
                               springboard::showEditing(editing);
                               showDoneButton(self, editing);
                           }));
        class_defineMethod(k, "doneButtonTriggered:"_sel,
                           imp([](SBHIconManager* self, SEL, Object*) { send(self, "setEditing:"_sel, false); }));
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
