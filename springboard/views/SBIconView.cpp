/*
 * Builds and runs icon views: image, label, badge, delete badge, jiggle, and the touches that
 * launch or move an icon. The runtime methods registered near the end are mostly thin wrappers
 * around the C++ functions above them, and many internal calls go out as messages so that a
 * replaced method is the one that runs. The initialisers meet in initWithFrame:, which makes the
 * subviews and recognisers that the other methods rely on. Setting an icon fills the image and
 * label and subscribes to badge changes, which lead back to _updateAccessoryView. Taps go to the
 * delegate, and drags go to the controller's drag manager.
 */
#include "springboard/views/SBIconView.h"

#include <cmath>

#include "platform/foundation/device.h"
#include "springboard/model/SBFolder.h"
#include "springboard/model/SBIcon.h"
#include "springboard/views/IconGrid.h"
#include "springboard/views/SBCloseBoxView.h"
#include "springboard/views/SBIconBadgeView.h"
#include "springboard/views/SBIconGestureRecognizers.h"
#include "springboard/views/SBIconListView.h"
#include "springboard/views/views.h"

using namespace objc::literals;
using springboard::views::kIconSide;

namespace {

// The home screen's controller, through the runtime (nil while there is none).
id iconController() {
    // The class is looked up by name, so this works before the controller class is registered. The
    // check is made on the metaclass because sharedInstance is a class method.
    Class c = objc::objc_getClass("SBIconController");
    if (!c || !objc::class_respondsToSelector(c->metaClass(), "sharedInstance"_sel)) return {};
    return objc::send<id>(c, "sharedInstance"_sel);
}

// The delegate an icon view has until one is set: the object that launches icons on this host.
id defaultDelegate() {
    id controller = iconController();
    // A controller that has an icon manager hands over to it; if the manager is missing or nil,
    // the controller itself is the delegate.
    if (objc::respondsToSelector(controller, "iconManager"_sel)) {
        if (id manager = objc::send<id>(controller, "iconManager"_sel)) return manager;
    }
    return controller;
}

// Prefers icon.png in the app's directory. If there is no path, no such file or the file can't be
// read, the result is an image with no picture of its own, only a size and the bundle ID for the
// renderer.
std::shared_ptr<UIImage> imageFor(const std::string& bundleID, const std::string& appPath) {
    if (!appPath.empty()) {
        std::string file = device::resolve(appPath + "/icon.png");
        if (!file.empty()) {
            if (auto image = imageFromFile(file)) return image;
        }
    }
    auto image = objc::cast<UIImage>(objc::make(UIImageClass()));
    if (!image) return nullptr;
    image->m_size = CGSizeMake(kIconSide, kIconSide);
    image->m_scale = 2;
    image->m_applicationIcon = bundleID;  // drawn by the renderer as the app's coloured square
    return image;
}

// An installed app's image is read once and shared by all its icon views.
std::shared_ptr<UIImage> applicationImage(SBApplication& app) {
    // Whatever imageFor returns is kept on the application object, the drawn square included, so
    // an icon file that appears later is not picked up while that image is held.
    if (!app.m_iconImage) app.m_iconImage = imageFor(app.bundleIdentifier(), app.path());
    return objc::cast<UIImage>(app.m_iconImage);
}

// An application icon that has its application uses the app's shared image. Any other icon is
// identified by the bundle ID it reports, and gets a new image on each call because nothing here
// caches it.
std::shared_ptr<UIImage> iconImage(const id& icon) {
    if (auto appIcon = objc::cast<SBApplicationIcon>(icon)) {
        if (appIcon->application()) return applicationImage(*appIcon->application());
        return imageFor(appIcon->bundleID(), "");
    }
    std::string bundleID;
    if (objc::respondsToSelector(icon, "applicationBundleID"_sel))
        bundleID = ns::text(objc::send<id>(icon, "applicationBundleID"_sel));
    return imageFor(bundleID, "");
}

// Creates the view through the runtime, so a replaced initWithFrame: takes part. The result is
// null if the initialiser returns nil or an object that is not a T.
template <class T>
std::shared_ptr<T> makeView(Class cls, CGRect frame) {
    return objc::cast<T>(objc::send<id>(objc::alloc(cls), "initWithFrame:"_sel, frame));
}

}  // namespace

