/*
 * Turns an icon list model into placed icon views and keeps them in step with it. setModel stores
 * the model, watches it if it is an SBIconListModel, and calls reloadIcons, which reuses or makes
 * the views and ends in layoutIconsNow. A view's position in m_iconViews is its grid index, so the
 * order of that vector decides where icons appear. A view may sit under another superview while it
 * is still in the vector, which is why lookup and layout check the superview. Many steps are sent
 * as runtime messages, so a replaced method takes part in them.
 */
#include "springboard/views/SBIconListView.h"

#include <algorithm>

#include "springboard/model/SBFolder.h"
#include "springboard/views/SBIconView.h"
#include "springboard/views/SBIconViewMap.h"
#include "springboard/views/views.h"

using namespace objc::literals;
using springboard::Generation;
using springboard::views::IconGrid;
using springboard::views::ListKind;

namespace {

// Reads an SBIconListModel directly and asks other models for `icons`. A nil model, or an answer
// that is not an array, gives an empty list, which leaves the list view without icon views.
std::vector<id> modelIcons(const id& model) {
    if (auto list = objc::cast<SBIconListModel>(model)) return list->icons();
    if (objc::respondsToSelector(model, "icons"_sel)) {
        if (auto array = objc::cast<NSArray>(objc::send<id>(model, "icons"_sel))) return array->items();
    }
    return {};
}

// The host's set-up of a new icon view in a list, sent so that the extension sees it.
void configure(SBIconListView* list, const std::shared_ptr<SBIconView>& view) {
    // On Modern the message goes to the list itself, whose own implementation sends
    // _updateAccessoryView to the view; otherwise the home screen's view map does the set-up.
    if (springboard::views::viewsGeneration() == Generation::Modern) {
        objc::send(list, "configureIconView:forIcon:"_sel, view, view->icon());
    } else if (Class map = SBIconViewMapClass()) {
        objc::send(objc::send<id>(map, "homescreenMap"_sel), "configureIconView:"_sel, view);
    }
}

// Turns the slot's top-left corner into a centre: an origin of (20, 30) and a view of 60 by 74
// give (50, 67). The size comes from bounds, which a transform on the view does not change as it
// would the frame.
CGPoint centerForIndex(const SBIconListView* list, const SBIconView* view, uint64_t index) {
    CGPoint origin = list->grid().originForIndex(index);
    CGSize size = view->bounds().size;
    return CGPointMake(origin.x + size.width / 2, origin.y + size.height / 2);
}

}  // namespace

// Compares icons by identity. A view that is in m_iconViews but currently under another superview
// is not answered.
std::shared_ptr<SBIconView> SBIconListView::iconViewForIcon(const objc::Object* icon) const {
    if (!icon) return nullptr;
    for (const auto& v : m_iconViews)
        if (v->icon().get() == icon && v->superview() == this) return v;
    return nullptr;
}

void SBIconListView::setModel(const id& model) {
    // Ends the watch on the previous model before the new one is stored; otherwise changes to the
    // old model would go on reloading this list.
    m_modelObservation.reset();
    m_model = model;
    if (auto list = objc::cast<SBIconListModel>(model)) {
        // Both sides are held weakly: the observer does not keep the list view alive, and the
        // removal below does not keep the model alive.
        std::weak_ptr<objc::Object> weakSelf = self();
        std::weak_ptr<SBIconListModel> weakModel = list;
        auto token = list->observers().add([weakSelf] {
            if (auto me = objc::cast<SBIconListView>(weakSelf.lock())) me->reloadIcons();
        });
        // A shared_ptr with a null pointer still runs its deleter, so dropping m_modelObservation,
        // by a new model or with the list view itself, removes the observer.
        m_modelObservation = std::shared_ptr<void>(nullptr, [weakModel, token](void*) {
            if (auto m = weakModel.lock()) m->observers().remove(token);
        });
    }
    // Models of other classes are not watched, so for them this call shows the icons as they are
    // now and later changes need another reload.
    reloadIcons();
}

