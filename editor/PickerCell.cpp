/*
 * Builds a collection view cell class at run time out of plain functions that act as its methods.
 * updateImage lays out the cell from its bundle ID and puts a button on top. A tap on that button
 * reaches buttonPressed, which flips the selection mark and then passes the bundle ID to the
 * picker's action. The mark's state is the overlay ivar alone, so adding and removing must both
 * keep it in step with the view. The bundle ID has to be set before updateImage runs, since its
 * setter redraws nothing.
 */
#include "editor/PickerCell.h"

#include "core/Classes.h"
#include "editor/AppPicker.h"
#include "platform/uikit/constants.h"

using namespace objc;

namespace cairn {

namespace {

template <SelectorName Name>
const Ivar* var() {
    return ivar<"IconViewCell", Name>();
}

id newView(Class cls, CGRect frame) { return send<id>(alloc(cls), "initWithFrame:"_sel, frame); }

// A badge-less host icon view drawing a fresh icon of the app.
id badgelessAppIconView(const id& bundleID) {
    id controller = send<id>(hostClass<"SBApplicationController">(), "sharedInstance"_sel);
    id app = send<id>(controller, "applicationWithBundleIdentifier:"_sel, bundleID);
    return badgelessIconView(send<id>(alloc(hostClass<"SBApplicationIcon">()), "initWithApplication:"_sel, app));
}

void removeSelectedOverlay(Object* self, SEL) {
    id overlay = object_getIvar(self, var<"_selectedOverlay">());
    if (!overlay) return;
    send(overlay, "removeFromSuperview"_sel);
    // Clearing the ivar is what lets addSelectedOverlay work again and makes the next tap count as
    // a selection.
    object_setIvar(self, var<"_selectedOverlay">(), nullptr);
}

void addSelectedOverlay(Object* self, SEL) {
    // A second call while the mark is shown changes nothing, so overlays never stack up.
    if (object_getIvar(self, var<"_selectedOverlay">())) return;
    // As wide as the cell: the picker's cells are icon-sized.
    double side = frameOf(self).size.width;
    id overlay = newView(hostClass<"UIImageView">(), CGRectMake(0, 0, side, side));
    send(overlay, "setImage:"_sel, bundleImage("selected_overlay"));
    // UIKit wants a mask view that stands in no view hierarchy, so the mask is an icon view of its
    // own and not the one the cell displays.
    send(overlay, "setMaskView:"_sel, badgelessAppIconView(object_getIvar(self, var<"_bundleID">())));
    send(overlay, "setClipsToBounds:"_sel, true);
    object_setIvar(self, var<"_selectedOverlay">(), overlay);
    // An image view takes no touches, so taps still reach the button below.
    send(self, "addSubview:"_sel, overlay);
}

void updateImage(Object* self, SEL) {
    for (const id& view : subviewsOf(self)) send(view, "removeFromSuperview"_sel);
    CGSize cell = frameOf(self).size;
    id bundleID = object_getIvar(self, var<"_bundleID">());
    // Without an app the cell gets only its button.
    if (!isEmptyText(bundleID)) {
        id iconView = badgelessAppIconView(bundleID);
        // The cell's button takes every touch.
        for (const id& recognizer : itemsOf(send<id>(iconView, "gestureRecognizers"_sel)))
            send(iconView, "removeGestureRecognizer:"_sel, recognizer);
        // Centres the icon at its own size: in a cell 80 wide, an icon 60 wide starts at x = 10. A
        // larger icon gets a negative origin and overhangs equally on both sides.
        CGSize icon = frameOf(iconView).size;
        send(iconView, "setFrame:"_sel,
             CGRectMake((cell.width - icon.width) / 2, (cell.height - icon.height) / 2, icon.width, icon.height));
        send(self, "addSubview:"_sel, iconView);
    }
    id button = send<id>(hostClass<"UIButton">(), "buttonWithType:"_sel, UIButtonTypeSystem);
    send(button, "setFrame:"_sel, CGRectMake(0, 0, cell.width, cell.height));
    send(button, "addTarget:action:forControlEvents:"_sel, self, "buttonPressed"_sel, UIControlEventTouchUpInside);
    // Added last so that it lies above the icon view.
    send(self, "addSubview:"_sel, button);
}

void buttonPressed(Object* self, SEL) {
    if (object_getIvar(self, var<"_selectedOverlay">()))
        send(self, "removeSelectedOverlay"_sel);
    else
        send(self, "addSelectedOverlay"_sel);
    // Nothing once the picker is gone or has released its action at the end of its dismissal.
    id picker = object_getIvar(self, var<"_pickerController">());
    // The local copy keeps the callable alive even if the call itself leads the picker to release
    // its action.
    IconPickAction action = send<IconPickAction>(picker, "actionBlock"_sel);
    if (action) action(object_getIvar(self, var<"_bundleID">()));
}

}  // namespace

Class IconViewCellClass() {
    static const Class cls = [] {
        Class c = allocateClass("UICollectionViewCell", "IconViewCell");
        addIvar<id>(c, "_bundleID");
        // Weak because the picker holds the grid and the grid its cells; a strong reference back
        // would close a cycle.
        addIvar<weak_id>(c, "_pickerController");
        addIvar<id>(c, "_selectedOverlay");
        class_addMethod(c, "updateImage"_sel, imp(&updateImage), "v@:");
        class_addMethod(c, "buttonPressed"_sel, imp(&buttonPressed), "v@:");
        class_addMethod(c, "addSelectedOverlay"_sel, imp(&addSelectedOverlay), "v@:");
        class_addMethod(c, "removeSelectedOverlay"_sel, imp(&removeSelectedOverlay), "v@:");
        class_addMethod(c, "bundleID"_sel, objectGetter<"IconViewCell", "_bundleID">(), "@@:");
        class_addMethod(c, "setBundleID:"_sel, strongSetter<"IconViewCell", "_bundleID">(), "v@:@");
        class_addMethod(c, "pickerController"_sel, objectGetter<"IconViewCell", "_pickerController">(), "@@:");
        class_addMethod(c, "setPickerController:"_sel, weakSetter<"IconViewCell", "_pickerController">(), "v@:@");
        class_addMethod(c, "selectedOverlay"_sel, objectGetter<"IconViewCell", "_selectedOverlay">(), "@@:");
        class_addMethod(c, "setSelectedOverlay:"_sel, strongSetter<"IconViewCell", "_selectedOverlay">(), "v@:@");
        // The runtime accepts new ivars only before registration, so every addIvar must stay above
        // this call.
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

}  // namespace cairn