namespace springboard::views {

// Uses the same cached image as the icon views, so whichever asks first loads it for both.
std::shared_ptr<UIImage> applicationIconImage(const std::string& bundleID) {
    auto controller = applicationController();
    SBApplicationRef app = controller ? controller->application(bundleID) : nullptr;
    return app ? applicationImage(*app) : nullptr;
}

}  // namespace springboard::views

namespace {

// About 2 degrees, so the icon sweeps roughly 4 degrees from side to side.
constexpr double kJiggleAngle = 0.035;  // radians each way
// With autoreverse, a full swing there and back takes twice this, 0.26 seconds.
constexpr double kJiggleSwing = 0.13;   // seconds from one side to the other
// startJiggle and applyEditing must use the same key, or the endless animation could not be found
// and removed.
const char* kJiggleKey = "iconJiggle";

// Where in its swing an icon starts, so that neighbours do not move in step.
double jigglePhase(const id& icon) {
    // The leaf identifier is preferred, and the display name is used for icons whose identifier is
    // empty. The same name gives the same phase each time, so an icon keeps its place in the
    // swing.
    std::string name = ns::text(objc::send<id>(icon, "leafIdentifier"_sel));
    if (name.empty()) name = ns::text(objc::send<id>(icon, "displayName"_sel));
    // This is the 32-bit FNV-1a hash. The multiplication is meant to wrap, which is well defined
    // for an unsigned type; the cast keeps bytes above 127 from being sign-extended.
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // Maps the hash onto one full swing, from 0 up to just under 0.26 seconds. A remainder of 500
    // gives 0.5 * 2 * 0.13 = 0.13, which is half a swing out of step with a remainder of 0.
    return (h % 1000) / 1000.0 * 2 * kJiggleSwing;
}

// The animation swings between the two angles and repeats without end, so it runs until
// applyEditing removes it by its key. It acts on the view's layer, so the image, label and badges
// rotate together.
void startJiggle(SBIconView* v) {
    id jiggle = objc::send<id>(CABasicAnimationClass(), "animationWithKeyPath:"_sel, ns::str("transform.rotation.z"));
    objc::send(jiggle, "setFromValue:"_sel, ns::real(-kJiggleAngle));
    objc::send(jiggle, "setToValue:"_sel, ns::real(kJiggleAngle));
    objc::send(jiggle, "setDuration:"_sel, kJiggleSwing);
    objc::send(jiggle, "setAutoreverses:"_sel, true);
    objc::send(jiggle, "setRepeatCount:"_sel, HUGE_VALF);
    objc::send(jiggle, "setTimeOffset:"_sel, jigglePhase(v->icon()));
    objc::send(v->layer(), "addAnimation:forKey:"_sel, jiggle, ns::str(kJiggleKey));
}

// An icon that does not implement isUninstallSupported counts as one that can't be deleted, and so
// does a view without an icon.
bool showsCloseBox(const SBIconView* v) {
    return v->icon() && objc::respondsToSelector(v->icon(), "isUninstallSupported"_sel) &&
           objc::send<bool>(v->icon(), "isUninstallSupported"_sel);
}

// Brings the delete badge in line with the current edit mode and icon. It does nothing when they
// already agree, so it can be called after either of them changes without adding a second badge.
void updateCloseBox(SBIconView* v) {
    bool wanted = v->isEditing() && showsCloseBox(v);
    if (wanted && !v->m_closeBox) {
        v->m_closeBox = makeCloseBox();
        v->addSubview(v->m_closeBox);
    } else if (!wanted && v->m_closeBox) {
        v->m_closeBox->removeFromSuperview();
        v->m_closeBox.reset();
    }
}

}  // namespace

void SBIconView::setUpSubviews() {
    // A second call must not add another image and label on top of the first pair.
    if (m_imageView) return;
    m_imageView = makeView<UIImageView>(UIImageViewClass(), CGRectMake(0, 0, kIconSide, kIconSide));
    m_imageView->layer()->m_cornerRadius = 13;
    m_imageView->setClipsToBounds(true);
    addSubview(m_imageView);
    // The label sits under the image, as wide as a grid cell, outside the view's bounds.
    m_labelView = makeView<UILabel>(UILabelClass(), CGRectMake(-13.5, kIconSide + 4, kIconSide + 27, 14));
    // The label is 87 points wide and starts at -13.5, so it sticks out equally on both sides of
    // the 60 point image, and centred text lines up with the icon's middle.
    m_labelView->m_textAlignment = 1;  // centred
    m_labelView->m_textColor = makeColor(1, 1, 1, 1);
    addSubview(m_labelView);
}

