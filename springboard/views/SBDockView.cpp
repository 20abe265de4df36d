/*
 * Builds the dock in one of two forms around the same kind of icon list view. The classic form is
 * a plain view assembled directly by makeDockView. The floating form is a view controller:
 * makeFloatingDock gives it the dock model and then asks for its view, which runs loadView and
 * assembles platter, backdrop, list view and swipe recognizer. The floating classes exist on the
 * Modern generation alone, so a nil class is how callers learn that this form is unavailable.
 */
#include "springboard/views/SBDockView.h"

#include "springboard/views/IconGrid.h"
#include "springboard/views/SBIconListView.h"
#include "springboard/views/views.h"

using namespace objc::literals;
using springboard::views::kDockFrame;
using springboard::views::ListKind;

namespace {

constexpr CGFloat kPlatterCornerRadius = 31;

bool modern() { return springboard::views::viewsGeneration() == springboard::Generation::Modern; }

template <class T>
std::shared_ptr<T> makeView(Class cls, CGRect frame) {
    return objc::cast<T>(objc::send<id>(objc::alloc(cls), "initWithFrame:"_sel, frame));
}

// The list fills the dock from (0, 0), because the origin in kDockFrame is a position in the root
// view and not in the dock.
std::shared_ptr<SBDockIconListView> makeDockList(const id& model) {
    return objc::cast<SBDockIconListView>(
        makeIconListView(SBDockIconListViewClass(), ListKind::Dock,
                         CGRectMake(0, 0, kDockFrame.size.width, kDockFrame.size.height), model));
}

}  // namespace

std::shared_ptr<SBDockView> makeDockView(const id& dockModel) {
    auto dock = makeView<SBDockView>(SBDockViewClass(), kDockFrame);
    if (!dock) return nullptr;
    // The background is added before the list view, so the icons are drawn above it.
    dock->m_backgroundView = makeView<UIView>(UIViewClass(), dock->bounds());
    dock->m_backgroundView->setBackgroundColor(makeColor(1, 1, 1, 0.3));
    objc::send(dock, "addSubview:"_sel, dock->m_backgroundView);
    dock->m_dockListView = makeDockList(dockModel);
    objc::send(dock, "addSubview:"_sel, dock->m_dockListView);
    return dock;
}

std::shared_ptr<SBFloatingDockViewController> makeFloatingDock(const id& dockModel) {
    Class cls = SBFloatingDockViewControllerClass();
    // The class is nil unless the generation is Modern; the null result lets the caller fall back
    // to the classic dock.
    if (!cls) return nullptr;
    auto controller = objc::cast<SBFloatingDockViewController>(objc::make(cls));
    if (!controller) return nullptr;
    // The model has to be in place before the view is asked for, because loadView builds the list
    // view from it.
    controller->m_dockModel = dockModel;
    objc::send<id>(controller, "view"_sel);  // loads the dock view
    return controller;
}

std::shared_ptr<SBFloatingDockView> SBFloatingDockViewController::dockView() const {
    // Reads the field without loading anything, so it is null until the view exists. The runtime
    // method dockView, by contrast, loads the view when needed.
    return objc::cast<SBFloatingDockView>(m_view);
}

// ---------------------------------------------------------------------------------------------

Class SBDockViewClass() {
    // The static runs its initializer once, so the class is defined on first use and shared
    // afterwards.
    static Class c = [] {
        Class c = objc::objc_defineClass<SBDockView>("SBDockView", UIViewClass());
        objc::class_defineMethod(c, "dockListView"_sel,
                                 objc::imp([](SBDockView* self, SEL) -> id { return self->m_dockListView; }));
        // Adds no behaviour of its own. The super call names this class, not the receiver's, so
        // the lookup goes on from UIView even when the receiver is of a subclass.
        objc::class_defineMethod(c, "didMoveToWindow"_sel, objc::imp([](SBDockView* self, SEL cmd) {
                                     objc::sendSuper(self, SBDockViewClass(), cmd);
                                 }));
        return c;
    }();
    return c;
}

