#include "editor/SubiconView.h"

#include <optional>

#include "core/Classes.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "core/State.h"
#include "editor/PickerCommit.h"
#include "expansion/Collapse.h"
#include "expansion/StackGeometry.h"
#include "platform/uikit/constants.h"

using namespace objc;

namespace cairn {

namespace {

template <SelectorName Name>
const Ivar* var() {
    return ivar<"CairnIconView", Name>();
}

id newView(const char* className, CGRect frame) {
    Class cls = objc_getClass(className);
    return send<id>(alloc(cls), "initWithFrame:"_sel, frame);
}

CGRect boundsOf(const id& view) { return send<CGRect>(view, "bounds"_sel); }

bool isEditing(Object* self) { return ivarValue<bool>(self, var<"isEditing">()); }
double contentScale(Object* self) { return ivarValue<double>(self, var<"_iconContentScale">()); }

void scheduleForceTouchRepair(Object* self);

void removeEditOverlay(Object* self, SEL) {
    id overlay = object_getIvar(self, var<"_editOverlay">());
    if (!overlay) return;
    send(overlay, "removeFromSuperview"_sel);
    object_setIvar(self, var<"_editOverlay">(), nullptr);
}

// The edit overlay, cut to the shape of the app's icon (a badge-less host icon view as mask).
void createEditOverlay(Object* self, SEL) {
    if (object_getIvar(self, var<"_editOverlay">())) return;
    CGRect frame = frameOf(self);
    id overlay = newView("UIImageView", CGRectMake(0, 0, frame.size.width, frame.size.height));
    send(overlay, "setImage:"_sel, bundleImage("edit_overlay"));

    send(overlay, "setMaskView:"_sel, badgelessIconView(object_getIvar(self, var<"_icon">())));
    send(overlay, "setClipsToBounds:"_sel, true);

    applyScale(overlay, contentScale(self));
    object_setIvar(self, var<"_editOverlay">(), overlay);
    send(self, "addSubview:"_sel, overlay);

    scheduleForceTouchRepair(self);
}

// The parent gets its force-touch recogniser back when it was moved to the icon view of a sub-icon
// that has since been discarded.
void scheduleForceTouchRepair(Object* self) {
    id keep = self->self();
    onMainQueueAfter(0.5, [keep] {
        id parent = superviewOf(keep);
        if (!isKind<"SBIconView">(parent) || !respondsTo(parent, "appIconForceTouchGestureRecognizer"_sel)) return;
        id recognizer = send<id>(parent, "appIconForceTouchGestureRecognizer"_sel);
        if (recognizer && !send<id>(recognizer, "view"_sel))
            send(recognizer, "setView:"_sel, send<id>(recognizer, "oldView"_sel));
    });
}

void buildPlusButton(Object* self) {
    CGRect frame = frameOf(self);
    double s = frame.size.width - 15;
    id plus = newView("UIView", CGRectMake(7.5, (frame.size.height - s) / 2, s, s));
    send(send<id>(plus, "layer"_sel), "setCornerRadius:"_sel, s / 2);
    send(plus, "setClipsToBounds:"_sel, true);

    id effect = send<id>(hostClass<"UIBlurEffect">(), "effectWithStyle:"_sel, UIBlurEffectStyleLight);
    id blur = send<id>(alloc(hostClass<"UIVisualEffectView">()), "initWithEffect:"_sel, effect);
    send(blur, "setClipsToBounds:"_sel, true);
    send(blur, "setFrame:"_sel, boundsOf(plus));
    send(blur, "setAutoresizingMask:"_sel, UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    send(plus, "addSubview:"_sel, blur);

    id image = newView("UIImageView", boundsOf(blur));
    send(image, "setImage:"_sel, bundleImage("plus"));
    send(blur, "setMaskView:"_sel, image);

    object_setIvar(self, var<"_plusButton">(), plus);
    applyScale(plus, contentScale(self));
    send(self, "addSubview:"_sel, plus);
    // From now on it acts as a plus sub-icon, also when it showed a sub-app before.
    object_setIvar(self, var<"_iconView">(), nullptr);
}

// Host icon views kept at most: those of two stacks of four.
constexpr size_t kKeptSubApps = 8;

bool sameList(const std::weak_ptr<const Stacks>& kept, const std::shared_ptr<const Stacks>& now) {
    return !kept.owner_before(now) && !now.owner_before(kept);
}

// Whether a kept view is as it was left when built: only its own tap and force-touch recognisers,
// each acting for it and following no touch.
bool asBuilt(const KeptSubApp& kept) {
    if (itemsOf(send<id>(kept.iconView, "gestureRecognizers"_sel)) != kept.recognizers) return false;
    for (const id& recognizer : kept.recognizers)
        if (send<id>(recognizer, "view"_sel) != kept.iconView ||
            send<int64_t>(recognizer, "state"_sel) != UIGestureRecognizerStatePossible)
            return false;
    return true;
}

// A kept host icon view that a fresh build for `app` at this frame and scale would equal, taken out
// of the store: the same application (so the same image and name), built under the list held now,
// and in no window, so that no sub-icon on screen shows it. Views kept under an older list go.
std::optional<KeptSubApp> takeKept(const id& app, CGRect frame, double scale,
                                   const std::shared_ptr<const Stacks>& list) {
    std::vector<KeptSubApp>& kept = state().keptSubApps;
    std::erase_if(kept, [&](const KeptSubApp& k) { return !sameList(k.list, list); });
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->app != app || it->scale != scale || it->frame != frame) continue;
        if (send<id>(it->iconView, "window"_sel) || !asBuilt(*it)) continue;
        KeptSubApp taken = std::move(*it);
        kept.erase(it);
        return taken;
    }
    return std::nullopt;
}

KeptSubApp buildContent(const id& app, CGRect frame, double scale) {
    KeptSubApp content;
    content.app = app;
    content.icon = send<id>(alloc(hostClass<"SBApplicationIcon">()), "initWithApplication:"_sel, app);
    content.iconView = newView("SBIconView", frame);
    // The sub-app keeps the host's tap and force-touch handling and nothing else.
    for (const id& recognizer : itemsOf(send<id>(content.iconView, "gestureRecognizers"_sel))) {
        if (!isKind<"SBIconTapGestureRecognizer">(recognizer) && !isKind<"SBUIForceTouchGestureRecognizer">(recognizer))
            send(content.iconView, "removeGestureRecognizer:"_sel, recognizer);
        else
            content.recognizers.push_back(recognizer);
    }
    applyScale(content.iconView, scale);
    content.frame = frame;
    content.scale = scale;
    return content;
}

// The sub-app's content. A sub-icon showing the same application at the same size and scale as
// one of the latest takes the host icon view built for it, which no sub-icon in a window shows:
// it shows what a fresh one would, since image and name come from the same application, its label
// is shown again and setIcon: derives the badge afresh. A view built at every opening and freed at
// every closing changed nothing on the screen.
void buildSubApp(Object* self) {
    id controller = send<id>(hostClass<"SBApplicationController">(), "sharedInstance"_sel);
    id app = send<id>(controller, "applicationWithBundleIdentifier:"_sel, object_getIvar(self, var<"_bundleID">()));
    CGRect frame = CGRectMake(0, 0, frameOf(self).size.width, defaultIconSize().height);
    double scale = contentScale(self);
    // Read once: the view is kept under the list it was taken or built under.
    std::shared_ptr<const Stacks> list = stacks();
    std::optional<KeptSubApp> kept = app ? takeKept(app, frame, scale, list) : std::nullopt;
    KeptSubApp content = kept ? std::move(*kept) : buildContent(app, frame, scale);
    if (kept) send(content.iconView, "setLabelHidden:"_sel, false);  // as a fresh view shows it
    object_setIvar(self, var<"_app">(), app);
    object_setIvar(self, var<"_icon">(), content.icon);
    send(content.iconView, "setIcon:"_sel, content.icon);
    send(self, "addSubview:"_sel, content.iconView);
    object_setIvar(self, var<"_iconView">(), content.iconView);
    if (app && content.icon) {
        std::vector<KeptSubApp>& all = state().keptSubApps;
        content.list = list;
        all.push_back(std::move(content));
        if (all.size() > kKeptSubApps) all.erase(all.begin());
    }
    if (isEditing(self)) {
        send(self, "removeEditOverlay"_sel);
        send(self, "createEditOverlay"_sel);
    }
}

void updateImage(Object* self, SEL) {
    for (const id& view : subviewsOf(self)) send(view, "removeFromSuperview"_sel);
    if (!object_getIvar(self, var<"_bundleID">()))
        buildPlusButton(self);
    else
        buildSubApp(self);
}

void btnPressed(Object* self, SEL) {
    id iconView = object_getIvar(self, var<"_iconView">());
    if (!iconView) {
        if (!object_getIvar(self, var<"_pickerWindow">())) send(self, "presentIconPicker"_sel);
        return;
    }
    if (isEditing(self)) {
        send(self, "presentIconPicker"_sel);
        return;
    }
    id controller = sharedIconController();
    if (respondsTo(controller, "iconTapped:"_sel)) {
        // The host's iconTapped: closes the stack afterwards (when "closeOnLaunch" is on).
        send(controller, "iconTapped:"_sel, iconView);
    } else {
        send(send<id>(iconView, "delegate"_sel), "iconTapped:"_sel, iconView);
        if (setting<"closeOnLaunch">(true)) collapseFolder(true);
    }
}

void setIsEditing(Object* self, SEL, bool editing) {
    setIvarValue(self, var<"isEditing">(), editing);
    // A plus sub-icon has no overlay; one not built yet gets it with its content.
    if (!object_getIvar(self, var<"_iconView">())) return;
    if (!editing) {
        send(self, "removeEditOverlay"_sel);
        return;
    }
    send(self, "createEditOverlay"_sel);
    send(send<id>(CairnIconControllerClass(), "sharedInstance"_sel), "editExpandedIcon"_sel);
}

id initWithFrameAndID(Object* self, SEL, CGRect frame, Object* bundleID) {
    id view = send<id>(self, "initWithFrame:"_sel, frame);
    if (isKind<"CairnIconView">(view))
        object_setIvar(view.get(), var<"_bundleID">(), bundleID ? bundleID->self() : id());
    return view;
}

void didMoveToWindow(Object* self, SEL cmd) {
    superSend(CairnIconViewClass(), self, cmd);
    // Leaving its window (the stack closes), the content would be built for nobody to see: it is
    // built again when the view enters a window. What such a build does beyond the content, the
    // force-touch repair of an edited sub-app, is still done.
    if (!send<id>(self, "window"_sel)) {
        if (object_getIvar(self, var<"_bundleID">()) && isEditing(self)) scheduleForceTouchRepair(self);
        return;
    }
    send(self, "updateImage"_sel);
    // The parent stands in the dock, asked before the setting, which decides only there.
    if (!isKind<"SBDockIconListView">(parentListView(superviewOf(self)))) return;
    if (send<bool>(send<id>(CairnIconControllerClass(), "sharedInstance"_sel), "hideLabelsInDock"_sel))
        send(object_getIvar(self, var<"_iconView">()), "setLabelHidden:"_sel, true);
}

}  // namespace

