/*
 * Keeps a folder's list views in step with its list models and lays them out again when they
 * change. Loading the view builds a paging scroll view and one list view for each model, and
 * placeListViews also subscribes to each model. A change arrives in listsChanged, which rebuilds
 * the views if the set of lists differs and then repeats layout until it settles. Since a list
 * being added or dropped has no notification of its own here, accessors compare views and models
 * first. The root controller reuses all this for pages and adds a dock.
 */
#include "springboard/views/SBFolderController.h"

#include <algorithm>

#include "springboard/model/SBFolder.h"
#include "springboard/views/SBDockView.h"
#include "springboard/views/SBIconListView.h"
#include "springboard/views/SBIconScrollView.h"
#include "springboard/views/views.h"

using namespace objc::literals;
using namespace springboard::views;

namespace {

constexpr int kMaxLayoutPasses = 8;  // a pass that keeps changing the lists is a fault; stop there

template <class T>
std::shared_ptr<T> makeView(Class cls, CGRect frame) {
    return objc::cast<T>(objc::send<id>(objc::alloc(cls), "initWithFrame:"_sel, frame));
}

// With three columns and three rows this is 288 by 281. The direction passed does not matter, as
// mirroring leaves the size unchanged.
CGSize folderPageSize() { return IconGrid::forKind(ListKind::Folder, false).listSize(); }

// True when an icon could move to an earlier place of the folder, or an empty list could go.
bool hasGap(const std::vector<SBIconListModelRef>& lists) {
    bool laterIcons = false;
    // Walks from the last list to the first, so laterIcons tells whether a list further on holds
    // icons. With nine places per list, counts 9 and 5 have no gap, while 8 and 1 do. A single
    // empty list is not a gap, since a folder keeps at least one.
    for (size_t i = lists.size(); i-- > 0;) {
        const auto& list = lists[i];
        if (laterIcons && !list->isFull()) return true;
        if (list->count() == 0 && lists.size() > 1) return true;
        if (list->count() > 0) laterIcons = true;
    }
    return false;
}

// Moves icons forward list by list, in order, and drops empty lists but one. The host's own
// bookkeeping: no icon enters or leaves the folder, so the insertion messages are not sent.
void compactManually(SBFolder* folder) {
    auto& lists = folder->m_lists;
    // Each list is filled from the ones after it, nearest first. With nine places per list, counts
    // 7, 4, 2 become 9, 2, 2 and then 9, 4, 0, and the empty list is dropped below.
    for (size_t i = 0; i + 1 < lists.size(); ++i) {
        for (size_t j = i + 1; j < lists.size() && !lists[i]->isFull(); ++j) {
            while (!lists[i]->isFull() && lists[j]->count() > 0) {
                // The local reference keeps the icon alive between its removal from one list and
                // its insertion in the other. Taking from the front and adding at the end
                // preserves the order.
                id icon = lists[j]->icons().front();
                lists[j]->remove(icon.get());
                lists[i]->insert(icon, lists[i]->count());
            }
        }
    }
    // Moving forward left the empty lists at the end.
    while (lists.size() > 1 && lists.back()->count() == 0) lists.pop_back();
}

// The folder's name above its platter, as the open folder shows it.
void addFolderTitle(UIView& platter, const id& folder) {
    constexpr CGFloat kTitleHeight = 40, kTitleGap = 24;
    // The title starts at y = -64, outside the platter's bounds, so it shows only while the
    // platter itself does not clip its subviews.
    auto title = makeView<UILabel>(UILabelClass(),
                                   CGRectMake(0, -kTitleHeight - kTitleGap, platter.bounds().size.width, kTitleHeight));
    objc::send(title, "setText:"_sel, objc::send<id>(folder, "displayName"_sel));
    objc::send(title, "setFont:"_sel, objc::send<id>(UIFontClass(), "boldSystemFontOfSize:"_sel, 32.0));
    title->m_textColor = makeColor(1, 1, 1, 1);
    title->m_textAlignment = 1;  // centred
    platter.addSubview(title);
}

void closeFolder(SBFolderController* receiver, const id& closing) {
    auto controller = objc::cast<SBFolderController>(closing);
    // Without a usable controller in the message, the receiver closes itself.
    if (!controller) controller = receiver->selfAs<SBFolderController>();
    controller->m_open = false;
    if (controller->m_closeHandler) {
        // Works on a copy, so the handler may replace or clear m_closeHandler while it runs. With
        // a handler set, taking the view off the screen is left to it; otherwise the view is
        // removed here.
        auto handler = controller->m_closeHandler;
        handler(controller);
    } else if (controller->m_view) {
        objc::send(controller->m_view, "removeFromSuperview"_sel);
    }
}

}  // namespace