// Points the view at another icon, or at none when icon is nil, which clears the image and the
// label text. setUpSubviews must have run first, because the image and label views are used
// without a check.
void SBIconView::applyIcon(const id& icon) {
    // The old subscription has to go here: if the new icon is nil or not an SBIcon, nothing below
    // replaces it, and the old icon's badge changes would keep refreshing this view.
    m_iconObservation.reset();
    m_icon = icon;
    m_imageView->m_image = icon ? iconImage(icon) : nullptr;
    // Only folder icons get the translucent backing. Passing null for the others clears it when a
    // view that showed a folder is given another icon.
    m_imageView->setBackgroundColor(objc::cast<SBFolderIcon>(icon) ? makeColor(0.85, 0.85, 0.9, 0.6) : nullptr);
    objc::send(m_labelView, "setText:"_sel,
               objc::respondsToSelector(icon, "displayName"_sel) ? objc::send<id>(icon, "displayName"_sel) : id());
    if (auto modelIcon = objc::cast<SBIcon>(icon)) {
        // The icon tells its views when its badge changes; the view asks for it again.
        std::weak_ptr<objc::Object> weakSelf = self();
        std::weak_ptr<SBIcon> weakIcon = modelIcon;
        // The callback holds the view weakly, so a subscription does not keep a discarded view
        // alive. It sends a message instead of calling updateAccessoryView, so a replaced
        // _updateAccessoryView also sees badge changes.
        auto token = modelIcon->badgeObservers().add([weakSelf] {
            if (auto view = weakSelf.lock()) objc::send(view, "_updateAccessoryView"_sel);
        });
        // This pointer holds null and exists only for its deleter, which runs when the last copy
        // is dropped, even for a null pointer. Testing it as a boolean therefore gives false while
        // the subscription is active. The icon is held weakly, so there is nothing to remove if it
        // has already gone.
        m_iconObservation = std::shared_ptr<void>(nullptr, [weakIcon, token](void*) {
            if (auto i = weakIcon.lock()) i->badgeObservers().remove(token);
        });
    }
    // The new icon may differ from the old one in whether it can be deleted, so the delete badge
    // is decided again.
    if (m_editing) updateCloseBox(this);
    // The badge view is made with the first real icon and then kept, even if the icon later
    // becomes nil; in that case its text is simply emptied.
    if (!m_accessoryView && icon) {
        m_accessoryView = makeView<SBIconBadgeView>(SBIconBadgeViewClass(), CGRectZero);
        addSubview(m_accessoryView);
    }
    objc::send(self(), "_updateAccessoryView"_sel);
}

// A badge needs three things in turn: the controller allows badging for this icon, the icon
// reports accessory type 1 for the view's location, and it supplies a text. If one is missing the
// text stays empty, so a badge shown earlier is cleared rather than left behind.
void SBIconView::updateAccessoryView() {
    if (!m_accessoryView) return;
    std::string text;
    if (m_icon) {
        id controller = iconController();
        bool allowed = objc::respondsToSelector(controller, "iconAllowsBadging:"_sel) &&
                       objc::send<bool>(controller, "iconAllowsBadging:"_sel, m_icon);
        bool badge = allowed && objc::respondsToSelector(m_icon, "accessoryTypeForLocation:"_sel) &&
                     objc::send<int64_t>(m_icon, "accessoryTypeForLocation:"_sel, m_location) == 1;
        if (badge && objc::respondsToSelector(m_icon, "accessoryTextForLocation:"_sel))
            text = ns::text(objc::send<id>(m_icon, "accessoryTextForLocation:"_sel, m_location));
    }
    m_accessoryView->setBadgeText(text);
    m_accessoryView->placeAtTopRightOf(bounds().size.width);
}