Class CairnIconViewClass() {
    static const Class cls = [] {
        Class c = allocateClass("UIView", "CairnIconView");
        addIvar<bool>(c, "isEditing");
        addIvar<id>(c, "_parentBundleID");
        addIvar<int32_t>(c, "_position");
        addIvar<id>(c, "_bundleID");
        addIvar<id>(c, "_app");
        addIvar<id>(c, "_iconView");
        addIvar<id>(c, "_icon");
        addIvar<id>(c, "_plusButton");
        addIvar<id>(c, "_pickerWindow");
        addIvar<id>(c, "_editOverlay");
        addIvar<bool>(c, "_displayingPicker");
        addIvar<double>(c, "_iconContentScale");

        class_addMethod(c, "initWithFrame:andID:"_sel, imp(&initWithFrameAndID),
                        "@@:{CGRect={CGPoint=dd}{CGSize=dd}}@");
        class_addMethod(c, "didMoveToWindow"_sel, imp(&didMoveToWindow), "v@:");
        class_addMethod(c, "updateImage"_sel, imp(&updateImage), "v@:");
        class_addMethod(c, "btnPressed"_sel, imp(&btnPressed), "v@:");
        class_addMethod(c, "isEditing"_sel, valueGetter<bool, "CairnIconView", "isEditing">(), "B@:");
        class_addMethod(c, "setIsEditing:"_sel, imp(&setIsEditing), "v@:B");
        class_addMethod(c, "createEditOverlay"_sel, imp(&createEditOverlay), "v@:");
        class_addMethod(c, "removeEditOverlay"_sel, imp(&removeEditOverlay), "v@:");
        class_addMethod(c, "presentIconPicker"_sel, imp([](Object* self, SEL) { presentIconPicker(self); }), "v@:");

        // Properties.
        class_addMethod(c, "parentBundleID"_sel, objectGetter<"CairnIconView", "_parentBundleID">(), "@@:");
        class_addMethod(c, "setParentBundleID:"_sel, strongSetter<"CairnIconView", "_parentBundleID">(), "v@:@");
        class_addMethod(c, "position"_sel, valueGetter<int32_t, "CairnIconView", "_position">(), "i@:");
        class_addMethod(c, "setPosition:"_sel, valueSetter<int32_t, "CairnIconView", "_position">(), "v@:i");
        class_addMethod(c, "bundleID"_sel, objectGetter<"CairnIconView", "_bundleID">(), "@@:");
        class_addMethod(c, "setBundleID:"_sel, strongSetter<"CairnIconView", "_bundleID">(), "v@:@");
        class_addMethod(c, "app"_sel, objectGetter<"CairnIconView", "_app">(), "@@:");
        class_addMethod(c, "iconView"_sel, objectGetter<"CairnIconView", "_iconView">(), "@@:");
        class_addMethod(c, "icon"_sel, objectGetter<"CairnIconView", "_icon">(), "@@:");
        class_addMethod(c, "plusButton"_sel, objectGetter<"CairnIconView", "_plusButton">(), "@@:");
        class_addMethod(c, "pickerWindow"_sel, objectGetter<"CairnIconView", "_pickerWindow">(), "@@:");
        class_addMethod(c, "setPickerWindow:"_sel, strongSetter<"CairnIconView", "_pickerWindow">(), "v@:@");
        class_addMethod(c, "editOverlay"_sel, objectGetter<"CairnIconView", "_editOverlay">(), "@@:");
        class_addMethod(c, "displayingPicker"_sel, valueGetter<bool, "CairnIconView", "_displayingPicker">(), "B@:");
        class_addMethod(c, "setDisplayingPicker:"_sel, valueSetter<bool, "CairnIconView", "_displayingPicker">(),
                        "v@:B");
        class_addMethod(c, "iconContentScale"_sel, valueGetter<double, "CairnIconView", "_iconContentScale">(), "d@:");
        class_addMethod(c, "setIconContentScale:"_sel, valueSetter<double, "CairnIconView", "_iconContentScale">(),
                        "v@:d");
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

}  // namespace cairn