// Rebuilds m_iconViews in the model's order while keeping existing views. Going from A, B, C to C,
// A, D reuses the views of C and A, makes one for D and takes B's off the list.
void SBIconListView::reloadIcons() {
    std::vector<id> icons = modelIcons(m_model);
    std::vector<std::shared_ptr<SBIconView>> old = std::move(m_iconViews);
    m_iconViews.clear();
    for (const id& icon : icons) {
        auto it = std::find_if(old.begin(), old.end(), [&](const auto& v) { return v && v->icon() == icon; });
        std::shared_ptr<SBIconView> view;
        if (it != old.end()) {
            view = *it;
            // Emptying the slot keeps a view from being matched twice and leaves in `old` just the
            // views whose icons are gone.
            it->reset();
        } else {
            view = makeIconView(icon);
            // An icon without a view takes no slot: the views after it move up by one index
            // against the model.
            if (!view) continue;
            configure(this, view);
            // A view made while the list is being edited joins in that state without animation;
            // reused views already had it from setEditing.
            if (m_editing) objc::send(view, "setEditing:animated:"_sel, true, false);
        }
        m_iconViews.push_back(view);
    }
    // Views of icons that left the list go; a view that had been taken off this list comes back
    // now that the model changed.
    for (const auto& v : old)
        if (v && v->superview() == this) objc::send(v, "removeFromSuperview"_sel);
    // Views under another superview, such as one lifted out for a drag, stay where they are; those
    // without any are added.
    for (const auto& v : m_iconViews)
        if (!v->superview()) objc::send(self(), "addSubview:"_sel, v);
    // Comes after the adding, since layout passes over views that are not yet subviews of this
    // list.
    layoutIconsNow();
}

void SBIconListView::setEditing(bool editing) {
    m_editing = editing;
    // Loops over a copy, because what the message runs could reload the list and change
    // m_iconViews meanwhile.
    for (const auto& v : std::vector<std::shared_ptr<SBIconView>>(m_iconViews))
        objc::send(v, "setEditing:animated:"_sel, editing, true);
}

void SBIconListView::layoutIconsNow() {
    // Read again at each layout, so a change of writing direction takes effect without making the
    // grid anew.
    m_grid.rightToLeft = springboard::views::isRightToLeft();
    for (size_t i = 0; i < m_iconViews.size(); ++i) {
        const auto& v = m_iconViews[i];
        // A skipped view still uses up its index: if the second of three is being dragged, the
        // third stays in slot 2 and slot 1 remains free for the return.
        if (v->superview() != this || v->isDragging()) continue;
        objc::send(v, "setCenter:"_sel, centerForIndex(this, v.get(), i));
    }
}

std::shared_ptr<SBIconListView> makeIconListView(Class cls, ListKind kind, CGRect frame, const id& model) {
    auto list = objc::cast<SBIconListView>(objc::send<id>(objc::alloc(cls), "initWithFrame:"_sel, frame));
    if (!list) return nullptr;
    // Kind, grid and editing state have to be in place before setModel: is sent, because that call
    // already makes the icon views and lays them out.
    list->m_kind = kind;
    list->m_grid = IconGrid::forKind(kind, springboard::views::isRightToLeft());
    list->m_editing = springboard::views::homeScreenEditing();
    if (auto map = homescreenIconViewMap()) objc::send(map, "registerListView:"_sel, list);
    // Sent rather than called, so that a replacement of setModel: also sees the first model.
    objc::send(list, "setModel:"_sel, model);
    return list;
}

// ---------------------------------------------------------------------------------------------