std::string SBIconView::badgeText() const {
    // A badge view that has been moved to another superview also counts as not shown.
    if (!m_accessoryView || m_accessoryView->isHidden() || m_accessoryView->superview() != this) return {};
    return m_accessoryView->text();
}

void SBIconView::applyEditing(bool editing) {
    // Repeated calls with the same value stop here, so a running jiggle is not restarted from its
    // beginning.
    if (editing == m_editing) return;
    m_editing = editing;
    if (editing)
        startJiggle(this);
    else
        objc::send(layer(), "removeAnimationForKey:"_sel, ns::str(kJiggleKey));
    // Must come after m_editing is set, because updateCloseBox reads it to decide whether the
    // badge is wanted.
    updateCloseBox(this);
}

void SBIconView::applyIconContentScale(double scale) {
    m_iconContentScale = scale;
    // The image view's frame is kept by its centre, so the scale works about the centre.
    m_imageView->setTransform(CGAffineTransformMakeScale(scale, scale));
}

Class iconViewClassForIcon(const id& icon) {
    return objc::cast<SBFolderIcon>(icon) ? SBFolderIconViewClass() : SBIconViewClass();
}

std::shared_ptr<SBIconView> makeIconView(const id& icon) {
    id view = objc::send<id>(objc::alloc(iconViewClassForIcon(icon)), "initWithContentType:"_sel, int64_t(0));
    if (!view) return nullptr;
    // The stock initWithFrame: has already added the recognisers, so here the stock method finds
    // its flag set and returns; a replaced one still gets the message for each view the host
    // makes.
    objc::send(view, "addGesturesAndInteractionsIfNecessary"_sel);
    objc::send(view, "setIcon:"_sel, icon);
    return objc::cast<SBIconView>(view);
}

// ---------------------------------------------------------------------------------------------