std::vector<id> SBFolderController::folderLists() const {
    auto folder = objc::cast<SBFolder>(m_folder);
    // A folder that is nil or not an SBFolder counts as having no lists, so callers need no check
    // of their own.
    if (!folder) return {};
    return {folder->lists().begin(), folder->lists().end()};
}

bool SBFolderController::listViewsMatchFolder() const {
    std::vector<id> lists = folderLists();
    // Views match when they show the same model objects in the same order; a reordering of the
    // lists counts as a difference too.
    if (lists.size() != m_listViews.size()) return false;
    for (size_t i = 0; i < lists.size(); ++i)
        if (m_listViews[i]->model() != lists[i]) return false;
    return true;
}

const std::vector<std::shared_ptr<SBIconListView>>& SBFolderController::listViews() {
    // Catches lists that were added or dropped without a notification. It does nothing before the
    // view is loaded, and nothing during a layout pass, where rebuilding would change the views
    // under the code that is laying them out.
    if (m_view && !m_inLayout && !listViewsMatchFolder()) listsChanged();
    return m_listViews;
}

// Goes through the runtime, so the first call loads the view and a subclass's loadView is the one
// that runs.
UIViewRef SBFolderController::view() { return objc::cast<UIView>(objc::send<id>(this, "view"_sel)); }

std::shared_ptr<SBIconListView> SBFolderController::currentListView() const {
    if (m_listViews.empty() || !m_scrollView) return nullptr;
    // The page is clamped at both ends: a negative page gives the first list, and page 2 with two
    // lists left gives the last one, index 1.
    size_t page = static_cast<size_t>(std::max<int64_t>(m_scrollView->currentPageIndex(), 0));
    return m_listViews[std::min(page, m_listViews.size() - 1)];
}

// Rebuilds m_listViews in the order of the models, reusing the view that already shows a model, so
// a surviving list keeps its view and moves to its new frame. List i lies at the first frame's x
// plus i times the pitch: with a pitch of 288, the third list starts at 576.
void SBFolderController::placeListViews(const std::vector<id>& lists, Class cls, ListKind kind, CGFloat pitch,
                                        CGRect firstFrame) {
    std::vector<std::shared_ptr<SBIconListView>> old = std::move(m_listViews);
    m_listViews.clear();
    // Dropping the old tokens runs their deleters, which unsubscribe from the models; without
    // this, each rebuild would add one more observer to every surviving list.
    m_listObservations.clear();
    // The models' observers hold the controller weakly, so a subscription neither keeps it alive
    // nor calls it after it is gone.
    std::weak_ptr<objc::Object> weakSelf = self();
    for (size_t i = 0; i < lists.size(); ++i) {
        CGRect frame = firstFrame;
        frame.origin.x += pitch * static_cast<CGFloat>(i);
        auto it = std::find_if(old.begin(), old.end(), [&](const auto& v) { return v && v->model() == lists[i]; });
        std::shared_ptr<SBIconListView> view;
        if (it != old.end()) {
            view = *it;
            // Emptying the slot marks the view as reused, so the loop at the end does not take it
            // off the screen.
            it->reset();
            objc::send(view, "setFrame:"_sel, frame);
        } else {
            view = makeIconListView(cls, kind, frame, lists[i]);
            objc::send(m_scrollView, "addSubview:"_sel, view);
        }
        m_listViews.push_back(view);
        if (auto model = objc::cast<SBIconListModel>(lists[i])) {
            std::weak_ptr<SBIconListModel> weakModel = model;
            auto token = model->observers().add([weakSelf] {
                if (auto me = objc::cast<SBFolderController>(weakSelf.lock())) me->listsChanged();
            });
            // A shared pointer to null still runs its deleter, which makes it a scope guard:
            // destroying the entry removes the observer. The model is held weakly because it may
            // be gone by then.
            m_listObservations.push_back(std::shared_ptr<void>(nullptr, [weakModel, token](void*) {
                if (auto m = weakModel.lock()) m->observers().remove(token);
            }));
        }
    }
    // What is left in old shows models that are no longer in the folder.
    for (const auto& v : old)
        if (v) objc::send(v, "removeFromSuperview"_sel);
}

