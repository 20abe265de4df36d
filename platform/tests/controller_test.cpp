/*
 * Drives view controllers, navigation, collection views, constraints, alerts and haptics by
 * sending them messages by selector, then checks the frames, records and lifetimes that result.
 * Test classes are defined at run time, and their methods write what they were asked into fields
 * or a global list that the test bodies read back. The picker controller and the grid tests share
 * one data source, so the same cell and header identifiers and the same inset rule serve both.
 * Order matters within a test: classes are registered before a reload, views join a tree before
 * constraints are activated, and layout runs before a tap position is worked out.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/platform.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImpactFeedbackGenerator.h"
#include "platform/uikit/UIViewController.h"

using namespace objc;

namespace {

// Method bodies defined inside the tests capture nothing, so they report through this global.
// SetUp empties it, which keeps one test's calls out of the next test's expected list.
std::vector<std::string> g_calls;

// Asks send for a typed pointer, so a test can read C++ fields such as m_titleLabel without a
// separate cast. It passes no arguments on and therefore suits plain getters.
template <class T>
std::shared_ptr<T> sendAs(const id& receiver, SEL sel) {
    return send<std::shared_ptr<T>>(receiver, sel);
}

// Gives the point to tap for a view. The null target asks for window coordinates, so the point
// matches the screen when the window sits at the screen's origin. The view must already be laid
// out, since the rectangle is read at the time of the call.
CGPoint screenCenter(const UIView* v) {
    CGRect r = v->convertRectToView(v->bounds(), nullptr);
    return {CGRectGetMidX(r), CGRectGetMidY(r)};
}

// Serves as both data source and delegate for the grids. The number of entries in counts is the
// number of sections, and each entry is the item count of its section: {6, 3} means two sections
// with six and three items.
struct Grid : objc::Object {
    std::vector<int64_t> counts;
    CGSize item{60, 60};
    bool delegateSizes = true;
    // Goes up once per cell request, so a test can tell that a scroll asked for more cells, or
    // that an empty view asked for none.
    int cellsAsked = 0;
};

// Counts how often a cell was prepared for reuse, which tells a recycled cell from a fresh one: a
// fresh cell stays at 0.
struct CountingCell : UICollectionViewCell {
    int m_reused = 0;
};

// The function-local static defines the class on the first call and returns the same one
// afterwards, so the name is registered once however many tests use it. The other class functions
// here follow the same pattern.
Class countingCellClass() {
    static Class c = [] {
        Class k = objc_defineClass<CountingCell>("TestCountingCell", UICollectionViewCellClass());
        class_defineMethod(k, "prepareForReuse"_sel, imp([](CountingCell* self, SEL cmd) {
                               // The class named here is the one that defines this method, so the
                               // lookup starts at its parent. The lambda has no capture and must
                               // ask for the class again; that is fine because it runs when a cell
                               // gets the message, after the static has been set.
                               sendSuper(self, countingCellClass(), cmd);
                               self->m_reused++;
                           }));
        return k;
    }();
    return c;
}

Class gridClass() {
    static Class c = [] {
        Class k = objc_defineClass<Grid>("TestGridSource", NSObjectClass());
        class_defineMethod(k, "numberOfSectionsInCollectionView:"_sel,
                           imp([](Grid* self, SEL, Object*) { return static_cast<int64_t>(self->counts.size()); }));
        // The bounds-checked at() makes a section index outside counts throw instead of reading
        // past the vector.
        class_defineMethod(
            k, "collectionView:numberOfItemsInSection:"_sel,
            imp([](Grid* self, SEL, Object*, int64_t s) { return self->counts.at(static_cast<size_t>(s)); }));
        class_defineMethod(k, "collectionView:cellForItemAtIndexPath:"_sel,
                           imp([](Grid* self, SEL, Object* cv, Object* path) -> id {
                               // Counted before the dequeue, so a request is recorded even if the
                               // dequeue then throws.
                               self->cellsAsked++;
                               // The identifier must match the one used at registration, in
                               // viewDidLoad and in GridFixture. With no class registered under it
                               // the dequeue fails, which CollectionViewErrorsAreClear relies on.
                               return send<id>(cv, "dequeueReusableCellWithReuseIdentifier:forIndexPath:"_sel,
                                               ns::str("cellIdentifier"), path);
                           }));
        class_defineMethod(k, "collectionView:viewForSupplementaryElementOfKind:atIndexPath:"_sel,
                           imp([](Grid*, SEL, Object* cv, Object* kind, Object* path) -> id {
                               return send<id>(
                                   cv, "dequeueReusableSupplementaryViewOfKind:withReuseIdentifier:forIndexPath:"_sel,
                                   kind, ns::str("HeaderView"), path);
                           }));
        class_defineMethod(k, "collectionView:layout:referenceSizeForHeaderInSection:"_sel,
                           imp([](Grid*, SEL, Object* cv, Object*, int64_t) {
                               // The header takes the collection view's current width, so it
                               // follows a resize, and is 50 high. Those 50 points are the first
                               // term in the row positions the tests expect.
                               return CGSizeMake(static_cast<UIView*>(cv)->frame().size.width, 50);
                           }));
        class_defineMethod(k, "collectionView:layout:insetForSectionAtIndex:"_sel,
                           imp([](Grid* self, SEL, Object* cv, Object*, int64_t) {
                               CGFloat w = static_cast<UIView*>(cv)->frame().size.width;
                               // Shares the space left by four items among five equal gaps: two
                               // side insets and three gaps between items. At width 375 the insets
                               // leave 321 points. Five items with the minimum gaps of 10 would
                               // need 340, so the row holds four, and the spare 81 points spread
                               // into three gaps of 27, equal to the insets.
                               CGFloat i = (w - 4 * self->item.width) / 5;
                               return UIEdgeInsetsMake(i, i, i, i);
                           }));
        class_defineMethod(k, "collectionView:layout:sizeForItemAtIndexPath:"_sel,
                           imp([](Grid* self, SEL, Object*, Object*, Object*) { return self->item; }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------
// A controller that records its loading and builds its view as the app picker does.

struct PickerLike : UIViewController {
    // Held here as well as by the view tree, so tests can reach the grid directly. The source is
    // held too, because a UIKit collection view does not retain its data source or delegate.
    std::shared_ptr<UICollectionView> m_grid;
    std::shared_ptr<Grid> m_source;
    int m_dismissed = 0;
    // The search text at each updater call, in order, so repeated or missing notifications show up
    // in the list.
    std::vector<std::string> m_searches;
};

Class pickerLikeClass() {
    static Class c = [] {
        Class k = objc_defineClass<PickerLike>("TestPickerLike", UIViewControllerClass());
        class_defineMethod(
            k, "viewDidLoad"_sel, imp([](PickerLike* self, SEL cmd) {
                sendSuper(self, pickerLikeClass(), cmd);
                // The bar is reached through the navigation controller, so the picker has to be
                // placed in one before its view is first asked for. The tests keep that order.
                id bar = send<id>(send<id>(self, "navigationController"_sel), "navigationBar"_sel);
                send(bar, "setTranslucent:"_sel, true);
                send(bar, "setBarStyle:"_sel, int64_t{1});
                send(bar, "setPrefersLargeTitles:"_sel, true);
                id item = send<id>(self, "navigationItem"_sel);
                send(item, "setTitle:"_sel, ns::str("Select app"));
                // The item points back at this controller as its target, and the search controller
                // does the same as its updater. Neither link may own the controller, or it could
                // not be released in ReleasingTheWindowReleasesNavigationAndRoot.
                id cancel = send<id>(alloc(UIBarButtonItemClass()), "initWithTitle:style:target:action:"_sel,
                                     ns::str("Cancel"), int64_t{0}, self, "dismiss"_sel);
                send(item, "setRightBarButtonItem:"_sel, cancel);
                // The cast gives the argument the type Object*. A bare nullptr would be deduced as
                // std::nullptr_t by the variadic send.
                id search = send<id>(alloc(UISearchControllerClass()), "initWithSearchResultsController:"_sel,
                                     static_cast<Object*>(nullptr));
                send(search, "setObscuresBackgroundDuringPresentation:"_sel, false);
                send(search, "setSearchResultsUpdater:"_sel, self);
                send(item, "setSearchController:"_sel, search);
                send(item, "setHidesSearchBarWhenScrolling:"_sel, false);

                id layout = make(UICollectionViewFlowLayoutClass());
                // The grid starts with no size and gets its real one from the constraints below. A
                // layout object is required even so: a null layout makes this initializer throw.
                self->m_grid = send<std::shared_ptr<UICollectionView>>(
                    alloc(UICollectionViewClass()), "initWithFrame:collectionViewLayout:"_sel, CGRectZero, layout);
                self->m_source = cast<Grid>(make(gridClass()));
                // One item in section 0 and five in section 1, so index path (1, 1) is the second
                // column of a full row.
                self->m_source->counts = {1, 5};
                send(self->m_grid, "registerClass:forCellWithReuseIdentifier:"_sel, countingCellClass(),
                     ns::str("cellIdentifier"));
                send(self->m_grid, "registerClass:forSupplementaryViewOfKind:withReuseIdentifier:"_sel,
                     UICollectionReusableViewClass(), ns::str(UICollectionElementKindSectionHeader),
                     ns::str("HeaderView"));
                send(self->m_grid, "setDataSource:"_sel, self->m_source);
                send(self->m_grid, "setDelegate:"_sel, self->m_source);
                // By now the view is set, so asking for it here returns it and does not start
                // loading again.
                UIViewRef view = self->view();
                // The grid must join the view before the constraints are activated, because
                // activating a constraint between views in different trees throws.
                view->addSubview(self->m_grid);
                // Turned off so that the grid's frame comes from the constraints and is not also
                // pinned by its zero-size starting frame.
                send(self->m_grid, "setTranslatesAutoresizingMaskIntoConstraints:"_sel, false);
                // Ties one anchor of the grid to the same anchor of the view with no offset. Left,
                // right, top and height together make the grid fill the view and follow its size.
                auto eq = [&](SEL a) {
                    return send<id>(send<id>(self->m_grid, a), "constraintEqualToAnchor:"_sel, send<id>(view, a));
                };
                send(NSLayoutConstraintClass(), "activateConstraints:"_sel,
                     ns::array(
                         {eq("leftAnchor"_sel), eq("rightAnchor"_sel), eq("topAnchor"_sel), eq("heightAnchor"_sel)}));
            }));
        class_defineMethod(k, "dismiss"_sel, imp([](PickerLike* self, SEL) { self->m_dismissed++; }));
        class_defineMethod(k, "updateSearchResultsForSearchController:"_sel, imp([](PickerLike* self, SEL, Object* sc) {
                               id bar = send<id>(sc, "searchBar"_sel);
                               self->m_searches.push_back(ns::text(send<id>(bar, "text"_sel)));
                           }));
        return k;
    }();
    return c;
}

// Clears the records that live outside any single test: calls, alerts and impacts. Tests can then
// expect exact counts and indexes, such as the first alert being entry 0.
class Controllers : public ::testing::Test {
protected:
    void SetUp() override {
        platform::load();
        g_calls.clear();
        alerts::clear();
        haptics::reset();
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

TEST_F(Controllers, ViewLoadsOnceLoadViewThenViewDidLoad) {
    Class custom = objc_defineClass("TestLoadingController", UIViewControllerClass());
    // This override calls the parent to make the default view, and the controller's frame check
    // further down depends on that. The lambda cannot capture the class variable, so it finds the
    // class by its registered name.
    class_defineMethod(custom, "loadView"_sel, imp([](UIViewController* self, SEL cmd) {
                           g_calls.push_back("loadView");
                           sendSuper(self, objc_getClass("TestLoadingController"), cmd);
                       }));
    class_defineMethod(custom, "viewDidLoad"_sel, imp([](UIViewController* self, SEL) {
                           // The view must already be in place when viewDidLoad runs. A wrong
                           // order is written as a different string, so the list comparison fails
                           // with a readable reason.
                           g_calls.push_back(self->isViewLoaded() ? "viewDidLoad" : "viewDidLoad without view");
                       }));
    id vc = make(custom);
    EXPECT_FALSE(send<bool>(vc, "isViewLoaded"_sel));
    EXPECT_TRUE(g_calls.empty());  // nothing loads before the view is asked for

    auto view = sendAs<UIView>(vc, "view"_sel);
    ASSERT_TRUE(view);
    // Asking again must return the same view without loading it again; the list checked next would
    // otherwise hold more than two entries.
    EXPECT_EQ(sendAs<UIView>(vc, "view"_sel), view);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"loadView", "viewDidLoad"}));
    EXPECT_EQ(view->frame(), mainScreen()->m_bounds);
    EXPECT_EQ(send<int64_t>(vc, "preferredStatusBarStyle"_sel), 0);

    // A view inside finds the controller as its nearest view controller.
    auto inner = cast<UIView>(make(UIViewClass()));
    view->addSubview(inner);
    EXPECT_EQ(send<id>(inner, "_viewControllerForAncestor"_sel), vc);

    // A subclass that makes its own view keeps it.
    Class own = objc_defineClass("TestOwnViewController", UIViewControllerClass());
    // Here the parent is not called, so the label is the view the controller ends up with. Its
    // class is what shows that no default view replaced it.
    class_defineMethod(own, "loadView"_sel, imp([](UIViewController* self, SEL) {
                           send(self, "setView:"_sel,
                                send<id>(alloc(UILabelClass()), "initWithFrame:"_sel, CGRectMake(0, 0, 10, 10)));
                       }));
    id ownVC = make(own);
    EXPECT_TRUE(isKindOfClass(send<id>(ownVC, "view"_sel), UILabelClass()));
}

TEST_F(Controllers, NavigationControllerShowsBarTitleSearchAndAWorkingCancelButton) {
    id picker = make(pickerLikeClass());
    id nav = send<id>(alloc(UINavigationControllerClass()), "initWithRootViewController:"_sel, picker);
    send(nav, "setDelegate:"_sel, picker);
    send(nav, "setNavigationBarHidden:animated:"_sel, false, false);
    // Embedding the picker and setting the delegate and bar state must not load its view. The
    // checks after this one stay clear of the view as well, so loading starts only once the window
    // is set up.
    EXPECT_FALSE(send<bool>(picker, "isViewLoaded"_sel));
    EXPECT_EQ(send<id>(picker, "navigationController"_sel), nav);
    EXPECT_EQ(send<id>(nav, "topViewController"_sel), picker);
    EXPECT_EQ(send<id>(nav, "delegate"_sel), picker);

    const CGRect screen = mainScreen()->m_bounds;
    auto window = send<std::shared_ptr<UIWindow>>(alloc(UIWindowClass()), "initWithFrame:"_sel, screen);
    send(window, "setWindowLevel:"_sel, UIWindowLevelAlert + 1);
    send(window, "setHidden:"_sel, false);
    send(window, "setRootViewController:"_sel, nav);
    // Runs the layout pass before the frames are read. The expected values stack from the top: the
    // bar covers 20 to 116, the search bar 116 to 168, and the picker's view takes the rest.
    send(window, "layoutIfNeeded"_sel);

    auto p = cast<PickerLike>(picker);
    auto bar = sendAs<UINavigationBar>(nav, "navigationBar"_sel);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame(), CGRectMake(0, 20, screen.size.width, 96));
    ASSERT_TRUE(bar->m_titleLabel);
    EXPECT_EQ(bar->m_titleLabel->m_text, "Select app");

    // Search bar under the bar, the picker's view below it, the grid filling that view.
    auto searchBar = send<std::shared_ptr<UIView>>(
        send<id>(send<id>(picker, "navigationItem"_sel), "searchController"_sel), "searchBar"_sel);
    ASSERT_TRUE(searchBar);
    EXPECT_EQ(searchBar->window(), window.get());
    EXPECT_EQ(searchBar->frame().origin.y, 116);
    EXPECT_EQ(p->view()->frame(), CGRectMake(0, 168, screen.size.width, screen.size.height - 168));
    // The frame is in the coordinates of the picker's view, so it starts at 0 although that view
    // itself starts at 168 on the screen.
    EXPECT_EQ(p->m_grid->frame(), CGRectMake(0, 0, screen.size.width, screen.size.height - 168));
    // The grid laid itself out at that size: insets (375 - 240) / 5 = 27.
    auto second = send<std::shared_ptr<UIView>>(p->m_grid, "cellForItemAtIndexPath:"_sel, indexPath(1, 1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->frame().origin.x, 114);
    EXPECT_EQ(second->window(), window.get());

    // The right bar button is a real button; a tap on it sends the item's action.
    ASSERT_TRUE(bar->m_rightButton);
    EXPECT_TRUE(isKindOfClass(bar->m_rightButton, UIButtonClass()));
    EXPECT_EQ(bar->m_rightButton->m_title, "Cancel");
    CGRect buttonFrame = bar->m_rightButton->frame();
    EXPECT_EQ(CGRectGetMaxX(buttonFrame), screen.size.width - 8);
    // The tap is injected at a screen position, so it must find the button by hit testing and then
    // send the item's action to its target. The count is read straight after, so delivery has to
    // finish within this call.
    injectTouches(tapSequence(screenCenter(bar->m_rightButton.get())));
    EXPECT_EQ(p->m_dismissed, 1);

    // Removing the item removes the button.
    send(send<id>(picker, "navigationItem"_sel), "setRightBarButtonItem:"_sel, static_cast<Object*>(nullptr));
    EXPECT_FALSE(bar->m_rightButton);

    // Typing reaches the updater, once per change.
    id searchBarId =
        send<id>(send<id>(send<id>(picker, "navigationItem"_sel), "searchController"_sel), "searchBar"_sel);
    // Setting the same text twice counts as one change, while clearing it counts as another. Three
    // calls therefore leave two entries.
    send(searchBarId, "setText:"_sel, ns::str("Ma"));
    send(searchBarId, "setText:"_sel, ns::str("Ma"));
    send(searchBarId, "setText:"_sel, ns::str(""));
    EXPECT_EQ(p->m_searches, (std::vector<std::string>{"Ma", ""}));

    // Without the bar, the content fills the whole view.
    send(nav, "setNavigationBarHidden:animated:"_sel, true, false);
    EXPECT_TRUE(send<bool>(nav, "isNavigationBarHidden"_sel));
    EXPECT_EQ(p->view()->frame(), screen);
    EXPECT_EQ(p->m_grid->frame().size.height, screen.size.height);
}

TEST_F(Controllers, NavigationDelegateAndUpdaterAreWeak) {
    id nav = send<id>(alloc(UINavigationControllerClass()), "initWithRootViewController:"_sel,
                      make(UIViewControllerClass()));
    id search = send<id>(alloc(UISearchControllerClass()), "initWithSearchResultsController:"_sel,
                         static_cast<Object*>(nullptr));
    weak_id gone;
    {
        // The local variable is the delegate's one strong reference in the test. If either object
        // owned it, the weak reference would outlive this scope.
        id delegate = make(UIViewControllerClass());
        gone = delegate;
        send(nav, "setDelegate:"_sel, delegate);
        send(search, "setSearchResultsUpdater:"_sel, delegate);
    }
    EXPECT_TRUE(gone.expired());
    // A released delegate must read back as null and not as a stale pointer.
    EXPECT_EQ(send<id>(nav, "delegate"_sel), nullptr);
    EXPECT_EQ(send<id>(search, "searchResultsUpdater"_sel), nullptr);
    send(send<id>(search, "searchBar"_sel), "setText:"_sel, ns::str("x"));  // no updater: nothing happens
}

// ---------------------------------------------------------------------------------------------
// Collection views

namespace {

// Builds a grid with its source and holds both for the length of a test. It does not load any
// cells, so a test calls reloadData before asking for them.
struct GridFixture {
    std::shared_ptr<Grid> source = cast<Grid>(make(gridClass()));
    std::shared_ptr<UICollectionView> cv;

    explicit GridFixture(CGRect frame, std::vector<int64_t> counts) {
        source->counts = std::move(counts);
        cv = send<std::shared_ptr<UICollectionView>>(alloc(UICollectionViewClass()),
                                                     "initWithFrame:collectionViewLayout:"_sel, frame,
                                                     make(UICollectionViewFlowLayoutClass()));
        send(cv, "registerClass:forCellWithReuseIdentifier:"_sel, countingCellClass(), ns::str("cellIdentifier"));
        send(cv, "registerClass:forSupplementaryViewOfKind:withReuseIdentifier:"_sel, UICollectionReusableViewClass(),
             ns::str(UICollectionElementKindSectionHeader), ns::str("HeaderView"));
        // Classes are registered before the source is attached, so a cell or header can be
        // dequeued as soon as the grid asks its source for one.
        send(cv, "setDataSource:"_sel, source);
        send(cv, "setDelegate:"_sel, source);
    }
    id cell(int64_t item, int64_t section) {
        return send<id>(cv, "cellForItemAtIndexPath:"_sel, indexPath(item, section));
    }
    CGRect cellFrame(int64_t item, int64_t section) {
        auto v = cast<UIView>(cell(item, section));
        // A missing cell gives a frame at (-1, -1), a position the expected layouts do not use, so
        // the comparison fails instead of following a null pointer.
        return v ? v->frame() : CGRect{{-1, -1}, {0, 0}};
    }
    // Matches the exact class because cells derive from UICollectionReusableView too and a kind-of
    // test would include them. The result is sorted by y, since the order of subviews need not be
    // the order of sections.
    std::vector<std::shared_ptr<UIView>> headers() {
        std::vector<std::shared_ptr<UIView>> out;
        for (const UIViewRef& v : cv->subviews())
            if (isMemberOfClass(v, UICollectionReusableViewClass())) out.push_back(v);
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->frame().origin.y < b->frame().origin.y; });
        return out;
    }
};

}  // namespace

TEST_F(Controllers, FlowLayoutPlacesFourIconsPerRowWithHeaders) {
    GridFixture g(CGRectMake(0, 0, 375, 1000), {6, 3});
    send(g.cv, "reloadData"_sel);
    EXPECT_EQ(send<int64_t>(g.cv, "numberOfSections"_sel), 2);
    EXPECT_EQ(send<int64_t>(g.cv, "numberOfItemsInSection:"_sel, int64_t{1}), 3);

    // Section 0: header (0, 0, 375, 50); rows at 50 + 27 and 77 + 60 + 10.
    const CGFloat xs[] = {27, 114, 201, 288};
    for (int i = 0; i < 4; i++) EXPECT_EQ(g.cellFrame(i, 0), CGRectMake(xs[i], 77, 60, 60)) << i;
    EXPECT_EQ(g.cellFrame(4, 0), CGRectMake(27, 147, 60, 60));
    EXPECT_EQ(g.cellFrame(5, 0), CGRectMake(114, 147, 60, 60));  // the last row keeps the columns
    // Section 1 starts after the bottom inset.
    const CGFloat section1 = 147 + 60 + 27;
    for (int i = 0; i < 3; i++) EXPECT_EQ(g.cellFrame(i, 1), CGRectMake(xs[i], section1 + 50 + 27, 60, 60)) << i;
    auto headers = g.headers();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0]->frame(), CGRectMake(0, 0, 375, 50));
    EXPECT_EQ(headers[1]->frame(), CGRectMake(0, section1, 375, 50));
    // The total height is 234 + 50 + 27 + 60 + 27 = 398. That fits in the 1000-point view, so all
    // nine cells are visible below.
    EXPECT_EQ(g.cv->contentSize(), CGSizeMake(375, section1 + 50 + 27 + 60 + 27));
    id visibleCells = send<id>(g.cv, "visibleCells"_sel);
    auto visible = ns::asArray(visibleCells);
    ASSERT_TRUE(visible);
    EXPECT_EQ(visible->count(), 9u);
    EXPECT_TRUE(isKindOfClass(visible->at(0), countingCellClass()));
    EXPECT_TRUE(cast<UICollectionViewCell>(visible->at(0))->m_contentView);
}

TEST_F(Controllers, FlowLayoutDefaultsJustifyFullRows) {
    // firstRowX lists the x of each item whose y is 0, and lastRowY is the y of the final item,
    // which shows whether it wrapped. With seven items of 50 in width 320, the last two fall to y
    // = 50 + 10 = 60.
    struct Case {
        CGFloat width;
        CGSize item;
        int64_t count;
        std::vector<CGFloat> firstRowX;
        CGFloat lastRowY;
    };
    // Default layout: no insets, spacing 10, 50 x 50 items unless set.
    const Case cases[] = {
        {320, {50, 50}, 7, {0, 67.5, 135, 202.5, 270}, 60},  // five fit, the gap spreads to 17.5
        {100, {50, 50}, 2, {0}, 60},                         // 50 + 10 + 50 > 100: the second wraps
        {110, {50, 50}, 2, {0, 60}, 0},                      // two with the minimum gap: one row
        {100, {120, 40}, 2, {0}, 50},                        // wider than the view: one per row
    };
    for (const Case& c : cases) {
        auto cv = send<std::shared_ptr<UICollectionView>>(
            alloc(UICollectionViewClass()), "initWithFrame:collectionViewLayout:"_sel, CGRectMake(0, 0, c.width, 1000),
            make(UICollectionViewFlowLayoutClass()));
        // Set before the reload so that the first layout already uses it.
        send(send<id>(cv, "collectionViewLayout"_sel), "setItemSize:"_sel, c.item);
        auto source = cast<Grid>(make(gridClass()));
        source->counts = {c.count};
        // No header class is registered. Without a delegate the header size stays at its default
        // of zero, so no header is requested and the first row starts at y = 0.
        send(cv, "registerClass:forCellWithReuseIdentifier:"_sel, UICollectionViewCellClass(),
             ns::str("cellIdentifier"));
        send(cv, "setDataSource:"_sel, source);  // no delegate: the layout's own sizes
        send(cv, "reloadData"_sel);
        auto frameOf = [&](int64_t i) {
            auto v = send<std::shared_ptr<UIView>>(cv, "cellForItemAtIndexPath:"_sel, indexPath(i, 0));
            return v ? v->frame() : CGRect{{-1, -1}, {0, 0}};
        };
        std::vector<CGFloat> xs;
        // Stops at the first item below the top row. A missing cell has y = -1 and also ends the
        // loop.
        for (int64_t i = 0; i < c.count && frameOf(i).origin.y == 0; i++) xs.push_back(frameOf(i).origin.x);
        EXPECT_EQ(xs, c.firstRowX) << c.width;
        EXPECT_EQ(frameOf(c.count - 1).origin.y, c.lastRowY) << c.width;
    }
}

TEST_F(Controllers, CellsAreReusedAcrossReloadsAndScrolling) {
    GridFixture g(CGRectMake(0, 0, 375, 1000), {8});
    send(g.cv, "reloadData"_sel);
    // Cells are compared by address. The array in cells keeps the old cells alive through the
    // second reload, so a new cell cannot take over an old address and pass for a reused one.
    std::set<Object*> first;
    id cells = send<id>(g.cv, "visibleCells"_sel);
    for (const id& c : *ns::asArray(cells)) first.insert(c.get());
    ASSERT_EQ(first.size(), 8u);

    send(g.cv, "reloadData"_sel);
    std::set<Object*> second;
    cells = send<id>(g.cv, "visibleCells"_sel);
    for (const id& c : *ns::asArray(cells)) {
        second.insert(c.get());
        // One reload sends each cell through the reuse queue once, so a count of 0 would mean a
        // new cell and 2 a needless extra trip.
        EXPECT_EQ(cast<CountingCell>(c)->m_reused, 1);
        EXPECT_EQ(cast<UIView>(c)->superview(), g.cv.get());
    }
    EXPECT_EQ(first, second);  // no new cells

    // Fewer items: the surplus cells leave the view.
    g.source->counts = {3};
    send(g.cv, "reloadData"_sel);
    EXPECT_EQ(ns::asArray(send<id>(g.cv, "visibleCells"_sel))->count(), 3u);
    size_t cellSubviews = 0;
    // Counts the grid's own subviews because a surplus cell could be missing from visibleCells and
    // still be left in the view.
    for (const UIViewRef& v : g.cv->subviews()) cellSubviews += isKindOfClass(v, countingCellClass());
    EXPECT_EQ(cellSubviews, 3u);

    // A short view shows only what is in its bounds; scrolling brings the rest, reusing cells.
    GridFixture s(CGRectMake(0, 0, 375, 150), {40});
    send(s.cv, "reloadData"_sel);
    EXPECT_EQ(ns::asArray(send<id>(s.cv, "visibleCells"_sel))->count(), 8u);  // header 50, rows at 77 and 147
    // Row three starts at 217, below the 150-point view, so item 8 has no cell yet.
    EXPECT_FALSE(s.cell(8, 0));
    int madeBefore = s.source->cellsAsked;
    // The view now covers y from 600 to 750. Row r starts at 77 + 70r, so the row of item 36, row
    // 9, starts at 707 and is in view, while item 0 ends at 137 and is gone.
    send(s.cv, "setContentOffset:"_sel, CGPointMake(0, 600));
    EXPECT_TRUE(s.cell(36, 0));
    EXPECT_FALSE(s.cell(0, 0));
    EXPECT_GT(s.source->cellsAsked, madeBefore);
    size_t subviewCount = 0;
    for (const UIViewRef& v : s.cv->subviews()) subviewCount += isKindOfClass(v, countingCellClass());
    // Three rows touch the new bounds, starting at 567, 637 and 707, so 12 cells are enough. More
    // would mean that cells scrolled out of view were left behind.
    EXPECT_LE(subviewCount, 12u);
}

TEST_F(Controllers, CollectionViewErrorsAreClear) {
    EXPECT_THROW(send<id>(alloc(UICollectionViewClass()), "initWithFrame:collectionViewLayout:"_sel, CGRectZero,
                          static_cast<Object*>(nullptr)),
                 objc::Exception);
    GridFixture g(CGRectMake(0, 0, 375, 500), {1});
    // Registering a null class removes the earlier registration. The error then comes out of
    // reloadData itself, since the view has a size and asks for its cell during the reload.
    send(g.cv, "registerClass:forCellWithReuseIdentifier:"_sel, static_cast<Class>(nullptr), ns::str("cellIdentifier"));
    EXPECT_THROW(send(g.cv, "reloadData"_sel), objc::Exception);

    // No size, no layout: the data source is not asked.
    GridFixture empty(CGRectZero, {5});
    send(empty.cv, "reloadData"_sel);
    EXPECT_EQ(empty.source->cellsAsked, 0);
    EXPECT_EQ(ns::asArray(send<id>(empty.cv, "visibleCells"_sel))->count(), 0u);
}

// ---------------------------------------------------------------------------------------------

TEST_F(Controllers, ConstraintsFollowTheSuperview) {
    // The parent's own offset of 100 must not show in the child's frame, which is relative to the
    // parent.
    auto parent = cast<UIView>(send<id>(alloc(UIViewClass()), "initWithFrame:"_sel, CGRectMake(0, 100, 300, 400)));
    auto child = cast<UIView>(make(UIViewClass()));
    parent->addSubview(child);
    EXPECT_TRUE(send<bool>(child, "translatesAutoresizingMaskIntoConstraints"_sel));
    send(child, "setTranslatesAutoresizingMaskIntoConstraints:"_sel, false);
    EXPECT_FALSE(send<bool>(child, "translatesAutoresizingMaskIntoConstraints"_sel));
    // Ties an anchor of the child to the same anchor of the parent plus k. A negative k moves the
    // right edge inwards or makes the height smaller.
    auto eq = [&](SEL a, CGFloat k) {
        return send<id>(send<id>(child, a), "constraintEqualToAnchor:constant:"_sel, send<id>(parent, a), k);
    };
    id left = eq("leftAnchor"_sel, 10);
    send(NSLayoutConstraintClass(), "activateConstraints:"_sel,
         ns::array({left, eq("rightAnchor"_sel, -10), eq("topAnchor"_sel, 5), eq("heightAnchor"_sel, -5)}));
    // In a 300 by 400 parent the left edge is 10 and the right edge 290, giving width 280; the
    // height is 400 - 5 = 395. The frame is checked with no layout call in between, so activation
    // has to apply it.
    EXPECT_EQ(child->frame(), CGRectMake(10, 5, 280, 395));

    send(parent, "setFrame:"_sel, CGRectMake(0, 0, 200, 100));
    send(parent, "layoutIfNeeded"_sel);
    layoutConstrainedSubviews(parent.get());  // what the parent's layout pass does
    EXPECT_EQ(child->frame(), CGRectMake(10, 5, 180, 95));

    // Switching one constraint off removes it from the child's list and leaves the other three
    // active.
    send(left, "setActive:"_sel, false);
    EXPECT_FALSE(send<bool>(left, "isActive"_sel));
    EXPECT_EQ(ns::asArray(send<id>(child, "constraints"_sel))->count(), 3u);

    // Anchors of different axes, or of views in different trees, cannot be related.
    EXPECT_THROW(
        send<id>(send<id>(child, "leftAnchor"_sel), "constraintEqualToAnchor:"_sel, send<id>(parent, "topAnchor"_sel)),
        objc::Exception);
    auto stranger = cast<UIView>(make(UIViewClass()));
    // Making this constraint is allowed, as a view may join the tree later. The common ancestor is
    // needed when it is activated, so that is where it throws.
    id loose =
        send<id>(send<id>(child, "topAnchor"_sel), "constraintEqualToAnchor:"_sel, send<id>(stranger, "topAnchor"_sel));
    EXPECT_THROW(send(loose, "setActive:"_sel, true), objc::Exception);
}

// ---------------------------------------------------------------------------------------------

namespace {
struct AlertDelegate : objc::Object {
    // Clicks and dismissals share one list, so a test can check their order as well as their
    // number.
    std::vector<std::string> events;
};
Class alertDelegateClass() {
    static Class c = [] {
        Class k = objc_defineClass<AlertDelegate>("TestAlertDelegate", NSObjectClass());
        class_defineMethod(k, "alertView:clickedButtonAtIndex:"_sel,
                           imp([](AlertDelegate* self, SEL, Object*, int64_t i) {
                               self->events.push_back("clicked " + std::to_string(i));
                           }));
        class_defineMethod(k, "alertView:didDismissWithButtonIndex:"_sel,
                           imp([](AlertDelegate* self, SEL, Object*, int64_t i) {
                               self->events.push_back("dismissed " + std::to_string(i));
                           }));
        return k;
    }();
    return c;
}

// The cancel title is a C string so that null can mean no cancel button; it is passed on as a null
// object. The other titles come as one array object, and an empty id means there are none.
id makeAlert(const std::string& title, const std::string& message, const id& delegate, const char* cancel, id others) {
    return send<id>(alloc(UIAlertViewClass()),
                    "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:"_sel, ns::str(title),
                    ns::str(message), delegate, cancel ? ns::str(cancel) : id(), others);
}
}  // namespace

TEST_F(Controllers, AlertShowRecordsAndShowsAWindowUntilDismissed) {
    {
        id alert = makeAlert("Warning", "You appear to be using Boxy3.", id(), "I understand", id());
        send(alert, "show"_sel);
    }  // the platform keeps a shown alert alive
    auto shown = alerts::shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Warning");
    EXPECT_EQ(shown[0].message, "You appear to be using Boxy3.");
    EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"I understand"});
    // The record holds the alert weakly. Locking it keeps the alert alive past its dismissal, so
    // its visibility and window can still be checked afterwards.
    auto alert = shown[0].alert.lock();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(send<bool>(alert, "isVisible"_sel));
    ASSERT_TRUE(alert->window());
    EXPECT_EQ(alert->window()->windowLevel(), UIWindowLevelAlert);
    auto windows = visibleWindows();
    // window() gives a raw pointer, while the list of visible windows holds owning ones; selfAs
    // turns it into one that can be compared.
    EXPECT_NE(std::find(windows.begin(), windows.end(), alert->window()->selfAs<UIWindow>()), windows.end());

    // A tap on its only button dismisses it and the window goes away.
    UIView* button = nullptr;
    for (const UIViewRef& v : alert->subviews())
        if (isKindOfClass(v, UIButtonClass())) button = v.get();
    ASSERT_TRUE(button);
    injectTouches(tapSequence(screenCenter(button)));
    EXPECT_FALSE(send<bool>(alert, "isVisible"_sel));
    EXPECT_FALSE(alert->window());
    // Dismissal marks the record and keeps it in the list. The last check in this test shows that
    // a second dismissal of the same entry is refused.
    EXPECT_TRUE(alerts::shown()[0].dismissed);
    EXPECT_EQ(alerts::shown()[0].dismissedWithButton, 0);
    EXPECT_TRUE(alerts::onScreen().empty());
    EXPECT_FALSE(alerts::dismiss(0, 0));
}

TEST_F(Controllers, AlertButtonsAndDelegate) {
    auto delegate = cast<AlertDelegate>(make(alertDelegateClass()));
    id a = makeAlert("One", "first", delegate, "Cancel", ns::strings({"OK", "More"}));
    id b = makeAlert("Two", "", id(), nullptr, id());
    send(a, "show"_sel);
    send(b, "show"_sel);
    send(a, "show"_sel);  // already shown: not again
    // The cancel button comes first, so the indexes are Cancel 0, OK 1 and More 2. An alert
    // without one reports -1 as its cancel index.
    EXPECT_EQ(send<int64_t>(a, "numberOfButtons"_sel), 3);
    EXPECT_EQ(send<int64_t>(a, "cancelButtonIndex"_sel), 0);
    EXPECT_EQ(send<int64_t>(b, "cancelButtonIndex"_sel), -1);
    EXPECT_EQ(ns::text(send<id>(a, "buttonTitleAtIndex:"_sel, int64_t{2})), "More");
    ASSERT_EQ(alerts::shown().size(), 2u);
    EXPECT_EQ(alerts::shown()[0].buttons, (std::vector<std::string>{"Cancel", "OK", "More"}));
    // The values are positions in the shown list, the same numbers that dismiss takes as its first
    // argument.
    EXPECT_EQ(alerts::onScreen(), (std::vector<size_t>{0, 1}));

    EXPECT_FALSE(alerts::dismiss(0, 3));  // no such button
    EXPECT_FALSE(alerts::dismiss(5, 0));  // no such alert
    // Acts like a tap on More: the delegate hears of the click first and of the dismissal second,
    // both with the same button index.
    EXPECT_TRUE(alerts::dismiss(0, 2));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"clicked 2", "dismissed 2"}));

    // Dismissed by code: no click is reported.
    send(b, "dismissWithClickedButtonIndex:animated:"_sel, int64_t{0}, true);
    EXPECT_TRUE(alerts::onScreen().empty());
}

// ---------------------------------------------------------------------------------------------

TEST_F(Controllers, ImpactsAreCounted) {
    EXPECT_EQ(haptics::impacts(), 0u);
    id plain = make(UIImpactFeedbackGeneratorClass());
    send(plain, "prepare"_sel);
    // The count is 1 after this, so the prepare call before it adds nothing. A generator made
    // without a style reports the medium one.
    send(plain, "impactOccurred"_sel);
    EXPECT_EQ(haptics::impacts(), 1u);
    EXPECT_EQ(haptics::lastImpactStyle(), UIImpactFeedbackStyleMedium);
    id heavy = send<id>(alloc(UIImpactFeedbackGeneratorClass()), "initWithStyle:"_sel, UIImpactFeedbackStyleHeavy);
    send(heavy, "impactOccurred"_sel);
    send(heavy, "impactOccurred"_sel);
    EXPECT_EQ(haptics::impacts(), 3u);
    EXPECT_EQ(haptics::lastImpactStyle(), UIImpactFeedbackStyleHeavy);
}

TEST_F(Controllers, ReleasingTheWindowReleasesNavigationAndRoot) {
    // Weak references watch four objects that point at each other: the navigation controller owns
    // its root and has it as delegate, and the root's items point back at the root. One strong
    // link backwards would keep them alive.
    weak_id picker, nav, window, grid;
    {
        id root = make(pickerLikeClass());
        id navigation = send<id>(alloc(UINavigationControllerClass()), "initWithRootViewController:"_sel, root);
        send(navigation, "setDelegate:"_sel, root);
        auto w = send<std::shared_ptr<UIWindow>>(alloc(UIWindowClass()), "initWithFrame:"_sel, mainScreen()->m_bounds);
        send(w, "setHidden:"_sel, false);
        send(w, "setRootViewController:"_sel, navigation);
        send(w, "layoutIfNeeded"_sel);
        picker = root;
        nav = navigation;
        window = w;
        grid = cast<PickerLike>(root)->m_grid;
        // Visible cells show that the picker was loaded and laid out, so the release is tested on
        // a full view tree. The locked pointer lasts for this statement and does not prolong the
        // grid's life.
        EXPECT_GT(ns::asArray(send<id>(grid.lock(), "visibleCells"_sel))->count(), 0u);
        // The window is taken off the screen before the local references end, so being shown
        // cannot be what keeps it alive.
        send(w, "setHidden:"_sel, true);
    }
    EXPECT_TRUE(window.expired());
    EXPECT_TRUE(nav.expired());
    EXPECT_TRUE(picker.expired());
    EXPECT_TRUE(grid.expired());
}