namespace {

void addGestures(SBIconView* v) {
    // Both initWithFrame: and addGesturesAndInteractionsIfNecessary lead here. Without the flag a
    // view would carry two tap recognisers and send iconTapped: twice.
    if (v->m_gesturesAdded) return;
    v->m_gesturesAdded = true;
    id self = v->self();
    // Unlike the other two, this recogniser gets no target or action here; it is reachable through
    // appIconForceTouchGestureRecognizer.
    id force = objc::make(SBUIForceTouchGestureRecognizerClass());
    id tap = objc::send<id>(objc::alloc(SBIconTapGestureRecognizerClass()), "initWithTarget:action:"_sel, self,
                            "tapGestureDidChange:"_sel);
    id drag = objc::send<id>(objc::alloc(UILongPressGestureRecognizerClass()), "initWithTarget:action:"_sel, self,
                             "dragGestureDidChange:"_sel);
    // A firm press is the quick-action menu, never a tap or the start of a drag.
    objc::send(tap, "requireGestureRecognizerToFail:"_sel, force);
    objc::send(drag, "requireGestureRecognizerToFail:"_sel, force);
    v->m_tapRecognizer = tap;
    v->m_forceTouchRecognizer = force;
    v->m_dragRecognizer = drag;
    objc::send(self, "addGestureRecognizer:"_sel, tap);
    objc::send(self, "addGestureRecognizer:"_sel, force);
    objc::send(self, "addGestureRecognizer:"_sel, drag);
}

// Launches only on the recognised state and not while the home screen is being edited. The launch
// itself is left to the delegate.
void tapChanged(SBIconView* v, const id& recognizer) {
    auto g = objc::cast<UIGestureRecognizer>(recognizer);
    if (!g || g->state() != UIGestureRecognizerStateRecognized) return;
    if (springboard::views::homeScreenEditing()) return;
    // An icon view the host did not place (one made fresh by an extension) has no delegate of
    // its own: its tap launches nothing by itself.
    if (!v->m_hasDelegate && !objc::isKindOfClass(v->superview(), SBIconListViewClass())) return;
    // Asked through the runtime, so a view in a list without a delegate of its own gets the
    // default one, and a replaced getter is respected.
    id delegate = objc::send<id>(v, "delegate"_sel);
    if (objc::respondsToSelector(delegate, "iconTapped:"_sel)) objc::send(delegate, "iconTapped:"_sel, v->self());
}

id dragManager() {
    id controller = iconController();
    return objc::respondsToSelector(controller, "iconDragManager"_sel)
               ? objc::send<id>(controller, "iconDragManager"_sel)
               : id();
}

void returnToGrid(SBIconView* v) {
    // The superview is read at the time of the call because a drop may have moved or removed the
    // view. With no superview, or one that is not an icon list, there is no grid to return to.
    UIView* list = v->superview();
    if (list && objc::isKindOfClass(list, SBIconListViewClass())) objc::send(list, "layoutIconsNow"_sel);
}

// A long press asks for edit mode, as the phone's home screen does, through this generation's
// message (which an extension may have replaced).
void requestEditMode() {
    if (springboard::views::homeScreenEditing()) return;
    id controller = iconController();
    // The manager is tried first and the return stops there, so only one of the two objects is
    // asked to start editing.
    if (objc::respondsToSelector(controller, "iconManager"_sel)) {
        id manager = objc::send<id>(controller, "iconManager"_sel);
        if (objc::respondsToSelector(manager, "setEditing:"_sel)) {
            objc::send(manager, "setEditing:"_sel, true);
            return;
        }
    }
    if (objc::respondsToSelector(controller, "setIsEditing:"_sel)) objc::send(controller, "setIsEditing:"_sel, true);
}

// How far the finger moves after the long press before the icon is lifted for a drag.
constexpr CGFloat kLiftDistance = 10;

void beginDrag(SBIconView* v, const id& recognizer, const id& parent) {
    v->m_dragging = true;
    // The centre is saved before the first move, since each later position is worked out from it.
    v->m_dragStartCenter = v->center();
    // Later siblings are drawn on top, so without this the lifted icon would slide beneath its
    // neighbours.
    objc::send(parent, "bringSubviewToFront:"_sel, v->self());
    id manager = dragManager();
    if (objc::respondsToSelector(manager, "iconViewWillBeginDrag:session:"_sel))
        objc::send(manager, "iconViewWillBeginDrag:session:"_sel, v->self(), recognizer);
}

// Follows one long press through its states. Began records the touch and asks for edit mode,
// Changed lifts the icon once the finger has moved far enough and then moves it, and the final
// states put it back on the grid. Only m_dragging tells a real drag from a press that never moved.
void dragChanged(SBIconView* v, const id& recognizer) {
    auto g = objc::cast<UIGestureRecognizer>(recognizer);
    if (!g) return;
    UIView* parent = v->superview();
    id parentRef = parent ? parent->self() : id();
    switch (g->state()) {
        case UIGestureRecognizerState::Began:
            if (!parent) return;
            // Measured in the superview because the icon itself moves during the drag, and a point
            // in its own coordinates would shift along with it.
            v->m_dragStartTouch = objc::send<CGPoint>(recognizer, "locationInView:"_sel, parentRef);
            requestEditMode();
            break;
        case UIGestureRecognizerState::Changed: {
            if (!parent) return;
            CGPoint p = objc::send<CGPoint>(recognizer, "locationInView:"_sel, parentRef);
            if (!v->m_dragging) {
                // This is straight-line distance from where the press began: 6 across and 8 down
                // is exactly 10 and lifts the icon, while 6 and 7 is about 9.2 and does not.
                if (std::hypot(p.x - v->m_dragStartTouch.x, p.y - v->m_dragStartTouch.y) < kLiftDistance) return;
                beginDrag(v, recognizer, parentRef);
            }
            // Each position comes from the saved start, not from the previous move, so errors do
            // not add up. With a start centre of (100, 200), a first touch at (110, 205) and the
            // finger at (150, 225), the centre becomes (140, 220), and the finger keeps its hold
            // on the same spot of the icon.
            objc::send(v->self(), "setCenter:"_sel,
                       CGPointMake(v->m_dragStartCenter.x + p.x - v->m_dragStartTouch.x,
                                   v->m_dragStartCenter.y + p.y - v->m_dragStartTouch.y));
            break;
        }
        case UIGestureRecognizerState::Ended: {
            if (!v->m_dragging) return;
            // Cleared before the manager is told, so code that runs during the drop already sees
            // the view as not dragging.
            v->m_dragging = false;
            id self = v->self();  // the drop may take the view off its list
            // With a nil view UIKit answers in window coordinates, which do not depend on the list
            // the icon came from.
            CGPoint screen = objc::send<CGPoint>(recognizer, "locationInView:"_sel, id());
            id manager = dragManager();
            if (objc::respondsToSelector(manager, "iconView:didEndDragAtPoint:"_sel))
                objc::send(manager, "iconView:didEndDragAtPoint:"_sel, self, screen);
            // Runs after the drop, so the layout works on whichever list the view is in by then,
            // and an icon that was not accepted elsewhere goes back to its place.
            returnToGrid(v);
            break;
        }
        case UIGestureRecognizerState::Cancelled:
        case UIGestureRecognizerState::Failed:
            // A press that ends this way after lifting the icon only returns it to the grid; no
            // drop is sent.
            if (!v->m_dragging) return;
            v->m_dragging = false;
            returnToGrid(v);
            break;
        default:
            break;
    }
}

// The subclasses add no methods and inherit those of the given superclass. V sets the C++ type of
// their instances.
template <class V>
Class defineIconViewClass(const char* name, Class super) {
    Class c = objc::objc_defineClass<V>(name, super);
    return c;
}

}  // namespace