void SBFolderController::reloadListViews() {
    if (!m_scrollView) return;
    std::vector<id> lists = folderLists();
    CGSize page = folderPageSize();
    placeListViews(lists, SBFolderIconListViewClass(), ListKind::Folder, page.width,
                   CGRectMake(0, 0, page.width, page.height));
    // The content is at least one page wide even without lists; three lists give 864.
    objc::send(m_scrollView, "setContentSize:"_sel,
               CGSizeMake(page.width * static_cast<CGFloat>(std::max<size_t>(lists.size(), 1)), page.height));
}

void SBFolderController::listsChanged() {
    if (!m_view) return;
    // The views are matched before the check for a running pass, so even a change made during
    // layout has its list views ready for the next pass.
    if (!listViewsMatchFolder()) reloadListViews();
    if (m_inLayout) {
        m_layoutAgain = true;  // the pass running now changed the lists: lay out once more after it
        return;
    }
    int passes = 0;
    // A change reported while layOutNow runs comes back into this method, sets m_layoutAgain and
    // returns, so passes follow one another instead of nesting. The flag is cleared before each
    // pass, or one change would keep the loop going. At most eight passes run.
    do {
        m_layoutAgain = false;
        m_inLayout = true;
        layOutNow();
        m_inLayout = false;
        // A list dropped during the pass sends no notification, so the views are compared once
        // more.
        if (!listViewsMatchFolder()) reloadListViews();
    } while (m_layoutAgain && ++passes < kMaxLayoutPasses);
}

void SBFolderController::layOutNow() {
    if (!m_view) return;
    // The view has to be marked first, since layoutIfNeeded does nothing for a view with no layout
    // pending.
    objc::send(m_view, "setNeedsLayout"_sel);
    objc::send(m_view, "layoutIfNeeded"_sel);
}

void SBFolderController::compactFolder() {
    auto folder = objc::cast<SBFolder>(m_folder);
    // The root is left alone because its gaps are deliberate, and a folder without gaps is left
    // alone so that no needless layout is started.
    if (!folder || folder->isRoot() || !hasGap(folder->lists())) return;
    // The folder's own method is preferred when it has one; moving the icons by hand is the
    // fallback.
    if (objc::respondsToSelector(folder, "compactLists"_sel))
        objc::send(folder, "compactLists"_sel);
    else
        compactManually(folder.get());
    listsChanged();  // a dropped list has no observer to say so
}

std::shared_ptr<SBFolderController> makeFolderController(const id& folder) {
    auto controller = objc::cast<SBFolderController>(
        objc::send<id>(objc::alloc(SBFolderControllerClass()), "initWithFolder:"_sel, folder));
    if (!controller) return nullptr;
    // Loading has to come first, because listsChanged returns at once while there is no view.
    controller->view();
    controller->listsChanged();  // the first layout, as the folder opens
    return controller;
}

// ---------------------------------------------------------------------------------------------
// The root folder controller

std::shared_ptr<SBIconListView> SBRootFolderController::dockListView() const {
    // The classic dock is asked first, then the floating one. The result is null until the root
    // view has been loaded, as loadView creates the dock.
    if (m_dockView) return objc::cast<SBIconListView>(objc::send<id>(m_dockView, "dockListView"_sel));
    if (m_floatingDock && m_floatingDock->dockView())
        return objc::cast<SBIconListView>(m_floatingDock->dockView()->m_dockListView);
    return nullptr;
}

void SBRootFolderController::reloadListViews() {
    if (!m_scrollView) return;
    std::vector<id> lists = folderLists();
    CGFloat pageWidth = m_scrollView->bounds().size.width;
    // The pitch is the scroll view's width, so each page starts on a paging stop. The lists begin
    // 20 points down, below the status bar.
    placeListViews(lists, SBRootIconListViewClass(), ListKind::Page, pageWidth,
                   CGRectMake(0, kPageListFrame.origin.y, kPageListFrame.size.width, kPageListFrame.size.height));
    size_t pages = std::max<size_t>(lists.size(), 1);
    objc::send(m_scrollView, "setContentSize:"_sel,
               CGSizeMake(pageWidth * static_cast<CGFloat>(pages), m_scrollView->bounds().size.height));
    // A page that went away: show the last one left.
    if (m_scrollView->contentOffset().x > pageWidth * static_cast<CGFloat>(pages - 1))
        objc::send(m_scrollView, "setContentOffset:"_sel, CGPointMake(pageWidth * static_cast<CGFloat>(pages - 1), 0));
}

