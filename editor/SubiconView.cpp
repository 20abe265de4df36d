#include "editor/SubiconView.h"

#include "core/Host.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "core/State.h"
#include "editor/PickerCommit.h"
#include "expansion/Collapse.h"

using namespace objc;

namespace cairn {

namespace {

constexpr uint64_t kFlexibleSize = 18;  // flexible width and flexible height
constexpr int64_t kBlurStyleLight = 1;

id newView(const char* className, CGRect frame) {
    Class cls = objc_getClass(className);
    return send<id>(alloc(cls), "initWithFrame:"_sel, frame);
}

CGRect boundsOf(const id& view) { return send<CGRect>(view, "bounds"_sel); }

void scheduleForceTouchRepair(CairnIconView* self);

void removeEditOverlay(CairnIconView* self) {
    if (!self->m_editOverlay) return;
    send(self->m_editOverlay, "removeFromSuperview"_sel);
    self->m_editOverlay = nullptr;
}

// The edit overlay, cut to the shape of the app's icon (a badge-less host icon view as mask).
void createEditOverlay(CairnIconView* self) {
    if (self->m_editOverlay) return;
    CGRect frame = frameOf(self);
    id overlay = newView("UIImageView", CGRectMake(0, 0, frame.size.width, frame.size.height));
    send(overlay, "setImage:"_sel, bundleImage("edit_overlay"));

    CGSize icon = defaultIconSize();
    id mask = newView("SBIconView", CGRectMake(0, 0, icon.width, icon.height));
    send(mask, "setIcon:"_sel, self->m_icon);
    if (id badge = send<id>(mask, "valueForKey:"_sel, ns::str("_accessoryView")))
        send(badge, "removeFromSuperview"_sel);
    send(overlay, "setMaskView:"_sel, mask);
    send(overlay, "setClipsToBounds:"_sel, true);

    applyScale(overlay, self->m_iconContentScale);
    self->m_editOverlay = overlay;
    send(self, "addSubview:"_sel, overlay);

    scheduleForceTouchRepair(self);
}

// The parent gets its force-touch recogniser back when it was moved to the icon view of a sub-icon
// that has since been discarded.
void scheduleForceTouchRepair(CairnIconView* self) {
    id keep = self->self();
    onMainQueueAfter(0.5, [keep] {
        id parent = superviewOf(keep);
        if (!isKind<"SBIconView">(parent) || !respondsToSelector(parent, "appIconForceTouchGestureRecognizer"_sel))
            return;
        id recognizer = send<id>(parent, "appIconForceTouchGestureRecognizer"_sel);
        if (recognizer && !send<id>(recognizer, "view"_sel))
            send(recognizer, "setView:"_sel, send<id>(recognizer, "oldView"_sel));
    });
}

void buildPlusButton(CairnIconView* self) {
    CGRect frame = frameOf(self);
    double s = frame.size.width - 15;
    id plus = newView("UIView", CGRectMake(7.5, (frame.size.height - s) / 2, s, s));
    send(send<id>(plus, "layer"_sel), "setCornerRadius:"_sel, s / 2);
    send(plus, "setClipsToBounds:"_sel, true);

    id effect = send<id>(hostClass<"UIBlurEffect">(), "effectWithStyle:"_sel, kBlurStyleLight);
    id blur = send<id>(alloc(hostClass<"UIVisualEffectView">()), "initWithEffect:"_sel, effect);
    send(blur, "setClipsToBounds:"_sel, true);
    send(blur, "setFrame:"_sel, boundsOf(plus));
    send(blur, "setAutoresizingMask:"_sel, kFlexibleSize);
    send(plus, "addSubview:"_sel, blur);

    id image = newView("UIImageView", boundsOf(blur));
    send(image, "setImage:"_sel, bundleImage("plus"));
    send(blur, "setMaskView:"_sel, image);

    self->m_plusButton = plus;
    applyScale(plus, self->m_iconContentScale);
    send(self, "addSubview:"_sel, plus);
    // From now on it acts as a plus sub-icon, also when it showed a sub-app before.
    self->m_iconView = nullptr;
}

void buildSubApp(CairnIconView* self) {
    id controller = send<id>(hostClass<"SBApplicationController">(), "sharedInstance"_sel);
    self->m_app = send<id>(controller, "applicationWithBundleIdentifier:"_sel, self->m_bundleID);
    self->m_icon = send<id>(alloc(hostClass<"SBApplicationIcon">()), "initWithApplication:"_sel, self->m_app);

    CGRect frame = frameOf(self);
    id iconView = newView("SBIconView", CGRectMake(0, 0, frame.size.width, defaultIconSize().height));
    // The sub-app keeps the host's tap and force-touch handling and nothing else.
    for (const id& recognizer : itemsOf(send<id>(iconView, "gestureRecognizers"_sel)))
        if (!isKind<"SBIconTapGestureRecognizer">(recognizer) && !isKind<"SBUIForceTouchGestureRecognizer">(recognizer))
            send(iconView, "removeGestureRecognizer:"_sel, recognizer);
    applyScale(iconView, self->m_iconContentScale);
    send(iconView, "setIcon:"_sel, self->m_icon);
    send(self, "addSubview:"_sel, iconView);
    self->m_iconView = iconView;
    if (self->m_isEditing) {
        removeEditOverlay(self);
        createEditOverlay(self);
    }
}

void updateImage(CairnIconView* self) {
    for (const id& view : subviewsOf(self)) send(view, "removeFromSuperview"_sel);
    if (!self->m_bundleID)
        buildPlusButton(self);
    else
        buildSubApp(self);
}

void btnPressed(CairnIconView* self) {
    if (!self->m_iconView) {
        if (!self->m_pickerWindow) send(self, "presentIconPicker"_sel);
        return;
    }
    if (self->m_isEditing) {
        send(self, "presentIconPicker"_sel);
        return;
    }
    id controller = sharedIconController();
    if (respondsToSelector(controller, "iconTapped:"_sel)) {
        // The host's iconTapped: closes the stack afterwards (when "closeOnLaunch" is on).
        send(controller, "iconTapped:"_sel, self->m_iconView);
    } else {
        send(send<id>(self->m_iconView, "delegate"_sel), "iconTapped:"_sel, self->m_iconView);
        if (setting<"closeOnLaunch">(true)) collapseFolder(true);
    }
}

void setIsEditing(CairnIconView* self, bool editing) {
    self->m_isEditing = editing;
    // A plus sub-icon has no overlay; one not built yet gets it with its content.
    if (!self->m_iconView) return;
    if (!editing) {
        removeEditOverlay(self);
        return;
    }
    createEditOverlay(self);
    send(send<id>(CairnIconControllerClass(), "sharedInstance"_sel), "editExpandedIcon"_sel);
}

}  // namespace

Class CairnIconViewClass() {
    static Class cls = [] {
        Class c = objc_defineClass<CairnIconView>("CairnIconView", hostClass<"UIView">());
        class_defineMethod(c, "initWithFrame:andID:"_sel,
                           imp([](CairnIconView* self, SEL, CGRect frame, Object* bundleID) {
                               id view = send<id>(self, "initWithFrame:"_sel, frame);
                               if (auto* v = dynamic_cast<CairnIconView*>(view.get()))
                                   v->m_bundleID = bundleID ? bundleID->self() : id();
                               return view;
                           }));
        class_defineMethod(
            c, "didMoveToWindow"_sel, imp([](CairnIconView* self, SEL cmd) {
                sendSuper(self, CairnIconViewClass(), cmd);
                // Leaving its window (the stack closes), the content would be built for nobody to
                // see: it is built again when the view enters a window. What such a build does
                // beyond the content, the force-touch repair of an edited sub-app, is still done.
                if (!send<id>(self, "window"_sel)) {
                    if (self->m_bundleID && self->m_isEditing) scheduleForceTouchRepair(self);
                    return;
                }
                send(self, "updateImage"_sel);
                if (!send<bool>(send<id>(CairnIconControllerClass(), "sharedInstance"_sel), "hideLabelsInDock"_sel))
                    return;
                // The parent stands in the dock, directly or inside one wrapper view.
                id parentList = superviewOf(superviewOf(self));
                if (isKind<"SBDockIconListView">(parentList) || isKind<"SBDockIconListView">(superviewOf(parentList)))
                    send(self->m_iconView, "setLabelHidden:"_sel, true);
            }));
        class_defineMethod(c, "updateImage"_sel, imp([](CairnIconView* self, SEL) { updateImage(self); }));
        class_defineMethod(c, "btnPressed"_sel, imp([](CairnIconView* self, SEL) { btnPressed(self); }));
        class_defineMethod(c, "isEditing"_sel, imp([](CairnIconView* self, SEL) { return self->m_isEditing; }));
        class_defineMethod(c, "setIsEditing:"_sel,
                           imp([](CairnIconView* self, SEL, bool e) { setIsEditing(self, e); }));
        class_defineMethod(c, "createEditOverlay"_sel, imp([](CairnIconView* self, SEL) { createEditOverlay(self); }));
        class_defineMethod(c, "removeEditOverlay"_sel, imp([](CairnIconView* self, SEL) { removeEditOverlay(self); }));
        class_defineMethod(c, "presentIconPicker"_sel, imp([](CairnIconView* self, SEL) { presentIconPicker(self); }));

        // Properties.
        class_defineMethod(c, "parentBundleID"_sel,
                           imp([](CairnIconView* self, SEL) { return self->m_parentBundleID; }));
        class_defineMethod(c, "setParentBundleID:"_sel, imp([](CairnIconView* self, SEL, Object* v) {
                               self->m_parentBundleID = v ? v->self() : id();
                           }));
        class_defineMethod(c, "position"_sel, imp([](CairnIconView* self, SEL) { return self->m_position; }));
        class_defineMethod(c, "setPosition:"_sel,
                           imp([](CairnIconView* self, SEL, int32_t p) { self->m_position = p; }));
        class_defineMethod(c, "bundleID"_sel, imp([](CairnIconView* self, SEL) { return self->m_bundleID; }));
        class_defineMethod(c, "setBundleID:"_sel,
                           imp([](CairnIconView* self, SEL, Object* v) { self->m_bundleID = v ? v->self() : id(); }));
        class_defineMethod(c, "app"_sel, imp([](CairnIconView* self, SEL) { return self->m_app; }));
        class_defineMethod(c, "iconView"_sel, imp([](CairnIconView* self, SEL) { return self->m_iconView; }));
        class_defineMethod(c, "icon"_sel, imp([](CairnIconView* self, SEL) { return self->m_icon; }));
        class_defineMethod(c, "plusButton"_sel, imp([](CairnIconView* self, SEL) { return self->m_plusButton; }));
        class_defineMethod(c, "pickerWindow"_sel, imp([](CairnIconView* self, SEL) { return self->m_pickerWindow; }));
        class_defineMethod(c, "setPickerWindow:"_sel, imp([](CairnIconView* self, SEL, Object* v) {
                               self->m_pickerWindow = v ? v->self() : id();
                           }));
        class_defineMethod(c, "editOverlay"_sel, imp([](CairnIconView* self, SEL) { return self->m_editOverlay; }));
        class_defineMethod(c, "displayingPicker"_sel,
                           imp([](CairnIconView* self, SEL) { return self->m_displayingPicker; }));
        class_defineMethod(c, "setDisplayingPicker:"_sel,
                           imp([](CairnIconView* self, SEL, bool v) { self->m_displayingPicker = v; }));
        class_defineMethod(c, "iconContentScale"_sel,
                           imp([](CairnIconView* self, SEL) { return self->m_iconContentScale; }));
        class_defineMethod(c, "setIconContentScale:"_sel,
                           imp([](CairnIconView* self, SEL, double s) { self->m_iconContentScale = s; }));
        return c;
    }();
    return cls;
}

}  // namespace cairn
