/*
 * Implements view controllers, the navigation stack with its bar and items, and search bars, and
 * registers the methods through which they are messaged. A controller makes its view on first
 * request. A navigation controller keeps its controllers in step with the bar's items, so push and
 * pop have to change both. A changed item makes the bar refresh itself and then has
 * layoutContainer() place the bar, the search bar and the content again. Links back up, from item
 * to bar or from child to parent, are weak and have to be locked before use. Each class function
 * builds its class once, on its first call.
 */
#include "platform/uikit/UIViewController.h"

#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImpactFeedbackGenerator.h"

using namespace objc;

namespace {

// Initialises by message, so a class with its own initWithFrame: gets to run it.
UIViewRef makeView(Class c, CGRect frame) { return cast<UIView>(send<id>(alloc(c), "initWithFrame:"_sel, frame)); }

// The label starts with an empty frame; whoever asks for it has to place it.
std::shared_ptr<UILabel> makeLabel(const std::string& text, CGFloat size, bool bold) {
    auto label = cast<UILabel>(makeView(UILabelClass(), CGRectZero));
    send(label, "setText:"_sel, ns::str(text));
    send(label, "setFont:"_sel,
         send<id>(UIFontClass(), bold ? "boldSystemFontOfSize:"_sel : "systemFontOfSize:"_sel, size));
    return label;
}

// A null view is accepted. An unchanged frame sends nothing, so layout passes can call this
// repeatedly without setting off setFrame: each time.
void placeView(const UIViewRef& v, CGRect f) {
    if (v && v->frame() != f) send(v, "setFrame:"_sel, f);
}

// A rough width of a title in the system font, for placing bar buttons.
CGFloat titleWidth(const std::string& text, CGFloat size) { return static_cast<CGFloat>(text.size()) * size * 0.5; }

Class layoutContainerViewClass();

}  // namespace

// ---------------------------------------------------------------------------------------------

UIViewRef UIViewController::view() {
    // The flag stops endless recursion: a loadView that asks for the view before setting one gets
    // null instead of starting another load.
    if (!m_view && !m_loadingView) {
        m_loadingView = true;
        send(this, "loadView"_sel);
        m_loadingView = false;
        if (!m_view) setView(makeView(UIViewClass(), mainScreen()->m_bounds));  // a loadView that made none
        // Sent once the view is in place, so viewDidLoad can use view() freely. If the view is
        // later set to null, the next request loads again and sends this again.
        send(this, "viewDidLoad"_sel);
    }
    return m_view;
}

void UIViewController::setView(UIViewRef v) {
    // The old view must stop reporting to this controller before it is let go. Setting the same
    // view again skips this step.
    if (m_view && m_view != v) m_view->setViewDelegate(id());
    m_view = std::move(v);
    if (m_view) m_view->setViewDelegate(self());
}

// Made on first use. The item's link back to the controller is weak, so the two do not keep each
// other alive; the bar follows it when the item has no title of its own.
id UIViewController::navigationItem() {
    if (!m_navigationItem) {
        auto item = cast<UINavigationItem>(make(UINavigationItemClass()));
        item->m_controller = self();
        m_navigationItem = item;
    }
    return m_navigationItem;
}

// The controller's own link wins; otherwise the search climbs through the parents. A controller
// nested inside a pushed one thus finds the same navigation controller, and one with no such
// ancestor gets null.
id UIViewController::navigationController() const {
    if (id nav = m_navigationController.lock()) return nav;
    auto parent = cast<UIViewController>(m_parent.lock());
    return parent ? parent->navigationController() : id();
}