std::shared_ptr<SBRootFolderController> makeRootFolderController(const id& rootFolder, bool floatingDock) {
    auto controller = objc::cast<SBRootFolderController>(objc::alloc(SBRootFolderControllerClass()));
    if (!controller) return nullptr;
    // The dock style is known before the view loads (from initWithFolder: or later).
    controller->m_floatingDockStyle = floatingDock && SBFloatingDockViewControllerClass();
    // An initializer may return a different object or nil, so the pointer is taken again and
    // checked.
    controller = objc::cast<SBRootFolderController>(objc::send<id>(controller, "initWithFolder:"_sel, rootFolder));
    if (!controller) return nullptr;
    controller->view();
    controller->listsChanged();
    return controller;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Called for its side effect: listViews rebuilds the views when they no longer match the folder.
void syncLists(SBFolderController* self) { self->listViews(); }

id listViewsArray(SBFolderController* self) {
    syncLists(self);
    std::vector<id> views(self->m_listViews.begin(), self->m_listViews.end());
    // The dock's list comes after the pages, so a page has the same index here as in
    // iconListViewAtIndex:, which covers the pages alone.
    if (auto root = dynamic_cast<SBRootFolderController*>(self)) {
        if (auto dock = root->dockListView()) views.push_back(dock);  // the dock's icons are the folder's too
    }
    return ns::array(std::move(views));
}

}  // namespace

Class SBFolderControllerClass() {
    static Class c = [] {
        Class c = objc::objc_defineClass<SBFolderController>("SBFolderController", UIViewControllerClass());
        objc::class_defineMethod(c, "initWithFolder:"_sel,
                                 objc::imp([](SBFolderController* self, SEL, id folder) -> id {
                                     // Sends plain init to the superclass and then stores the
                                     // folder, which loadView needs for the title and the lists.
                                     id r = objc::sendSuper<id>(self, SBFolderControllerClass(), "init"_sel);
                                     if (auto me = objc::cast<SBFolderController>(r)) me->m_folder = folder;
                                     return r;
                                 }));
        objc::class_defineMethod(c, "folder"_sel,
                                 objc::imp([](SBFolderController* self, SEL) -> id { return self->m_folder; }));
        objc::class_defineMethod(c, "loadView"_sel, objc::imp([](SBFolderController* self, SEL) {
                                     CGSize page = folderPageSize();
                                     // Centres the platter on the screen: (375 - 288) / 2 = 43.5
                                     // from the left and (667 - 281) / 2 = 193 from the top.
                                     CGRect frame =
                                         CGRectMake((kScreenWidth - page.width) / 2, (kScreenHeight - page.height) / 2,
                                                    page.width, page.height);
                                     auto view = makeView<UIView>(UIViewClass(), frame);
                                     // The platter: nearly opaque, so the pages' labels never show
                                     // through under the folder's own.
                                     view->setBackgroundColor(makeColor(0.32, 0.34, 0.4, 0.96));
                                     view->layer()->m_cornerRadius = 38;
                                     addFolderTitle(*view, self->m_folder);
                                     self->m_scrollView = makeView<SBIconScrollView>(
                                         SBIconScrollViewClass(), CGRectMake(0, 0, page.width, page.height));
                                     // Only the page shown: the others lie beside it.
                                     objc::send(self->m_scrollView, "setClipsToBounds:"_sel, true);
                                     objc::send(self->m_scrollView, "setPagingEnabled:"_sel, true);
                                     objc::send(view, "addSubview:"_sel, self->m_scrollView);
                                     self->m_view = view;
                                     view->setViewDelegate(self->self());
                                     // Comes after the scroll view is set, because reloadListViews
                                     // does nothing without one.
                                     self->reloadListViews();
                                 }));
        objc::class_defineMethod(c, "iconListViews"_sel,
                                 objc::imp([](SBFolderController* self, SEL) -> id { return listViewsArray(self); }));
        objc::class_defineMethod(c, "currentIconListView"_sel, objc::imp([](SBFolderController* self, SEL) -> id {
                                     syncLists(self);
                                     return self->currentListView();
                                 }));
        objc::class_defineMethod(c, "iconListViewAtIndex:"_sel,
                                 objc::imp([](SBFolderController* self, SEL, uint64_t i) -> id {
                                     syncLists(self);
                                     // An index past the last list gives nil instead of reading
                                     // beyond the vector.
                                     return i < self->m_listViews.size() ? id(self->m_listViews[i]) : id();
                                 }));
        objc::class_defineMethod(c, "scrollView"_sel,
                                 objc::imp([](SBFolderController* self, SEL) -> id { return self->m_scrollView; }));
        objc::class_defineMethod(c, "_compactFolder"_sel,
                                 objc::imp([](SBFolderController* self, SEL) { self->compactFolder(); }));
        objc::class_defineMethod(c, "viewDidLayoutSubviews"_sel, objc::imp([](SBFolderController* self, SEL cmd) {
                                     objc::sendSuper(self, SBFolderControllerClass(), cmd);
                                     // Counts finished layouts, after the superclass has had its
                                     // turn.
                                     self->m_layoutPasses++;
                                 }));
        objc::class_defineMethod(
            c, "folderControllerWillClose:"_sel,
            objc::imp([](SBFolderController* self, SEL, id closing) { closeFolder(self, closing); }));
        objc::class_defineMethod(c, "isOpen"_sel,
                                 objc::imp([](SBFolderController* self, SEL) -> bool { return self->m_open; }));
        return c;
    }();
    return c;
}