Class SBFloatingDockPlatterViewClass() {
    static Class c = [] {
        // The static keeps this answer, nil included, so the generation must be settled before the
        // first call. The same holds for the two floating dock classes below.
        if (!modern()) return Class();
        Class c = objc::objc_defineClass<SBFloatingDockPlatterView>("SBFloatingDockPlatterView", UIViewClass());
        objc::class_defineMethod(c, "setClipsToBounds:"_sel,
                                 objc::imp([](SBFloatingDockPlatterView* self, SEL cmd, bool clips) {
                                     objc::sendSuper(self, SBFloatingDockPlatterViewClass(), cmd, clips);
                                 }));
        objc::class_defineMethod(c, "setSubstitutedBackdropView:"_sel,
                                 objc::imp([](SBFloatingDockPlatterView* self, SEL, id view) {
                                     // The old backdrop leaves the platter before the new one is
                                     // stored, so at most one is installed. Passing nil, or an
                                     // object that is not a view, just removes the old one.
                                     if (self->m_backdropView)
                                         objc::send(self->m_backdropView, "removeFromSuperview"_sel);
                                     self->m_backdropView = objc::cast<UIView>(view);
                                     if (!self->m_backdropView) return;
                                     // The backdrop takes the platter's bounds as they are at this
                                     // call, so the platter needs its size first.
                                     self->m_backdropView->setFrame(self->bounds());
                                     // Index 0 puts the backdrop behind whatever else the platter
                                     // holds.
                                     objc::send(self, "insertSubview:atIndex:"_sel, view, int64_t(0));
                                 }));
        objc::class_defineMethod(
            c, "substitutedBackdropView"_sel,
            objc::imp([](SBFloatingDockPlatterView* self, SEL) -> id { return self->m_backdropView; }));
        return c;
    }();
    return c;
}

Class SBFloatingDockViewClass() {
    static Class c = [] {
        if (!modern()) return Class();
        Class c = objc::objc_defineClass<SBFloatingDockView>("SBFloatingDockView", UIViewClass());
        objc::class_defineMethod(c, "platterView"_sel,
                                 objc::imp([](SBFloatingDockView* self, SEL) -> id { return self->m_platterView; }));
        objc::class_defineMethod(c, "dockListView"_sel,
                                 objc::imp([](SBFloatingDockView* self, SEL) -> id { return self->m_dockListView; }));
        return c;
    }();
    return c;
}

Class SBFloatingDockViewControllerClass() {
    static Class c = [] {
        if (!modern()) return Class();
        Class c = objc::objc_defineClass<SBFloatingDockViewController>("SBFloatingDockViewController",
                                                                       UIViewControllerClass());
        // Runs when the view is first asked for. The platter measures 359 by 92 inside a dock of
        // 375 by 96, and the list view is the dock's own subview, added after the platter, so it
        // lies above the platter and is not cut by its clipping.
        objc::class_defineMethod(c, "loadView"_sel, objc::imp([](SBFloatingDockViewController* self, SEL) {
                                     auto dock = makeView<SBFloatingDockView>(SBFloatingDockViewClass(), kDockFrame);
                                     // The platter: a rounded backdrop behind the icons, inset from the edges.
                                     auto platter = makeView<SBFloatingDockPlatterView>(
                                         SBFloatingDockPlatterViewClass(),
                                         CGRectMake(8, 2, kDockFrame.size.width - 16, kDockFrame.size.height - 4));
                                     platter->layer()->m_cornerRadius = kPlatterCornerRadius;
                                     objc::send(platter, "setClipsToBounds:"_sel, true);
                                     auto backdrop = makeView<UIView>(UIViewClass(), platter->bounds());
                                     backdrop->setBackgroundColor(makeColor(1, 1, 1, 0.3));
                                     // Goes through the setter, which both sizes the backdrop and
                                     // inserts it; setting the field alone would leave it undrawn.
                                     objc::send(platter, "setSubstitutedBackdropView:"_sel, backdrop);
                                     dock->m_platterView = platter;
                                     objc::send(dock, "addSubview:"_sel, platter);
                                     dock->m_dockListView = makeDockList(self->m_dockModel);
                                     objc::send(dock, "addSubview:"_sel, dock->m_dockListView);
                                     // The dock's own swipe (it would dismiss the dock while an app is open).
                                     dock->m_swipeRecognizer =
                                         objc::send<id>(objc::alloc(UIPanGestureRecognizerClass()),
                                                        "initWithTarget:action:"_sel, self->self(), "handleSwipe:"_sel);
                                     objc::send(dock, "addGestureRecognizer:"_sel, dock->m_swipeRecognizer);
                                     // From here on dockView() finds the finished dock.
                                     self->m_view = dock;
                                     dock->setViewDelegate(self->self());
                                 }));
        objc::class_defineMethod(c, "dockView"_sel, objc::imp([](SBFloatingDockViewController* self, SEL) -> id {
                                     // Asking for the view instead of reading m_view makes this
                                     // work before the first load too.
                                     return objc::send<id>(self, "view"_sel);
                                 }));
        objc::class_defineMethod(c, "handleSwipe:"_sel, objc::imp([](SBFloatingDockViewController* self, SEL, id g) {
                                     auto r = objc::cast<UIGestureRecognizer>(g);
                                     // A pan reports several states on its way; counting just the
                                     // ended one gives one count for each finished swipe.
                                     if (r && r->state() == UIGestureRecognizerState::Ended) self->m_swipes++;
                                 }));
        return c;
    }();
    return c;
}