Class UIViewControllerClass() {
    // The static initialiser runs once, so later calls return the same Class without defining its
    // methods again. The other class functions here work the same way.
    static Class c = [] {
        Class k = objc_defineClass<UIViewController>("UIViewController", UIResponderClass());
        // Both arguments are ignored. init is sent as a message so that a subclass's own init
        // still runs.
        class_defineMethod(
            k, "initWithNibName:bundle:"_sel,
            imp([](UIViewController* self, SEL, Object*, Object*) -> id { return send<id>(self, "init"_sel); }));
        class_defineMethod(k, "view"_sel, imp([](UIViewController* self, SEL) -> id { return self->view(); }));
        // The raw pointer from the message is turned into a shared one, so the controller shares
        // ownership of the view. Nil clears it.
        class_defineMethod(k, "setView:"_sel, imp([](UIViewController* self, SEL, UIView* v) {
                               self->setView(v ? v->selfAs<UIView>() : nullptr);
                           }));
        class_defineMethod(k, "isViewLoaded"_sel,
                           imp([](UIViewController* self, SEL) { return self->isViewLoaded(); }));
        class_defineMethod(k, "loadView"_sel, imp([](UIViewController* self, SEL) {
                               self->setView(makeView(UIViewClass(), mainScreen()->m_bounds));
                           }));
        // Empty bodies give view() something to send to, and give subclasses that override these a
        // super method to call.
        for (SEL s : {"viewDidLoad"_sel, "viewWillLayoutSubviews"_sel, "viewDidLayoutSubviews"_sel})
            class_defineMethod(k, s, imp([](UIViewController*, SEL) {}));
        for (SEL s : {"viewWillAppear:"_sel, "viewDidAppear:"_sel, "viewWillDisappear:"_sel, "viewDidDisappear:"_sel})
            class_defineMethod(k, s, imp([](UIViewController*, SEL, bool) {}));
        // An empty title reads back as nil, so a title set to "" looks the same as one never set.
        class_defineMethod(k, "title"_sel, imp([](UIViewController* self, SEL) -> id {
                               return self->m_title.empty() ? id() : ns::str(self->m_title);
                           }));
        class_defineMethod(k, "setTitle:"_sel, imp([](UIViewController* self, SEL, Object* t) {
                               self->m_title = ns::text(t);
                               // Creates the item if there is none yet. The item's own setter then
                               // redraws the bar, provided the item is already on one.
                               send(self->navigationItem(), "setTitle:"_sel, t);
                           }));
        class_defineMethod(k, "navigationItem"_sel,
                           imp([](UIViewController* self, SEL) -> id { return self->navigationItem(); }));
        class_defineMethod(k, "navigationController"_sel,
                           imp([](UIViewController* self, SEL) -> id { return self->navigationController(); }));
        class_defineMethod(k, "parentViewController"_sel,
                           imp([](UIViewController* self, SEL) -> id { return self->m_parent.lock(); }));
        class_defineMethod(k, "preferredStatusBarStyle"_sel, imp([](UIViewController*, SEL) { return int64_t{0}; }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------

void UIBarButtonItem::sendAction() {
    // The target is held weakly, so a tap after it has gone does nothing. A missing action or a
    // target without that method is ignored too.
    id target = m_target.lock();
    if (!target || !m_action || !respondsToSelector(target, m_action)) return;
    // A colon in the selector name means the method takes an argument. An action "save" is sent
    // alone, while "save:" gets this item as its sender.
    if (std::string_view(sel_getName(m_action)).find(':') == std::string_view::npos)
        send(target, m_action);
    else
        send(target, m_action, self());
}

Class UIBarButtonItemClass() {
    static Class c = [] {
        Class k = objc_defineClass<UIBarButtonItem>("UIBarButtonItem", NSObjectClass());
        class_defineMethod(
            k, "initWithTitle:style:target:action:"_sel,
            imp([](UIBarButtonItem* self, SEL, Object* title, int64_t style, Object* target, SEL action) -> id {
                self->m_title = ns::text(title);
                self->m_style = style;
                // Stored without keeping the target alive, since the target is often the
                // controller that owns this item.
                self->m_target = target ? target->self() : id();
                self->m_action = action;
                return self->self();
            }));
        class_defineMethod(k, "title"_sel,
                           imp([](UIBarButtonItem* self, SEL) -> id { return ns::str(self->m_title); }));
        class_defineMethod(k, "style"_sel, imp([](UIBarButtonItem* self, SEL) { return self->m_style; }));
        class_defineMethod(k, "target"_sel,
                           imp([](UIBarButtonItem* self, SEL) -> id { return self->m_target.lock(); }));
        class_defineMethod(k, "action"_sel, imp([](UIBarButtonItem* self, SEL) { return self->m_action; }));
        // What the bar's button sends on touch-up-inside.
        class_defineMethod(k, "_sendAction"_sel, imp([](UIBarButtonItem* self, SEL) { self->sendAction(); }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------

void UINavigationItem::changed() {
    // The link is set when the item is pushed. Until then there is nothing to redraw, and the push
    // itself shows whatever the item holds by that time.
    auto bar = cast<UINavigationBar>(m_bar.lock());
    if (!bar) return;
    bar->refresh();
    // The search bar belongs to the controller's layout.
    if (UIView* container = bar->superview())
        if (auto nav = cast<UINavigationController>(container->viewDelegate())) nav->layoutContainer();
}

Class UINavigationItemClass() {
    static Class c = [] {
        Class k = objc_defineClass<UINavigationItem>("UINavigationItem", NSObjectClass());
        // Sets the field directly without calling changed(), since a new item is on no bar yet.
        class_defineMethod(k, "initWithTitle:"_sel, imp([](UINavigationItem* self, SEL, Object* t) -> id {
                               self->m_title = ns::text(t);
                               return self->self();
                           }));
        class_defineMethod(k, "title"_sel, imp([](UINavigationItem* self, SEL) -> id {
                               return self->m_title.empty() ? id() : ns::str(self->m_title);
                           }));
        class_defineMethod(k, "setTitle:"_sel, imp([](UINavigationItem* self, SEL, Object* t) {
                               self->m_title = ns::text(t);
                               self->changed();
                           }));
        class_defineMethod(k, "rightBarButtonItem"_sel,
                           imp([](UINavigationItem* self, SEL) -> id { return self->m_rightBarButtonItem; }));
        class_defineMethod(k, "setRightBarButtonItem:"_sel, imp([](UINavigationItem* self, SEL, Object* item) {
                               self->m_rightBarButtonItem = item ? item->self() : id();
                               self->changed();
                           }));
        // The animated flag is ignored. Going through the plain setter by message lets an override
        // of that one see both forms.
        class_defineMethod(k, "setRightBarButtonItem:animated:"_sel,
                           imp([](UINavigationItem* self, SEL, Object* item, bool) {
                               send(self, "setRightBarButtonItem:"_sel, item);
                           }));
        class_defineMethod(k, "searchController"_sel,
                           imp([](UINavigationItem* self, SEL) -> id { return self->m_searchController; }));
        class_defineMethod(k, "setSearchController:"_sel, imp([](UINavigationItem* self, SEL, Object* sc) {
                               self->m_searchController = sc ? sc->self() : id();
                               // The layout that follows takes the former search bar out of the
                               // container and puts the new one in.
                               self->changed();
                           }));
        class_defineMethod(k, "hidesSearchBarWhenScrolling"_sel,
                           imp([](UINavigationItem* self, SEL) { return self->m_hidesSearchBarWhenScrolling; }));
        class_defineMethod(k, "setHidesSearchBarWhenScrolling:"_sel,
                           imp([](UINavigationItem* self, SEL, bool h) { self->m_hidesSearchBarWhenScrolling = h; }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------

void UINavigationBar::pushItem(const id& item) {
    auto navItem = cast<UINavigationItem>(item);
    if (!navItem) return;
    // Linked before the refresh, so that later changes to the item find their way to this bar.
    navItem->m_bar = self();
    m_items.push_back(item);
    refresh();
}

// Rebuilds what the bar shows from its top item, and can be called at any time. With no items,
// both the title and the button disappear.
void UINavigationBar::refresh() {
    auto item = cast<UINavigationItem>(topItem());
    std::string title = item ? item->m_title : "";
    // An item without a title borrows the one stored in its controller. If that is empty as well,
    // the label is removed.
    if (item && title.empty())
        if (auto owner = cast<UIViewController>(item->m_controller.lock())) title = owner->m_title;

    // The title label is updated in place.
    if (title.empty()) {
        // The label has to leave its superview first; dropping the pointer alone would leave it on
        // the bar.
        if (m_titleLabel) m_titleLabel->removeFromSuperview();
        m_titleLabel.reset();
    } else {
        if (!m_titleLabel) m_titleLabel = makeLabel("", 17, true);
        send(m_titleLabel, "setText:"_sel, ns::str(title));
        // Font, colour and alignment are set at every refresh, not just on creation, because the
        // bar's style and large-title setting can change while the label is kept.
        send(m_titleLabel, "setFont:"_sel,
             send<id>(UIFontClass(), "boldSystemFontOfSize:"_sel, m_prefersLargeTitles ? 34.0 : 17.0));
        send(m_titleLabel, "setTextColor:"_sel, m_barStyle == 1 ? makeColor(1, 1, 1, 1) : makeColor(0, 0, 0, 1));
        send(m_titleLabel, "setTextAlignment:"_sel, int64_t{m_prefersLargeTitles ? 0 : 1});
        if (m_titleLabel->superview() != this) addSubview(m_titleLabel);
    }

    // The button is kept while it stands for the same item, so a touch on it survives a redraw.
    id barItem = item && cast<UIBarButtonItem>(item->m_rightBarButtonItem) ? item->m_rightBarButtonItem : id();
    // Compared by identity, not by title. A different item gets a new button; the same item keeps
    // its button and only has its title updated further down.
    if (barItem != m_rightButtonItem) {
        if (m_rightButton) m_rightButton->removeFromSuperview();
        m_rightButton.reset();
        m_rightButtonItem = barItem;
        if (auto b = cast<UIBarButtonItem>(barItem)) {
            m_rightButton = cast<UIButton>(send<id>(UIButtonClass(), "buttonWithType:"_sel, int64_t{1}));
            if (m_rightButton) {
                // The button reports to the bar item, not to the final target. sendAction() then
                // looks up target and action at the moment of the tap.
                send(m_rightButton, "addTarget:action:forControlEvents:"_sel, b, "_sendAction"_sel,
                     UIControlEventTouchUpInside);
                addSubview(m_rightButton);
            }
        }
    }
    if (auto b = cast<UIBarButtonItem>(m_rightButtonItem); b && m_rightButton)
        send(m_rightButton, "setTitle:forState:"_sel, ns::str(b->m_title), uint64_t{0});
    // The button's width depends on its title, so places are worked out after the texts are set.
    placeItems();
}

void UINavigationBar::placeItems() {
    // Before its first layout the bar has no width, and the screen's width stands in for it.
    CGFloat width = m_bounds.size.width > 0 ? m_bounds.size.width : mainScreen()->m_bounds.size.width;
    if (m_titleLabel) {
        // A large title gets its own row below the ordinary bar height, with margins of 16. A
        // normal one gets the middle half of the bar: at width 400 it runs from 100 to 300.
        placeView(m_titleLabel, m_prefersLargeTitles
                                    ? CGRectMake(16, UINavigationBarHeight, width - 32,
                                                 UINavigationBarLargeTitleHeight - UINavigationBarHeight)
                                    : CGRectMake(width / 4, 0, width / 2, UINavigationBarHeight));
    }
    if (auto b = cast<UIBarButtonItem>(m_rightButtonItem); b && m_rightButton) {
        // "Done" at size 17 is estimated as 4 × 17 × 0.5 = 34, plus 16 of padding, so the button
        // is 50 wide; in a bar of width 400 its left edge is at 342. The estimate counts bytes, so
        // accented letters count more than once.
        CGFloat w = titleWidth(b->m_title, 17) + 16;
        placeView(m_rightButton, CGRectMake(width - 8 - w, 0, w, UINavigationBarHeight));
    }
}

Class UINavigationBarClass() {
    static Class c = [] {
        Class k = objc_defineClass<UINavigationBar>("UINavigationBar", UIViewClass());
        class_defineMethod(k, "isTranslucent"_sel, imp([](UINavigationBar* self, SEL) { return self->m_translucent; }));
        class_defineMethod(k, "setTranslucent:"_sel,
                           imp([](UINavigationBar* self, SEL, bool t) { self->m_translucent = t; }));
        class_defineMethod(k, "barStyle"_sel, imp([](UINavigationBar* self, SEL) { return self->m_barStyle; }));
        class_defineMethod(k, "setBarStyle:"_sel, imp([](UINavigationBar* self, SEL, int64_t s) {
                               self->m_barStyle = s;
                               // The title's colour depends on the style, so the label has to be
                               // updated at once.
                               self->refresh();
                           }));
        class_defineMethod(k, "prefersLargeTitles"_sel,
                           imp([](UINavigationBar* self, SEL) { return self->m_prefersLargeTitles; }));
        class_defineMethod(k, "setPrefersLargeTitles:"_sel, imp([](UINavigationBar* self, SEL, bool p) {
                               self->m_prefersLargeTitles = p;
                               // The refresh changes the title's font and place. The container is
                               // then laid out too, so that what lies under the bar is placed by
                               // the bar's current height.
                               self->refresh();
                               if (UIView* container = self->superview())
                                   if (auto nav = cast<UINavigationController>(container->viewDelegate()))
                                       nav->layoutContainer();
                           }));
        class_defineMethod(k, "items"_sel,
                           imp([](UINavigationBar* self, SEL) -> id { return ns::array(self->m_items); }));
        class_defineMethod(k, "topItem"_sel, imp([](UINavigationBar* self, SEL) -> id { return self->topItem(); }));
        class_defineMethod(k, "layoutSubviews"_sel, imp([](UINavigationBar* self, SEL cmd) {
                               // The class is named explicitly. Using self's own class would lead
                               // an instance of a subclass straight back to this method.
                               sendSuper(self, UINavigationBarClass(), cmd);
                               // A new size moves the parts but does not change what they show, so
                               // a full refresh is not needed.
                               self->placeItems();
                           }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The navigation controller's view: lays out bar and content whenever it lays out.
class UILayoutContainerView : public UIView {};

Class layoutContainerViewClass() {
    static Class c = [] {
        Class k = objc_defineClass<UILayoutContainerView>("UILayoutContainerView", UIViewClass());
        // The view's delegate is the navigation controller that installed it through setView().
        // Once that controller has let the view go, the cast gives null and only the inherited
        // layout runs.
        class_defineMethod(k, "layoutSubviews"_sel, imp([](UILayoutContainerView* self, SEL cmd) {
                               sendSuper(self, layoutContainerViewClass(), cmd);
                               if (auto nav = cast<UINavigationController>(self->viewDelegate()))
                                   nav->layoutContainer();
                           }));
        return k;
    }();
    return c;
}

// The bar may be needed before the view exists: the root controller's item is pushed onto it
// during initialisation.
std::shared_ptr<UINavigationBar> navigationBarOf(UINavigationController* nav) {
    if (!nav->m_navigationBar) {
        nav->m_navigationBar = cast<UINavigationBar>(makeView(UINavigationBarClass(), CGRectZero));
    }
    return nav->m_navigationBar;
}

// The stack owns the controller, while the controller's links back to the navigation controller
// are weak. Anything that is not a view controller is ignored.
void adopt(UINavigationController* nav, const id& controller) {
    auto vc = cast<UIViewController>(controller);
    if (!vc) return;
    vc->m_navigationController = nav->self();
    vc->m_parent = nav->self();
    nav->m_viewControllers.push_back(controller);
    // Adds one item for each controller added. popViewControllerAnimated: counts on this when it
    // removes the last entry of both lists.
    navigationBarOf(nav)->pushItem(vc->navigationItem());
}

void tellDelegate(UINavigationController* nav, SEL sel, const id& shown) {
    id delegate = nav->m_delegate.lock();
    // The delegate's methods are optional, so each is checked first. The final false is the
    // animated argument.
    if (delegate && respondsToSelector(delegate, sel)) send(delegate, sel, nav->self(), shown, false);
}

// Needs the navigation controller's view to exist, and a controller on the stack; the view is used
// here without a null test.
void showTop(UINavigationController* nav) {
    id top = nav->topViewController();
    tellDelegate(nav, "navigationController:willShowViewController:animated:"_sel, top);
    // Asking by message may load the view and run viewDidLoad, so both happen after the delegate's
    // willShow call.
    auto topView = send<std::shared_ptr<UIView>>(top, "view"_sel);
    if (topView && topView->superview() != nav->m_view.get()) nav->m_view->addSubview(topView);
    // Done before the didShow call, so the delegate finds the new view already at its final frame.
    nav->layoutContainer();
    tellDelegate(nav, "navigationController:didShowViewController:animated:"_sel, top);
}

}  // namespace

void UINavigationController::layoutContainer() {
    // Without a view there is nothing to place. Settings such as a hidden bar are kept in their
    // fields and take effect when loadView gets here.
    if (!m_view) return;
    auto bar = navigationBarOf(this);
    CGSize size = m_view->bounds().size;
    // y is the top edge of the space still free, and each visible part moves it down. With the bar
    // hidden it stays 0, so the content also covers the status bar's area.
    CGFloat y = 0;
    if (bar->superview() != m_view.get()) m_view->addSubview(bar);
    if (bar->isHidden() != m_navigationBarHidden) send(bar, "setHidden:"_sel, m_navigationBarHidden);
    if (!m_navigationBarHidden) {
        placeView(bar, CGRectMake(0, UIStatusBarHeight, size.width, bar->barHeight()));
        // Called directly because placeView() does nothing when the bar's frame is unchanged,
        // while its title or button may still need placing.
        bar->placeItems();
        y = UIStatusBarHeight + bar->barHeight();
    }

    // The top item's search bar stays shown under the bar.
    UIViewRef searchBar;
    // Reads the item's field instead of calling navigationItem(), so a layout does not create an
    // item just to find that it has no search controller. Hiding the bar hides the search bar with
    // it.
    if (auto top = cast<UIViewController>(topViewController()); top && !m_navigationBarHidden)
        if (auto item = cast<UINavigationItem>(top->m_navigationItem))
            if (auto sc = cast<UISearchController>(item->m_searchController))
                searchBar = send<std::shared_ptr<UIView>>(sc, "searchBar"_sel);
    // The search bar shown last time is remembered because the top controller may have changed
    // since. Without this step, the previous controller's search bar would stay on screen.
    if (m_shownSearchBar && m_shownSearchBar != searchBar) m_shownSearchBar->removeFromSuperview();
    m_shownSearchBar = searchBar;
    if (searchBar) {
        if (searchBar->superview() != m_view.get()) m_view->addSubview(searchBar);
        placeView(searchBar, CGRectMake(0, y, size.width, UISearchBarHeight));
        y += UISearchBarHeight;
    }

    // Looks at the field, not at view(), so laying out does not load a view. showTop() is what
    // loads it.
    if (auto top = cast<UIViewController>(topViewController()); top && top->m_view) {
        const UIViewRef& content = top->m_view;
        // The height stops at 0 when the container is shorter than the bars above the content.
        placeView(content, CGRectMake(0, y, size.width, std::max<CGFloat>(0, size.height - y)));
        // Constraints and pending layout come after the content has its new frame, so that both
        // work from the final size.
        layoutConstrainedSubviews(content.get());
        send(content, "layoutIfNeeded"_sel);
    }
}

Class UINavigationControllerClass() {
    static Class c = [] {
        Class k = objc_defineClass<UINavigationController>("UINavigationController", UIViewControllerClass());
        class_defineMethod(k, "initWithRootViewController:"_sel,
                           imp([](UINavigationController* self, SEL, Object* root) -> id {
                               id me = send<id>(self, "init"_sel);
                               // Only the stack and the bar's items are filled in here; the root's
                               // view is not loaded until the navigation controller's own view is.
                               // A nil root leaves the stack empty.
                               if (root) adopt(self, root->self());
                               return me;
                           }));
        class_defineMethod(k, "loadView"_sel, imp([](UINavigationController* self, SEL) {
                               // The view has to be set first, because the lines below and the
                               // functions they call add subviews to it.
                               self->setView(makeView(layoutContainerViewClass(), mainScreen()->m_bounds));
                               self->m_view->addSubview(navigationBarOf(self));
                               // With an empty stack the bar is still laid out, but the delegate
                               // is not told of any controller.
                               if (self->topViewController())
                                   showTop(self);
                               else
                                   self->layoutContainer();
                           }));
        class_defineMethod(k, "viewControllers"_sel, imp([](UINavigationController* self, SEL) -> id {
                               return ns::array(self->m_viewControllers);
                           }));
        class_defineMethod(k, "topViewController"_sel,
                           imp([](UINavigationController* self, SEL) -> id { return self->topViewController(); }));
        class_defineMethod(k, "pushViewController:animated:"_sel,
                           imp([](UINavigationController* self, SEL, Object* vc, bool) {
                               if (!vc) return;
                               // Fetched before adopt() changes which controller is on top.
                               auto old = cast<UIViewController>(self->topViewController());
                               adopt(self, vc->self());
                               // Before the view is loaded a push only extends the stack; loadView
                               // later shows whichever controller is then on top.
                               if (!self->m_view) return;
                               // The covered view leaves the container, but its controller keeps
                               // it, so a later pop shows it again without another load.
                               if (old && old->m_view) old->m_view->removeFromSuperview();
                               showTop(self);
                           }));
        class_defineMethod(k, "popViewControllerAnimated:"_sel, imp([](UINavigationController* self, SEL, bool) -> id {
                               // The root stays: popping from a stack of A and B returns B, and a
                               // second pop returns nil and changes nothing.
                               if (self->m_viewControllers.size() < 2) return id();
                               // This reference keeps the controller alive once the stack has
                               // dropped it, so that it can be returned to the caller.
                               id popped = self->m_viewControllers.back();
                               self->m_viewControllers.pop_back();
                               auto bar = navigationBarOf(self);
                               if (!bar->m_items.empty()) bar->m_items.pop_back();
                               if (auto vc = cast<UIViewController>(popped)) {
                                   // With these links cleared, the popped controller no longer
                                   // reports this one as its navigation controller or parent.
                                   vc->m_navigationController.reset();
                                   vc->m_parent.reset();
                                   if (vc->m_view) vc->m_view->removeFromSuperview();
                               }
                               if (self->m_view) showTop(self);
                               // The item was taken off the bar's list directly, which redraws
                               // nothing, so the title and button of the controller below are
                               // brought up here.
                               bar->refresh();
                               return popped;
                           }));
        class_defineMethod(k, "delegate"_sel,
                           imp([](UINavigationController* self, SEL) -> id { return self->m_delegate.lock(); }));
        class_defineMethod(k, "setDelegate:"_sel, imp([](UINavigationController* self, SEL, Object* d) {
                               // Held weakly, so the delegate may go away without clearing this
                               // first.
                               self->m_delegate = d ? d->self() : id();
                           }));
        class_defineMethod(k, "navigationBar"_sel,
                           imp([](UINavigationController* self, SEL) -> id { return navigationBarOf(self); }));
        class_defineMethod(k, "isNavigationBarHidden"_sel,
                           imp([](UINavigationController* self, SEL) { return self->m_navigationBarHidden; }));
        class_defineMethod(k, "setNavigationBarHidden:"_sel, imp([](UINavigationController* self, SEL, bool h) {
                               // Forwards by message to the longer form, so a subclass has to
                               // override only that one.
                               send(self, "setNavigationBarHidden:animated:"_sel, h, false);
                           }));
        class_defineMethod(k, "setNavigationBarHidden:animated:"_sel,
                           imp([](UINavigationController* self, SEL, bool hidden, bool) {
                               self->m_navigationBarHidden = hidden;
                               // Hiding or showing the bar moves the content, so everything is
                               // placed again at once.
                               self->layoutContainer();
                           }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------

void UISearchBar::setText(const std::string& text) {
    // Compared before the text is stored. Calls that pass the current text again only redraw the
    // label, and the search results are not updated.
    bool changed = text != m_text;
    m_text = text;
    if (!m_textLabel) {
        m_textLabel = makeLabel("", 17, false);
        addSubview(m_textLabel);
    }
    // The width allows 16 on each side, so a bar of 320 gives a label of 288. A bar narrower than
    // 32 gives 0, not a negative width.
    placeView(m_textLabel, CGRectMake(16, 8, std::max<CGFloat>(0, m_bounds.size.width - 32), 36));
    // The one label serves for both texts: with no text it shows the placeholder in grey,
    // otherwise the text in white.
    send(m_textLabel, "setText:"_sel, ns::str(m_text.empty() ? m_placeholder : m_text));
    send(m_textLabel, "setTextColor:"_sel, m_text.empty() ? makeColor(0.56, 0.56, 0.58, 1) : makeColor(1, 1, 1, 1));
    if (!changed) return;
    // The link to the search controller is weak; a bar without one simply keeps its text.
    if (auto sc = cast<UISearchController>(m_searchController.lock())) sc->updateResults();
}

Class UISearchBarClass() {
    static Class c = [] {
        Class k = objc_defineClass<UISearchBar>("UISearchBar", UIViewClass());
        class_defineMethod(k, "text"_sel, imp([](UISearchBar* self, SEL) -> id { return ns::str(self->m_text); }));
        class_defineMethod(k, "setText:"_sel,
                           imp([](UISearchBar* self, SEL, Object* t) { self->setText(ns::text(t)); }));
        class_defineMethod(k, "placeholder"_sel,
                           imp([](UISearchBar* self, SEL) -> id { return ns::str(self->m_placeholder); }));
        class_defineMethod(k, "setPlaceholder:"_sel, imp([](UISearchBar* self, SEL, Object* t) {
                               self->m_placeholder = ns::text(t);
                               // Passing the unchanged text redraws the label with the new
                               // placeholder without announcing a search.
                               self->setText(self->m_text);
                           }));
        class_defineMethod(k, "layoutSubviews"_sel, imp([](UISearchBar* self, SEL cmd) {
                               sendSuper(self, UISearchBarClass(), cmd);
                               // Fits the label to the bar's new width; as the text is the same,
                               // the updater hears nothing.
                               self->setText(self->m_text);
                           }));
        return k;
    }();
    return c;
}

// The updater is weak and its method optional, so a missing one is passed over. It receives the
// search controller and can read the text from its bar.
void UISearchController::updateResults() {
    id updater = m_searchResultsUpdater.lock();
    if (updater && respondsToSelector(updater, "updateSearchResultsForSearchController:"_sel))
        send(updater, "updateSearchResultsForSearchController:"_sel, self());
}

namespace {
std::shared_ptr<UISearchBar> searchBarOf(UISearchController* sc) {
    if (!sc->m_searchBar) {
        sc->m_searchBar = cast<UISearchBar>(
            makeView(UISearchBarClass(), CGRectMake(0, 0, mainScreen()->m_bounds.size.width, UISearchBarHeight)));
        // Linked back so that later text changes reach updateResults(). Here the empty text equals
        // the bar's initial one, so setText() only creates the label and sends no update.
        sc->m_searchBar->m_searchController = sc->self();
        sc->m_searchBar->setText("");
    }
    return sc->m_searchBar;
}
}  // namespace

Class UISearchControllerClass() {
    static Class c = [] {
        Class k = objc_defineClass<UISearchController>("UISearchController", UIViewControllerClass());
        class_defineMethod(k, "initWithSearchResultsController:"_sel,
                           imp([](UISearchController* self, SEL, Object* results) -> id {
                               id me = send<id>(self, "init"_sel);
                               // Kept by a strong reference, unlike the updater below. Nil is
                               // accepted and leaves the search without a results controller.
                               self->m_searchResultsController = results ? results->self() : id();
                               return me;
                           }));
        class_defineMethod(k, "searchBar"_sel,
                           imp([](UISearchController* self, SEL) -> id { return searchBarOf(self); }));
        class_defineMethod(k, "searchResultsController"_sel,
                           imp([](UISearchController* self, SEL) -> id { return self->m_searchResultsController; }));
        class_defineMethod(k, "isActive"_sel, imp([](UISearchController* self, SEL) { return self->m_active; }));
        class_defineMethod(k, "setActive:"_sel, imp([](UISearchController* self, SEL, bool a) { self->m_active = a; }));
        class_defineMethod(k, "obscuresBackgroundDuringPresentation"_sel, imp([](UISearchController* self, SEL) {
                               return self->m_obscuresBackgroundDuringPresentation;
                           }));
        class_defineMethod(
            k, "setObscuresBackgroundDuringPresentation:"_sel,
            imp([](UISearchController* self, SEL, bool o) { self->m_obscuresBackgroundDuringPresentation = o; }));
        class_defineMethod(k, "searchResultsUpdater"_sel, imp([](UISearchController* self, SEL) -> id {
                               return self->m_searchResultsUpdater.lock();
                           }));
        class_defineMethod(k, "setSearchResultsUpdater:"_sel, imp([](UISearchController* self, SEL, Object* u) {
                               // Weak, because the updater is often the controller whose
                               // navigation item owns this search controller, and a strong link
                               // would keep the two alive forever.
                               self->m_searchResultsUpdater = u ? u->self() : id();
                           }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------

void registerViewControllerClasses() {
    UIViewControllerClass();
    UIBarButtonItemClass();
    UINavigationItemClass();
    UINavigationBarClass();
    layoutContainerViewClass();
    UINavigationControllerClass();
    UISearchBarClass();
    UISearchControllerClass();
    registerCollectionViewClasses();
    registerLayoutConstraintClasses();
    registerAlertViewClasses();
    registerFeedbackGeneratorClasses();
}