Class SBRootFolderControllerClass() {
    static Class c = [] {
        Class c = objc::objc_defineClass<SBRootFolderController>("SBRootFolderController", SBFolderControllerClass());
        objc::class_defineMethod(c, "loadView"_sel, objc::imp([](SBRootFolderController* self, SEL) {
                                     auto view =
                                         makeView<UIView>(UIViewClass(), CGRectMake(0, 0, kScreenWidth, kScreenHeight));
                                     // The pages end at y = 571, where the dock begins.
                                     self->m_scrollView = makeView<SBIconScrollView>(
                                         SBIconScrollViewClass(), CGRectMake(0, 0, kScreenWidth, kDockFrame.origin.y));
                                     // Sub-icons of a stack on the last row reach below the pages.
                                     objc::send(self->m_scrollView, "setClipsToBounds:"_sel, false);
                                     objc::send(self->m_scrollView, "setPagingEnabled:"_sel, true);
                                     objc::send(view, "addSubview:"_sel, self->m_scrollView);
                                     self->m_view = view;
                                     view->setViewDelegate(self->self());
                                     self->reloadListViews();
                                     auto root = objc::cast<SBRootFolder>(self->m_folder);
                                     id dockModel = root ? id(root->dock()) : id();
                                     // A folder that is not an SBRootFolder, or has no dock there,
                                     // may still offer one through the runtime, so it is asked
                                     // before the dock is built with a nil model.
                                     if (!dockModel && objc::respondsToSelector(self->m_folder, "dock"_sel))
                                         dockModel = objc::send<id>(self->m_folder, "dock"_sel);
                                     if (self->m_floatingDockStyle) {
                                         self->m_floatingDock = makeFloatingDock(dockModel);
                                         // If the floating dock could not be made, the field stays
                                         // null and the classic dock is built below, so the two
                                         // are never both present.
                                         if (self->m_floatingDock) {
                                             self->m_floatingDock->m_parent = self->self();
                                             objc::send(view, "addSubview:"_sel, self->m_floatingDock->dockView());
                                         }
                                     }
                                     if (!self->m_floatingDock) {
                                         self->m_dockView = makeDockView(dockModel);
                                         objc::send(view, "addSubview:"_sel, self->m_dockView);
                                     }
                                 }));
        // Overrides the inherited message with an empty body, so sending it to the root does not
        // even reach compactFolder.
        objc::class_defineMethod(c, "_compactFolder"_sel, objc::imp([](SBRootFolderController*, SEL) {
                                     // The pages keep their gaps: the user placed those icons.
                                 }));
        objc::class_defineMethod(c, "dockView"_sel, objc::imp([](SBRootFolderController* self, SEL) -> id {
                                     // Returns whichever dock was built, or nil before the view is
                                     // loaded.
                                     if (self->m_dockView) return self->m_dockView;
                                     return self->m_floatingDock ? id(self->m_floatingDock->dockView()) : id();
                                 }));
        objc::class_defineMethod(c, "dockListView"_sel, objc::imp([](SBRootFolderController* self, SEL) -> id {
                                     return self->dockListView();
                                 }));
        objc::class_defineMethod(
            c, "floatingDockViewController"_sel,
            objc::imp([](SBRootFolderController* self, SEL) -> id { return self->m_floatingDock; }));
        return c;
    }();
    return c;
}

Class SBStarkFolderControllerClass() {
    // Adds no methods here, so its instances behave as the plain folder controller does under a
    // class name of their own.
    static Class c =
        objc::objc_defineClass<SBStarkFolderController>("SBStarkFolderController", SBFolderControllerClass());
    return c;
}
