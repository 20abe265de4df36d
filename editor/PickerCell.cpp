#include "editor/PickerCell.h"

#include "core/Host.h"
#include "editor/AppPicker.h"

using namespace objc;

namespace cairn {

namespace {

constexpr int64_t kButtonTypeSystem = 1;
constexpr uint64_t kTouchUpInside = 64;

id newView(Class cls, CGRect frame) { return send<id>(alloc(cls), "initWithFrame:"_sel, frame); }

// A host icon view of the default size at the origin, drawing a fresh icon of the app, without
// its badge.
id badgelessIconView(const id& bundleID) {
    id controller = send<id>(hostClass<"SBApplicationController">(), "sharedInstance"_sel);
    id app = send<id>(controller, "applicationWithBundleIdentifier:"_sel, bundleID);
    id icon = send<id>(alloc(hostClass<"SBApplicationIcon">()), "initWithApplication:"_sel, app);
    CGSize size = defaultIconSize();
    id iconView = newView(hostClass<"SBIconView">(), CGRectMake(0, 0, size.width, size.height));
    send(iconView, "setIcon:"_sel, icon);
    if (id badge = send<id>(iconView, "valueForKey:"_sel, ns::str("_accessoryView")))
        send(badge, "removeFromSuperview"_sel);
    return iconView;
}

void removeSelectedOverlay(IconViewCell* self) {
    if (!self->m_selectedOverlay) return;
    send(self->m_selectedOverlay, "removeFromSuperview"_sel);
    self->m_selectedOverlay = nullptr;
}

void addSelectedOverlay(IconViewCell* self) {
    if (self->m_selectedOverlay) return;
    // As wide as the cell: the picker's cells are icon-sized.
    double side = frameOf(self).size.width;
    id overlay = newView(hostClass<"UIImageView">(), CGRectMake(0, 0, side, side));
    send(overlay, "setImage:"_sel, bundleImage("selected_overlay"));
    send(overlay, "setMaskView:"_sel, badgelessIconView(self->m_bundleID));
    send(overlay, "setClipsToBounds:"_sel, true);
    self->m_selectedOverlay = overlay;
    // An image view takes no touches, so taps still reach the button below.
    send(self, "addSubview:"_sel, overlay);
}

void updateImage(IconViewCell* self) {
    for (const id& view : subviewsOf(self)) send(view, "removeFromSuperview"_sel);
    CGSize cell = frameOf(self).size;
    if (!ns::isEmpty(self->m_bundleID)) {
        id iconView = badgelessIconView(self->m_bundleID);
        // The cell's button takes every touch.
        for (const id& recognizer : itemsOf(send<id>(iconView, "gestureRecognizers"_sel)))
            send(iconView, "removeGestureRecognizer:"_sel, recognizer);
        CGSize icon = frameOf(iconView).size;
        send(iconView, "setFrame:"_sel,
             CGRectMake((cell.width - icon.width) / 2, (cell.height - icon.height) / 2, icon.width, icon.height));
        send(self, "addSubview:"_sel, iconView);
    }
    id button = send<id>(hostClass<"UIButton">(), "buttonWithType:"_sel, kButtonTypeSystem);
    send(button, "setFrame:"_sel, CGRectMake(0, 0, cell.width, cell.height));
    send(button, "addTarget:action:forControlEvents:"_sel, self, "buttonPressed"_sel, kTouchUpInside);
    send(self, "addSubview:"_sel, button);
}

void buttonPressed(IconViewCell* self) {
    if (self->m_selectedOverlay)
        removeSelectedOverlay(self);
    else
        addSelectedOverlay(self);
    // Nothing once the picker is gone or has released its action at the end of its dismissal.
    id picker = self->m_pickerController.lock();
    IconPickAction action = send<IconPickAction>(picker, "actionBlock"_sel);
    if (action) action(self->m_bundleID);
}

}  // namespace

Class IconViewCellClass() {
    static Class cls = [] {
        Class c = objc_defineClass<IconViewCell>("IconViewCell", hostClass<"UICollectionViewCell">());
        class_defineMethod(c, "updateImage"_sel, imp([](IconViewCell* self, SEL) { updateImage(self); }));
        class_defineMethod(c, "buttonPressed"_sel, imp([](IconViewCell* self, SEL) { buttonPressed(self); }));
        class_defineMethod(c, "addSelectedOverlay"_sel, imp([](IconViewCell* self, SEL) { addSelectedOverlay(self); }));
        class_defineMethod(c, "removeSelectedOverlay"_sel,
                           imp([](IconViewCell* self, SEL) { removeSelectedOverlay(self); }));

        // Properties.
        class_defineMethod(c, "bundleID"_sel, imp([](IconViewCell* self, SEL) { return self->m_bundleID; }));
        class_defineMethod(c, "setBundleID:"_sel,
                           imp([](IconViewCell* self, SEL, Object* v) { self->m_bundleID = v ? v->self() : id(); }));
        class_defineMethod(c, "pickerController"_sel,
                           imp([](IconViewCell* self, SEL) { return self->m_pickerController.lock(); }));
        class_defineMethod(c, "setPickerController:"_sel, imp([](IconViewCell* self, SEL, Object* v) {
                               self->m_pickerController = v ? v->self() : id();
                           }));
        class_defineMethod(c, "selectedOverlay"_sel,
                           imp([](IconViewCell* self, SEL) { return self->m_selectedOverlay; }));
        class_defineMethod(c, "setSelectedOverlay:"_sel, imp([](IconViewCell* self, SEL, Object* v) {
                               self->m_selectedOverlay = v ? v->self() : id();
                           }));
        return c;
    }();
    return cls;
}

}  // namespace cairn