Class SBIconListViewClass() {
    static Class c = [] {
        Class c = objc::objc_defineClass<SBIconListView>("SBIconListView", UIViewClass());
        objc::class_defineMethod(c, "model"_sel,
                                 objc::imp([](SBIconListView* self, SEL) -> id { return self->m_model; }));
        objc::class_defineMethod(c, "setModel:"_sel,
                                 objc::imp([](SBIconListView* self, SEL, id model) { self->setModel(model); }));
        // One implementation serves both generations; just the selector it is registered under
        // differs.
        auto lookup =
            objc::imp([](SBIconListView* self, SEL, id icon) -> id { return self->iconViewForIcon(icon.get()); });
        // Evaluated once, when the class is first asked for, so the generation must be set before
        // that; a later change does not alter the methods.
        if (springboard::views::viewsGeneration() == Generation::Modern) {
            objc::class_defineMethod(c, "viewForIcon:"_sel, lookup);
            objc::class_defineMethod(
                c, "configureIconView:forIcon:"_sel,
                objc::imp([](SBIconListView*, SEL, id view, id) { objc::send(view, "_updateAccessoryView"_sel); }));
        } else {
            objc::class_defineMethod(c, "iconViewForIcon:"_sel, lookup);
        }
        objc::class_defineMethod(c, "iconColumnsForCurrentOrientation"_sel,
                                 objc::imp([](SBIconListView* self, SEL) -> uint64_t { return self->grid().columns; }));
        objc::class_defineMethod(c, "iconRowsForCurrentOrientation"_sel,
                                 objc::imp([](SBIconListView* self, SEL) -> uint64_t { return self->grid().rows; }));
        objc::class_defineMethod(c, "columnAtPoint:"_sel,
                                 objc::imp([](SBIconListView* self, SEL, CGPoint p) -> uint64_t {
                                     // The grid may have been set up under the other writing
                                     // direction, so it is refreshed before a point is turned into
                                     // a column.
                                     self->m_grid.rightToLeft = springboard::views::isRightToLeft();
                                     return self->grid().columnAtPoint(p);
                                 }));
        objc::class_defineMethod(c, "rowAtPoint:"_sel, objc::imp([](SBIconListView* self, SEL, CGPoint p) -> uint64_t {
                                     return self->grid().rowAtPoint(p);
                                 }));
        objc::class_defineMethod(c, "horizontalIconPadding"_sel, objc::imp([](SBIconListView* self, SEL) -> double {
                                     return self->grid().horizontalPadding;
                                 }));
        objc::class_defineMethod(c, "verticalIconPadding"_sel, objc::imp([](SBIconListView* self, SEL) -> double {
                                     return self->grid().verticalPadding;
                                 }));
        objc::class_defineMethod(c, "isEditing"_sel,
                                 objc::imp([](SBIconListView* self, SEL) -> bool { return self->m_editing; }));
        objc::class_defineMethod(c, "setEditing:"_sel,
                                 objc::imp([](SBIconListView* self, SEL, bool e) { self->setEditing(e); }));
        objc::class_defineMethod(c, "layoutIconsNow"_sel,
                                 objc::imp([](SBIconListView* self, SEL) { self->layoutIconsNow(); }));
        objc::class_defineMethod(c, "originForIconAtIndex:"_sel,
                                 objc::imp([](SBIconListView* self, SEL, uint64_t index) -> CGPoint {
                                     self->m_grid.rightToLeft = springboard::views::isRightToLeft();
                                     return self->grid().originForIndex(index);
                                 }));
        // Answers from the model, whereas iconViews answers from the views made for it; the two
        // differ in length when an icon got no view.
        objc::class_defineMethod(c, "icons"_sel, objc::imp([](SBIconListView* self, SEL) -> id {
                                     return ns::array(modelIcons(self->m_model));
                                 }));
        objc::class_defineMethod(
            c, "iconViews"_sel, objc::imp([](SBIconListView* self, SEL) -> id {
                return ns::array(std::vector<id>(self->m_iconViews.begin(), self->m_iconViews.end()));
            }));
        // Own overrides of UIView's, so that a replacement of these is installed in this class.
        objc::class_defineMethod(c, "didMoveToWindow"_sel, objc::imp([](SBIconListView* self, SEL cmd) {
                                     objc::sendSuper(self, SBIconListViewClass(), cmd);
                                 }));
        // The super call names SBIconListView, not the object's own class: for an
        // SBRootIconListView the latter would find this method again and recurse.
        objc::class_defineMethod(c, "hitTest:withEvent:"_sel,
                                 objc::imp([](SBIconListView* self, SEL cmd, CGPoint p, id event) -> id {
                                     return objc::sendSuper<id>(self, SBIconListViewClass(), cmd, p, event);
                                 }));
        return c;
    }();
    return c;
}

// This class and the three below add no methods. They give each sort of list its own runtime
// class, so that one can be told apart, or have a method replaced, without touching the others.
Class SBRootIconListViewClass() {
    static Class c = objc::objc_defineClass<SBRootIconListView>("SBRootIconListView", SBIconListViewClass());
    return c;
}
Class SBFolderIconListViewClass() {
    static Class c = objc::objc_defineClass<SBFolderIconListView>("SBFolderIconListView", SBIconListViewClass());
    return c;
}
Class SBDockIconListViewClass() {
    static Class c = objc::objc_defineClass<SBDockIconListView>("SBDockIconListView", SBIconListViewClass());
    return c;
}
Class SBDockSuggestionsIconListViewClass() {
    // The superclass accessor is evaluated as an argument, so SBIconListView is registered before
    // its subclass whichever is asked for first.
    static Class c =
        objc::objc_defineClass<SBDockSuggestionsIconListView>("SBDockSuggestionsIconListView", SBIconListViewClass());
    return c;
}