// The class is built once, on first use. Method bodies may call SBIconViewClass() because they run
// later; calling it directly inside the building lambda would re-enter the initialisation of c.
Class SBIconViewClass() {
    static Class c = [] {
        Class c = objc::objc_defineClass<SBIconView>("SBIconView", UIViewClass());
        objc::class_defineMethod(c, "initWithFrame:"_sel, objc::imp([](SBIconView* self, SEL cmd, CGRect frame) -> id {
                                     id r = objc::sendSuper<id>(self, SBIconViewClass(), cmd, frame);
                                     auto v = objc::cast<SBIconView>(r);
                                     // The superclass may return nil or another object, so setup
                                     // is done on the result and not on self.
                                     if (!v) return r;
                                     v->setUpSubviews();
                                     // Views made this way (the extension's fresh ones) take touches too.
                                     addGestures(v.get());
                                     return r;
                                 }));
        objc::class_defineMethod(c, "init"_sel, objc::imp([](SBIconView* self, SEL) -> id {
                                     // init goes on to initWithContentType:, and that to
                                     // initWithFrame:, so the shared setup happens in one place
                                     // and replacing initWithFrame: affects all three.
                                     return objc::send<id>(self, "initWithContentType:"_sel, int64_t(0));
                                 }));
        objc::class_defineMethod(
            c, "initWithContentType:"_sel, objc::imp([](SBIconView* self, SEL, int64_t type) -> id {
                id r = objc::send<id>(self, "initWithFrame:"_sel, CGRectMake(0, 0, kIconSide, kIconSide));
                if (auto v = objc::cast<SBIconView>(r)) v->m_contentType = type;
                return r;
            }));
        objc::class_defineMethod(c, "icon"_sel, objc::imp([](SBIconView* self, SEL) -> id { return self->m_icon; }));
        objc::class_defineMethod(c, "setIcon:"_sel,
                                 objc::imp([](SBIconView* self, SEL, id icon) { self->applyIcon(icon); }));
        objc::class_defineMethod(c, "iconContentScale"_sel,
                                 objc::imp([](SBIconView* self, SEL) -> double { return self->m_iconContentScale; }));
        objc::class_defineMethod(c, "setIconContentScale:"_sel,
                                 objc::imp([](SBIconView* self, SEL, double s) { self->applyIconContentScale(s); }));
        objc::class_defineMethod(c, "isLabelHidden"_sel,
                                 objc::imp([](SBIconView* self, SEL) -> bool { return self->m_labelHidden; }));
        objc::class_defineMethod(c, "setLabelHidden:"_sel, objc::imp([](SBIconView* self, SEL, bool hidden) {
                                     self->m_labelHidden = hidden;
                                     self->m_labelView->setHidden(hidden);
                                 }));
        objc::class_defineMethod(c, "delegate"_sel, objc::imp([](SBIconView* self, SEL) -> id {
                                     // Once a delegate has been set, the default is never used
                                     // again: setting nil, or the delegate being destroyed, makes
                                     // this answer nil.
                                     return self->m_hasDelegate ? self->m_delegate.lock() : defaultDelegate();
                                 }));
        objc::class_defineMethod(c, "setDelegate:"_sel, objc::imp([](SBIconView* self, SEL, id d) {
                                     self->m_hasDelegate = true;
                                     self->m_delegate = d;
                                 }));
        objc::class_defineMethod(c, "location"_sel,
                                 objc::imp([](SBIconView* self, SEL) -> int64_t { return self->m_location; }));
        objc::class_defineMethod(c, "setLocation:"_sel, objc::imp([](SBIconView* self, SEL, int64_t l) {
                                     self->m_location = l;
                                     // The icon is asked for its accessory type and text by
                                     // location, so a new location can change the badge.
                                     self->updateAccessoryView();
                                 }));
        objc::class_defineMethod(c, "addGesturesAndInteractionsIfNecessary"_sel,
                                 objc::imp([](SBIconView* self, SEL) { addGestures(self); }));
        objc::class_defineMethod(c, "appIconForceTouchGestureRecognizer"_sel,
                                 objc::imp([](SBIconView* self, SEL) -> id { return self->m_forceTouchRecognizer; }));
        objc::class_defineMethod(c, "tapGestureDidChange:"_sel,
                                 objc::imp([](SBIconView* self, SEL, id g) { tapChanged(self, g); }));
        objc::class_defineMethod(c, "dragGestureDidChange:"_sel,
                                 objc::imp([](SBIconView* self, SEL, id g) { dragChanged(self, g); }));
        objc::class_defineMethod(c, "isEditing"_sel,
                                 objc::imp([](SBIconView* self, SEL) -> bool { return self->m_editing; }));
        objc::class_defineMethod(c, "setEditing:animated:"_sel,
                                 objc::imp([](SBIconView* self, SEL, bool e, bool) { self->applyEditing(e); }));
        objc::class_defineMethod(c, "_updateAccessoryView"_sel,
                                 objc::imp([](SBIconView* self, SEL) { self->updateAccessoryView(); }));
        objc::class_defineMethod(c, "prepareForReuse"_sel, objc::imp([](SBIconView* self, SEL) {
                                     // A recycled view starts plain: full size, label shown, not dragged.
                                     objc::send(self, "setIconContentScale:"_sel, 1.0);
                                     objc::send(self, "setLabelHidden:"_sel, false);
                                     self->m_dragging = false;
                                     self->setAlpha(1);
                                 }));
        objc::class_defineMethod(c, "didMoveToWindow"_sel, objc::imp([](SBIconView* self, SEL cmd) {
                                     // Adds nothing to the superclass, but gives the class its own
                                     // entry, so the method can be replaced for icon views without
                                     // changing it for every UIView.
                                     objc::sendSuper(self, SBIconViewClass(), cmd);
                                 }));
        objc::class_defineMethod(c, "touchesBegan:withEvent:"_sel,
                                 objc::imp([](SBIconView* self, SEL cmd, id touches, id event) {
                                     objc::sendSuper(self, SBIconViewClass(), cmd, touches, event);
                                 }));
        // Reading the variable by name goes through this function, which converts the C++ member
        // to an object reference and answers nil for an object that is not an icon view.
        objc::class_exposeIvar(c, "_accessoryView", [](objc::Object* o) -> id {
            auto* v = dynamic_cast<SBIconView*>(o);
            return v ? id(v->m_accessoryView) : id();
        });
        // The generation is read once, while the class is being built, so it has to be settled
        // before the first call to SBIconViewClass().
        if (springboard::views::viewsGeneration() == springboard::Generation::Modern) {
            objc::class_defineClassMethod(c, "defaultIconSize"_sel, objc::imp([](objc::Object*, SEL) -> CGSize {
                                              return CGSizeMake(kIconSide, kIconSide);
                                          }));
        }
        return c;
    }();
    return c;
}

Class SBFolderIconViewClass() {
    // Asking for the superclass here also registers SBIconView first if nothing has used it yet.
    static Class c = defineIconViewClass<SBFolderIconView>("SBFolderIconView", SBIconViewClass());
    return c;
}

Class SBStarkIconViewClass() {
    static Class c = defineIconViewClass<SBStarkIconView>("SBStarkIconView", SBIconViewClass());
    return c;
}
