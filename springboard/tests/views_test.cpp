// The home screen's views, driven as the host and a user drive them: the grid a page, the dock
// and a folder are laid out on, the icon views' recognisers and badge, replacements of the view
// callbacks installed as an extension installs them, and the folder controllers.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/values.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"
#include "runtime/objc.h"
#include "springboard/HomeScreen.h"
#include "springboard/SpringBoard.h"
#include "springboard/controllers/SBIconController.h"
#include "springboard/model/SBFolder.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/views/SBDockView.h"
#include "springboard/views/SBFolderController.h"
#include "springboard/views/SBIconAccessoryViewPool.h"
#include "springboard/views/SBIconListView.h"
#include "springboard/views/SBIconScrollView.h"
#include "springboard/views/SBIconView.h"

using namespace objc;
using springboard::DockStyle;
using springboard::Generation;
using springboard::HomeScreen;

namespace {

namespace fs = std::filesystem;

// The number ties everything together: app 7 is com.test.app7 in its Info.plist, in
// IconState.plist and in what foregroundApp() answers, so a test can name an icon by its number
// alone.
std::string appID(int i) { return "com.test.app" + std::to_string(i); }

// Returns void because gtest's ASSERT macros can only be used in such functions. A failed write
// leaves this helper alone; makeDevice goes on to the next file with the test already marked as
// failed.
void writePlist(const std::string& path, const id& value) {
    fs::create_directories(fs::path(path).parent_path());
    std::string error;
    ASSERT_TRUE(ns::writePropertyList(path, value, &error)) << error;
}

// 24 apps fill page 1; page 2 holds apps 24..27 and the folder "Work" with two lists [28], [29];
// the dock holds apps 30..33.
std::string makeDevice() {
    // mkdtemp overwrites the six X's in place, so the path has to be a writable string. Each call
    // makes a directory of its own, and no test sees icon state saved by another.
    std::string pattern = (fs::temp_directory_path() / "sbviews-device-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    // App numbers 0 to 33 cover each icon that the state below places: 24 on page 1, four on page
    // 2, two in the folder and four in the dock. An app placed there needs its Info.plist here as
    // well.
    for (int i = 0; i < 34; ++i) {
        writePlist(pattern + "/Applications/App" + std::to_string(i) + ".app/Info.plist",
                   ns::dictionary({{"CFBundleIdentifier", ns::str(appID(i))},
                                   {"CFBundleDisplayName", ns::str("App" + std::to_string(i))}}));
    }
    std::vector<id> page1, page2, dock;
    for (int i = 0; i < 24; ++i) page1.push_back(ns::str(appID(i)));
    for (int i = 24; i < 28; ++i) page2.push_back(ns::str(appID(i)));
    // A folder is a dictionary among the plain bundle identifiers of its page. Its two lists hold
    // one app each, which gives the folder tests two folder pages and a gap to close.
    page2.push_back(ns::dictionary({{"displayName", ns::str("Work")},
                                    {"listType", ns::str("folder")},
                                    {"iconLists", ns::array({ns::strings({appID(28)}), ns::strings({appID(29)})})}}));
    for (int i = 30; i < 34; ++i) dock.push_back(ns::str(appID(i)));
    writePlist(pattern + "/var/mobile/Library/SpringBoard/IconState.plist",
               ns::dictionary(
                   {{"buttonBar", ns::array(dock)}, {"iconLists", ns::array({ns::array(page1), ns::array(page2)})}}));
    return pattern;
}

// One configuration a suite runs under. The defaults are left to right with the classic dock, so
// Setup{Generation::Legacy} changes nothing but the generation.
struct Setup {
    Generation generation;
    bool rtl = false;
    DockStyle dock = DockStyle::Classic;
};

// Builds the suffix of the test's name, such as ModernRTL. gtest wants names within one
// instantiation to be unique and free of spaces and punctuation, so a new field in Setup that
// tells two setups apart must add a word here.
std::string setupName(const testing::TestParamInfo<Setup>& info) {
    std::string name = info.param.generation == Generation::Legacy ? "Legacy" : "Modern";
    if (info.param.rtl) name += "RTL";
    if (info.param.dock == DockStyle::Floating) name += "FloatingDock";
    return name;
}

// Boots a fresh device for each test and offers short ways to reach its pages, dock and icons. The
// suites below derive empty classes from it because gtest instantiates by suite name, and each
// suite needs its own set of setups.
class Views : public ::testing::TestWithParam<Setup> {
protected:
    void SetUp() override {
        springboard::BootOptions options;
        options.device = makeDevice();
        options.generation = GetParam().generation;
        options.rightToLeft = GetParam().rtl;
        options.dock = GetParam().dock;
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the home
        // screen without checking the boot again.
        ASSERT_TRUE(springboard::boot(options, &error)) << error;
        // The state file describes two pages. Checking the count here stops a layout that was not
        // read from showing up later as an out-of-range page(1).
        ASSERT_EQ(home().pageCount(), 2);
    }

    bool modern() const { return GetParam().generation == Generation::Modern; }
    HomeScreen& home() { return HomeScreen::shared(); }
    static id controller() { return send<id>(objc_getClass("SBIconController"), "sharedInstance"_sel); }
    std::shared_ptr<SBRootFolderController> root() {
        return cast<SBRootFolderController>(send<id>(controller(), "_rootFolderController"_sel));
    }
    // The list view is looked up anew on each call. Page numbers count from zero, so page(1) is
    // what the comments call page 2.
    std::shared_ptr<SBIconListView> page(size_t i) { return root()->listViews().at(i); }
    std::shared_ptr<SBIconListView> dock() { return root()->dockListView(); }
    static id iconOf(const std::string& bundleID) { return springboard::iconModel()->icon(bundleID); }
    // The selector for finding an icon's view differs between the generations, and a list answers
    // only one of the two, as IconLookupFollowsTheGeneration checks. Tests that run on both go
    // through here.
    id lookup(const id& list, const id& icon) {
        return send<id>(list, modern() ? "viewForIcon:"_sel : "iconViewForIcon:"_sel, icon);
    }
    // Searches the whole home screen and not one list, so the same call finds icons on a page, in
    // the dock and in an open folder. Call it again after a change to the model, as the view may
    // have been replaced.
    std::shared_ptr<SBIconView> viewOf(int app) { return cast<SBIconView>(home().iconViewOnScreen(appID(app))); }
    // Touches are given in screen coordinates, while a view's frame is relative to its superview.
    // App 0, left to right, has the frame (27, 14, 60, 60) in a list that starts at y 20, so its
    // centre on the screen is (57, 64).
    CGPoint screenCenter(const id& view) {
        CGRect r = home().screenFrame(view);
        return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    }
    // Settling the run loop lets work queued by the touch finish, so a test can check
    // foregroundApp() on the next line.
    void tap(CGPoint p) {
        injectTouches(tapSequence(p));
        runloop::settle();
    }
};

// ---------------------------------------------------------------------------------------------

class Grid : public Views {};

TEST_P(Grid, IconsSitOnTheGridOfTheirListAndColumnAtPointAnswersTheModelColumn) {
    bool rtl = GetParam().rtl;
    auto first = page(0);
    // The list starts 20 points down and ends at 571, exactly where the dock's frame begins
    // further down.
    EXPECT_EQ(first->frame(), CGRectMake(0, 20, 375, 551));
    EXPECT_EQ(send<uint64_t>(first, "iconColumnsForCurrentOrientation"_sel), 4u);
    EXPECT_EQ(send<uint64_t>(first, "iconRowsForCurrentOrientation"_sel), 6u);
    // Four icons of 60 points and five gaps of 27 fill the width: 4 * 60 + 5 * 27 = 375. The steps
    // of 87 and 90 used below are the icon size plus these paddings.
    EXPECT_EQ(send<double>(first, "horizontalIconPadding"_sel), 27);
    EXPECT_EQ(send<double>(first, "verticalIconPadding"_sel), 30);
    for (int i = 0; i < 24; ++i) {
        auto view = viewOf(i);
        ASSERT_TRUE(view) << i;
        EXPECT_EQ(view->superview(), first.get()) << "icon views are direct subviews of their list";
        // Right to left mirrors the columns and leaves the rows alone. App 5 is in row 1, column
        // 1: it is drawn at (114, 104) left to right, and at (201, 104) in drawn column 2 right to
        // left.
        int row = i / 4, column = i % 4, drawn = rtl ? 3 - column : column;
        EXPECT_EQ(view->frame(), CGRectMake(27 + 87 * drawn, 14 + 90 * row, 60, 60)) << i;
    }
    // Page 2 lies beside page 1 in the scroll view.
    EXPECT_EQ(page(1)->frame(), CGRectMake(375, 20, 375, 551));

    // Each cell reaches 13.5 points left of its icon; points beyond the grid clamp.
    struct Case {
        CGFloat x;
        uint64_t drawnColumn;
    };
    // The 13.5 points are half the padding of 27. The icon of column 1 starts at 27 + 87 = 114, so
    // its cell starts at 100.5, and the next ones at 187.5 and 274.5. The pairs on either side of
    // a boundary pin down that the boundary itself belongs to the cell on the right.
    for (Case c : std::vector<Case>{
             {-20, 0}, {0, 0}, {100.4, 0}, {100.5, 1}, {187.4, 1}, {187.5, 2}, {274.5, 3}, {374, 3}, {900, 3}}) {
        // The list answers with the model's column, not the one on the screen. Mirroring is its
        // own inverse, so the formula that places the icons also turns a drawn column back.
        uint64_t expected = rtl ? 3 - c.drawnColumn : c.drawnColumn;
        EXPECT_EQ(send<uint64_t>(first, "columnAtPoint:"_sel, CGPointMake(c.x, 100)), expected) << c.x;
    }
    // Rows split the padding in the same way: the second row's icons start at 14 + 90 = 104, and
    // half of 30 above that is 89, the first y that belongs to row 1.
    EXPECT_EQ(send<uint64_t>(first, "rowAtPoint:"_sel, CGPointMake(50, 0)), 0u);
    EXPECT_EQ(send<uint64_t>(first, "rowAtPoint:"_sel, CGPointMake(50, 88)), 0u);
    EXPECT_EQ(send<uint64_t>(first, "rowAtPoint:"_sel, CGPointMake(50, 89)), 1u);

    // The dock: one row of four at the bottom of the screen.
    auto dockList = dock();
    ASSERT_TRUE(dockList);
    EXPECT_TRUE(isKindOfClass(dockList, objc_getClass("SBDockIconListView")));
    EXPECT_EQ(send<uint64_t>(dockList, "iconColumnsForCurrentOrientation"_sel), 4u);
    EXPECT_EQ(send<uint64_t>(dockList, "iconRowsForCurrentOrientation"_sel), 1u);
    // 571 + 96 = 667, so the dock meets the bottom edge of the screen. The frame is taken in
    // screen coordinates because the list sits inside other views.
    EXPECT_EQ(home().screenFrame(dockList), CGRectMake(0, 571, 375, 96));
    for (int c = 0; c < 4; ++c) {
        auto view = viewOf(30 + c);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->superview(), dockList.get());
        // The dock mirrors like a page: right to left, app 30 is drawn in the last column, at x
        // 288.
        int drawn = rtl ? 3 - c : c;
        EXPECT_EQ(view->frame(), CGRectMake(27 + 87 * drawn, 11, 60, 60)) << c;
    }
    // The label hangs below the image, outside the bounds.
    auto view = viewOf(0);
    // The image is 60 points high and fills the icon view, so a label that starts at 60 or more
    // lies wholly below it.
    EXPECT_GE(view->labelView()->frame().origin.y, 60);
    EXPECT_EQ(view->labelView()->m_text, "App0");
}

// Both generations run in both directions, since the frames and columnAtPoint: have to agree under
// mirroring in each.
INSTANTIATE_TEST_SUITE_P(Layouts, Grid,
                         ::testing::Values(Setup{Generation::Legacy}, Setup{Generation::Modern},
                                           Setup{Generation::Modern, true}, Setup{Generation::Legacy, true}),
                         setupName);

// ---------------------------------------------------------------------------------------------

class ListViews : public Views {};

TEST_P(ListViews, LayoutIconsNowMovesViewsBackButLeavesARemovedOneOffUntilTheModelChanges) {
    auto first = page(0);
    auto moved = viewOf(5);
    // The place is noted before the view is moved, so the test needs no arithmetic of its own and
    // holds in either direction.
    CGRect home5 = moved->frame();
    send(moved, "setCenter:"_sel, CGPointMake(300, 400));
    send(first, "layoutIconsNow"_sel);
    EXPECT_EQ(moved->frame(), home5);

    // A layout pass must not put back a view that something else took off. Only a change of the
    // model may do that, which the second half of the test brings about.
    auto removed = viewOf(6);
    send(removed, "removeFromSuperview"_sel);
    send(first, "layoutIconsNow"_sel);
    EXPECT_EQ(removed->superview(), nullptr);
    EXPECT_EQ(lookup(first, iconOf(appID(6))), nullptr) << "a view not shown is not answered";

    // The model changes (an icon leaves the page): the list is made again, the view is back, and
    // every icon after the one that left moves up a place.
    auto model = cast<SBIconListModel>(first->model());
    // The change goes through the model and no layout is asked for here, so what follows also
    // shows that the list view notices its model changing. App 6 moves from index 6 to index 5.
    send(model, "removeIcon:"_sel, iconOf(appID(0)));
    // The same list view is asked again: its icon views are made anew, but the list itself stays
    // in place.
    auto back = lookup(first, iconOf(appID(6)));
    ASSERT_TRUE(back);
    EXPECT_EQ(cast<UIView>(back)->superview(), first.get());
    int drawn = GetParam().rtl ? 3 - 1 : 1;  // index 5: row 1, column 1
    // Left to right this is (114, 104), where app 5 stood before; right to left it is (201, 104).
    EXPECT_EQ(cast<UIView>(back)->frame(), CGRectMake(27 + 87 * drawn, 14 + 90, 60, 60));
    EXPECT_EQ(lookup(first, iconOf(appID(0))), nullptr);
}

TEST_P(ListViews, IconLookupFollowsTheGeneration) {
    auto first = page(0);
    id icon = iconOf(appID(3));
    // Extensions tell the generations apart by asking which selectors exist, so a selector of the
    // wrong generation must be absent and not merely unused.
    EXPECT_EQ(respondsToSelector(first, "viewForIcon:"_sel), modern());
    EXPECT_EQ(respondsToSelector(first, "iconViewForIcon:"_sel), !modern());
    EXPECT_EQ(respondsToSelector(first, "configureIconView:forIcon:"_sel), modern());
    EXPECT_EQ(lookup(first, icon), home().iconViewOnScreen(appID(3)));
    EXPECT_EQ(lookup(first, iconOf(appID(30))), nullptr) << "a dock icon is not on the page";
    EXPECT_EQ(lookup(dock(), iconOf(appID(30))), home().iconViewOnScreen(appID(30)));

    // The older generation also has a map for the whole home screen. Unlike a list, which knows
    // only its own icons, it finds app 3 on the page and app 31 in the dock.
    Class map = objc_getClass("SBIconViewMap");
    EXPECT_EQ(map != nullptr, !modern());
    if (map) {
        id homescreen = send<id>(map, "homescreenMap"_sel);
        EXPECT_EQ(send<id>(homescreen, "iconViewForIcon:"_sel, icon), home().iconViewOnScreen(appID(3)));
        EXPECT_EQ(send<id>(homescreen, "iconViewForIcon:"_sel, iconOf(appID(31))), home().iconViewOnScreen(appID(31)));
    }
}

// The replacement is a lambda without captures, so its counters, its redirect target and the
// original it calls live at namespace scope. The same pattern serves the other replacements below.
int g_hitTests = 0;
int g_dockHitTests = 0;
id g_redirect;  // when set, every hit in a list lands on this view
Original<id(CGPoint, id)> g_hitTestOriginal;

TEST_P(ListViews, AHitTestReplacementOnTheListClassChangesWhatATouchDoesOnPagesAndDock) {
    MSHookMessageEx(objc_getClass("SBIconListView"), "hitTest:withEvent:"_sel,
                    imp([](Object* self, SEL cmd, CGPoint p, Object* event) -> id {
                        g_hitTests++;
                        if (isKindOfClass(self, objc_getClass("SBDockIconListView"))) g_dockHitTests++;
                        id hit = g_hitTestOriginal(self, cmd, p, event);
                        // A miss stays a miss even while redirecting. Without the check on hit, a
                        // list would claim touches that fall outside it.
                        return hit && g_redirect ? g_redirect : hit;
                    }),
                    &g_hitTestOriginal);
    // The replacement calls through this slot on each touch, so the test stops here if installing
    // it left the slot empty.
    ASSERT_TRUE(g_hitTestOriginal) << "the list class has a hitTest:withEvent: of its own";

    // Through the host's implementation, a tap launches the app under the finger.
    tap(screenCenter(viewOf(2)));
    EXPECT_EQ(home().foregroundApp(), appID(2));
    EXPECT_GT(g_hitTests, 0);
    // Each launch is followed by a return to the home screen; otherwise the next tap would not
    // meet the icons.
    home().pressHome();

    // Redirected: a tap on a page icon or on a dock icon launches the other app.
    g_redirect = viewOf(7);
    tap(screenCenter(viewOf(1)));
    EXPECT_EQ(home().foregroundApp(), appID(7));
    home().pressHome();
    tap(screenCenter(viewOf(31)));
    EXPECT_GT(g_dockHitTests, 0) << "the dock's list inherits the replacement";
    EXPECT_EQ(home().foregroundApp(), appID(7));
    home().pressHome();
    // Clearing the redirect while the replacement stays installed shows that the earlier result
    // came from the view it returned: the tap on app 31 that launched app 7 now launches app 31.
    g_redirect.reset();
    tap(screenCenter(viewOf(31)));
    EXPECT_EQ(home().foregroundApp(), appID(31));
}

int g_listWindowMoves = 0;
Original<void()> g_listDidMoveOriginal;

TEST_P(ListViews, DidMoveToWindowOfTheListClassIsItsOwn) {
    MSHookMessageEx(objc_getClass("SBIconListView"), "didMoveToWindow"_sel, imp([](Object* self, SEL cmd) {
                        g_listWindowMoves++;
                        g_listDidMoveOriginal(self, cmd);
                    }),
                    &g_listDidMoveOriginal);
    EXPECT_NE(class_getOwnMethod(objc_getClass("SBIconListView"), "didMoveToWindow"_sel), nullptr);
    ASSERT_TRUE(home().openFolder("Work"));
    // Work has two lists, so opening it brings at least two list views into the window, with one
    // call for each.
    EXPECT_GE(g_listWindowMoves, 2) << "each folder page enters the window";
}

// One setup runs right to left because the layout test works out its columns for either direction.
INSTANTIATE_TEST_SUITE_P(Generations, ListViews,
                         ::testing::Values(Setup{Generation::Legacy}, Setup{Generation::Modern},
                                           Setup{Generation::Modern, true}),
                         setupName);

// ---------------------------------------------------------------------------------------------

class IconViews : public Views {};

TEST_P(IconViews, AFreshIconViewCarriesOneTapAndOneForceTouchRecogniser) {
    Class cls = objc_getClass("SBIconView");
    // Counts by kind, so a recogniser of a subclass counts too. isKindOfClass answers a bool,
    // which adds 0 or 1.
    auto count = [](const id& view, const char* className) {
        auto list = cast<NSArray>(send<id>(view, "gestureRecognizers"_sel));
        int n = 0;
        for (const id& g : list->items()) n += isKindOfClass(g, objc_getClass(className));
        return n;
    };
    id view = send<id>(alloc(cls), "initWithContentType:"_sel, int64_t(0));
    // The second call is the point of the test: a view whose recognisers are already there must
    // not get another pair, or one tap would be recognised twice.
    send(view, "addGesturesAndInteractionsIfNecessary"_sel);
    send(view, "addGesturesAndInteractionsIfNecessary"_sel);
    EXPECT_EQ(count(view, "SBIconTapGestureRecognizer"), 1);
    EXPECT_EQ(count(view, "SBUIForceTouchGestureRecognizer"), 1);
    EXPECT_TRUE(isKindOfClass(send<id>(view, "appIconForceTouchGestureRecognizer"_sel),
                              objc_getClass("SBUIForceTouchGestureRecognizer")));
    EXPECT_EQ(send<CGRect>(view, "frame"_sel), CGRectMake(0, 0, 60, 60));
    EXPECT_EQ(send<CGRect>(make(cls), "frame"_sel), CGRectMake(0, 0, 60, 60)) << "new";
    // defaultIconSize is a class method, and class methods live on the metaclass, so that is where
    // the question is asked.
    EXPECT_EQ(objc::class_respondsToSelector(cls->metaClass(), "defaultIconSize"_sel), modern());

    // The extension's fresh views: initWithFrame: keeps the frame and takes taps too.
    id framed = send<id>(alloc(cls), "initWithFrame:"_sel, CGRectMake(0, 0, 50, 60));
    EXPECT_EQ(send<CGRect>(framed, "frame"_sel), CGRectMake(0, 0, 50, 60));
    EXPECT_EQ(count(framed, "SBIconTapGestureRecognizer"), 1);
    EXPECT_EQ(count(framed, "SBUIForceTouchGestureRecognizer"), 1);

    // Its default delegate launches through the host.
    Class launcher = objc_getClass(modern() ? "SBHIconManager" : "SBIconController");
    EXPECT_TRUE(isKindOfClass(send<id>(view, "delegate"_sel), launcher));
    // The icon has to be set first, since iconTapped: is handed only the view and finds the app to
    // launch through it. No touch is involved; the delegate is called directly.
    send(view, "setIcon:"_sel, iconOf(appID(4)));
    send(send<id>(view, "delegate"_sel), "iconTapped:"_sel, view);
    EXPECT_EQ(home().foregroundApp(), appID(4));
}

TEST_P(IconViews, TheBadgeFollowsTheIconAndTheNotificationSettings) {
    auto view = viewOf(9);
    // The badge view is read through its instance variable by name, so renaming _accessoryView
    // breaks this test as it would break an extension that reads it.
    const Ivar* ivar = class_getInstanceVariable(objc_getClass("SBIconView"), "_accessoryView");
    ASSERT_NE(ivar, nullptr);
    EXPECT_EQ(home().badgeText(view), std::nullopt);
    // A badge may be a number or a string, and both are read back as text: 3 gives "3", and a
    // string is shown as it stands.
    home().setBadge(appID(9), ns::integer(3));
    EXPECT_EQ(home().badgeText(view), "3");
    auto badge = cast<UIView>(object_getIvar(view.get(), ivar));
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->superview(), view.get());
    EXPECT_FALSE(badge->isHidden());
    // The icon view is 60 points wide, so a right edge beyond 55 and a top above 5 put the badge
    // in its top-right corner, with room for badges of different widths.
    EXPECT_GT(CGRectGetMaxX(badge->frame()), 55) << "at the top-right corner";
    EXPECT_LT(CGRectGetMinY(badge->frame()), 5);
    home().setBadge(appID(9), ns::str("new"));
    EXPECT_EQ(home().badgeText(view), "new");
    // Turning badges off hides the value without losing it: "new" comes back when they are turned
    // on again, with no further setBadge.
    home().setBadgesEnabled(appID(9), false);
    EXPECT_EQ(home().badgeText(view), std::nullopt);
    home().setBadgesEnabled(appID(9), true);
    EXPECT_EQ(home().badgeText(view), "new");
    // A null value clears the badge. The badge view itself is kept as a hidden subview, which is
    // why the same object can be checked afterwards.
    home().setBadge(appID(9), nullptr);
    EXPECT_EQ(home().badgeText(view), std::nullopt);
    EXPECT_TRUE(badge->isHidden());

    // A badge view taken off (the extension's masks) stays off when the badge changes.
    badge->removeFromSuperview();
    home().setBadge(appID(9), ns::integer(5));
    EXPECT_EQ(badge->superview(), nullptr);
}

TEST_P(IconViews, IconContentScaleScalesTheImageAboutItsCentre) {
    auto view = viewOf(1);
    send(view, "setIconContentScale:"_sel, 0.5);
    EXPECT_EQ(send<double>(view, "iconContentScale"_sel), 0.5);
    // Half of 60 is 30, and (60 - 30) / 2 = 15 on each side keeps the centre in place. The icon
    // view's own frame does not change, so its place on the grid is unaffected.
    EXPECT_EQ(view->imageView()->frame(), CGRectMake(15, 15, 30, 30));
    EXPECT_EQ(view->frame().size, CGSizeMake(60, 60));
    send(view, "setLabelHidden:"_sel, true);
    EXPECT_TRUE(send<bool>(view, "isLabelHidden"_sel));
    EXPECT_TRUE(view->labelView()->isHidden());
}

Original<void(id, id)> g_forceBeganOriginal;
id g_retarget;

TEST_P(IconViews, AFirmPressPresentsTheMenuOfTheViewTheRecogniserActsFor) {
    // As the extension does: the recogniser is moved to another icon view while the touch begins.
    MSHookMessageEx(objc_getClass("SBUIForceTouchGestureRecognizer"), "touchesBegan:withEvent:"_sel,
                    imp([](Object* self, SEL cmd, Object* touches, Object* event) {
                        // The recogniser is moved before the original runs, so the press begins
                        // with the new view already in place.
                        if (g_retarget) send(self, "setView:"_sel, g_retarget);
                        g_forceBeganOriginal(self, cmd, touches, event);
                    }),
                    &g_forceBeganOriginal);
    auto mail = viewOf(2);
    g_retarget = viewOf(3);
    // The finger presses app 2's icon, yet the menu must be app 3's: the menu follows the
    // recogniser's view, not the point that was touched.
    EXPECT_TRUE(home().forceTouch(mail));
    EXPECT_EQ(home().menuBundleID(), appID(3));
    EXPECT_EQ(home().foregroundApp(), std::nullopt) << "a firm press is no tap";
    id menu = springboard::iconController()->m_forceTouchController;
    // The menu reaches its recogniser through its data provider. Moving the recogniser to another
    // view does not replace it, so it is still the one that app 2's view owns.
    id recognizer = send<id>(send<id>(menu, "dataProvider"_sel), "gestureRecognizer"_sel);
    EXPECT_EQ(recognizer, mail->forceTouchGestureRecognizer()) << "the menu knows the recogniser that opened it";
    home().dismissMenu();
    runloop::settle();
}

int g_dragStarts = 0;
Original<void(id, id)> g_dragStartOriginal;

// Counts the drags the home screen starts, from none.
void countDragStarts() {
    // Two tests use this counter, in more than one setup, so it starts again from zero before the
    // replacement goes in.
    g_dragStarts = 0;
    MSHookMessageEx(objc_getClass("SBIconDragManager"), "iconViewWillBeginDrag:session:"_sel,
                    imp([](Object* self, SEL cmd, Object* view, Object* session) {
                        g_dragStarts++;
                        // Passing the call on keeps the drag going; counting alone would stop the
                        // icon from being moved and dropped.
                        g_dragStartOriginal(self, cmd, view, session);
                    }),
                    &g_dragStartOriginal);
}

TEST_P(IconViews, ALongPressDragsTheIconThroughTheDragManager) {
    countDragStarts();
    auto view = viewOf(0);
    // Both points are taken before the drag, while app 9 still stands at index 9.
    CGPoint from = screenCenter(view), to = screenCenter(viewOf(9));
    TouchSequence seq;
    // Each step is a point and its time. The finger rests until 0.6, long enough for a long press,
    // then passes the midpoint, reaches the target at 0.8 and is still there at 0.9.
    seq.steps = {
        {from, 0}, {from, 0.6}, {CGPointMake((from.x + to.x) / 2, (from.y + to.y) / 2), 0.7}, {to, 0.8}, {to, 0.9}};
    injectTouches(seq);
    runloop::settle();
    EXPECT_EQ(g_dragStarts, 1);
    EXPECT_EQ(home().foregroundApp(), std::nullopt) << "a drag is no tap";
    // The icon took the place it was dropped on, and its view stands on the grid there.
    auto model = cast<SBIconListModel>(page(0)->model());
    // App 0 leaves index 0, the icons behind it move up one, and it goes in at index 9, the place
    // that app 9 had.
    EXPECT_EQ(send<uint64_t>(model, "indexForIcon:"_sel, iconOf(appID(0))), 9u);
    auto moved = viewOf(0);
    ASSERT_TRUE(moved);
    // Index 9 is row 2, column 1, whose origin is (27 + 87, 14 + 180) = (114, 194). Asking the
    // page's grid avoids repeating that sum here.
    EXPECT_EQ(moved->frame().origin, page(0)->grid().originForIndex(9));
}

TEST_P(IconViews, ALongPressHeldStillPutsTheHomeScreenInEditModeAndDragsNothing) {
    countDragStarts();
    auto view = viewOf(0);
    CGPoint at = screenCenter(view);
    CGRect before = view->frame();
    // The finger drifts by 4 across and 3 down, which is 5 points in all. A hand is never quite
    // still, so this much movement must count as holding, not as dragging.
    injectTouches(
        TouchSequence{{{at, 0}, {CGPointMake(at.x + 4, at.y + 3), 0.7}, {CGPointMake(at.x + 4, at.y + 3), 1.0}}});
    runloop::settle();
    EXPECT_TRUE(home().isEditing());
    EXPECT_EQ(g_dragStarts, 0) << "a finger that stays is no drag";
    EXPECT_EQ(viewOf(0)->frame(), before);
    EXPECT_EQ(home().foregroundApp(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Generations, IconViews,
                         ::testing::Values(Setup{Generation::Legacy}, Setup{Generation::Modern}), setupName);

// ---------------------------------------------------------------------------------------------

class FolderControllers : public Views {};

int g_folderLayouts = 0;
int g_rootLayouts = 0;
Original<void()> g_layoutOriginal;

TEST_P(FolderControllers, ViewDidLayoutSubviewsReachesAReplacementWhenAFolderOpensAndItsListsChange) {
    MSHookMessageEx(objc_getClass("SBFolderController"), "viewDidLayoutSubviews"_sel, imp([](Object* self, SEL cmd) {
                        // The root controller is a kind of folder controller, so a single
                        // replacement on the base class sees the layouts of both. Separate
                        // counters keep a pass over the pages from passing for one over the open
                        // folder.
                        if (isKindOfClass(self, objc_getClass("SBRootFolderController")))
                            g_rootLayouts++;
                        else
                            g_folderLayouts++;
                        g_layoutOriginal(self, cmd);
                    }),
                    &g_layoutOriginal);
    ASSERT_TRUE(g_layoutOriginal) << "the folder controller has a viewDidLayoutSubviews of its own";
    ASSERT_TRUE(home().openFolder("Work"));
    EXPECT_GE(g_folderLayouts, 1);
    auto folder = cast<SBFolderController>(send<id>(controller(), "_currentFolderController"_sel));
    ASSERT_TRUE(folder);
    // The host's own method counts its passes in m_layoutPasses, so a value of at least one shows
    // that the replacement's call to the original arrived there.
    EXPECT_GE(folder->m_layoutPasses, 1) << "the host's implementation ran through the slot";

    // Opening the folder has already caused layouts, so only growth beyond this point can be put
    // down to the removal.
    int before = g_folderLayouts;
    auto lists = cast<SBFolder>(folder->folder())->lists();
    // App 29 is the only icon of the second list. The test changes the model and nothing else, so
    // the layout has to follow from the change itself.
    send(lists.at(1), "removeIcon:"_sel, iconOf(appID(29)));
    EXPECT_GT(g_folderLayouts, before);

    // The pages lay out too when their lists change.
    int rootBefore = g_rootLayouts;
    send(cast<SBIconListModel>(page(1)->model()), "removeIcon:"_sel, iconOf(appID(24)));
    EXPECT_GT(g_rootLayouts, rootBefore);
}

TEST_P(FolderControllers, CompactFolderClosesGapsAndTheControllerOwnsItsIconViews) {
    ASSERT_TRUE(home().openFolder("Work"));
    auto folder = cast<SBFolderController>(send<id>(controller(), "_currentFolderController"_sel));
    ASSERT_TRUE(folder);
    auto model = cast<SBFolder>(folder->folder());
    ASSERT_EQ(model->lists().size(), 2u);
    EXPECT_EQ(cast<NSArray>(send<id>(folder, "iconListViews"_sel))->count(), 2u);
    // Walking up from an icon view must end at the controller that shows it: the folder's for app
    // 28, the root's for an icon on a page, even while the folder is open.
    EXPECT_EQ(send<id>(viewOf(28), "_viewControllerForAncestor"_sel), folder);
    EXPECT_EQ(send<id>(lookup(page(0), iconOf(appID(0))), "_viewControllerForAncestor"_sel), root());

    // Two lists with one icon each become a single list with two, so both the model and the list
    // views made for it must shrink from two to one.
    send(folder, "_compactFolder"_sel);
    ASSERT_EQ(model->lists().size(), 1u);
    EXPECT_EQ(model->lists()[0]->count(), 2u);
    // The array is fetched again because the one from before compacting described two views.
    auto views = cast<NSArray>(send<id>(folder, "iconListViews"_sel));
    ASSERT_EQ(views->count(), 1u);
    auto list = cast<SBIconListView>(views->at(0));
    EXPECT_TRUE(isKindOfClass(list, objc_getClass("SBFolderIconListView")));
    EXPECT_EQ(send<id>(folder, "currentIconListView"_sel), list);
    // App 29 was alone on the second folder page; now it comes after app 28 on the only one.
    auto clock = viewOf(29);
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->superview(), list.get());
    EXPECT_EQ(clock->frame().origin, CGPointMake(27 + 87, 14));  // the second of three
    EXPECT_EQ(send<uint64_t>(list, "iconColumnsForCurrentOrientation"_sel), 3u);
}

TEST_P(FolderControllers, TheScrollViewsOffsetChoosesThePageShown) {
    auto scroll = root()->scrollView();
    EXPECT_EQ(send<id>(root(), "currentIconListView"_sel), page(0));
    // The pages are 375 points wide and lie side by side, so this offset brings page 2 to the left
    // edge, with no swipe needed.
    send(scroll, "setContentOffset:"_sel, CGPointMake(375, 0));
    EXPECT_EQ(send<id>(root(), "currentIconListView"_sel), page(1));
    EXPECT_EQ(home().currentPage(), 1);
    // A touch lands on page 2's icons now.
    tap(screenCenter(viewOf(25)));
    EXPECT_EQ(home().foregroundApp(), appID(25));
    EXPECT_EQ(home().screenFrame(viewOf(25)).origin.y, 20 + 14);
}

TEST_P(FolderControllers, TheAccessoryViewPoolRecyclesViewsByClass) {
    // The pool hangs off the icon manager in the newer generation and off the icon controller
    // itself in the older one. Both must lead to the shared pool.
    id pool = send<id>(modern() ? send<id>(controller(), "iconManager"_sel) : controller(),
                       "homescreenIconAccessoryViewMap"_sel);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool, sharedAccessoryViewPool());
    id a = send<id>(pool, "viewOfClass:"_sel, UIViewClass());
    ASSERT_TRUE(isMemberOfClass(a, UIViewClass()));
    // The view is put under an icon first, so the test can see that recycling takes it off its
    // superview.
    viewOf(0)->addSubview(cast<UIView>(a));
    // The view is handed back twice on purpose. If the pool stored it twice, two later callers
    // would be given the same view.
    send(pool, "recycleView:"_sel, a);
    send(pool, "recycleView:"_sel, a);
    EXPECT_EQ(cast<UIView>(a)->superview(), nullptr);
    // The pool holds a plain UIView at this moment, and a request for a label must not be met with
    // it: views are matched by their exact class.
    EXPECT_TRUE(isMemberOfClass(send<id>(pool, "viewOfClass:"_sel, UILabelClass()), UILabelClass()));
    // The first request gets the pooled view back, and the next one must get another, since the
    // pool is empty of plain views by then.
    EXPECT_EQ(send<id>(pool, "viewOfClass:"_sel, UIViewClass()), a);
    EXPECT_NE(send<id>(pool, "viewOfClass:"_sel, UIViewClass()), a) << "pooled once only";
}

INSTANTIATE_TEST_SUITE_P(Generations, FolderControllers,
                         ::testing::Values(Setup{Generation::Legacy}, Setup{Generation::Modern}), setupName);

// ---------------------------------------------------------------------------------------------

class FloatingDock : public Views {};

int g_platterClips = 0;
Original<void(bool)> g_platterClipOriginal;

TEST_P(FloatingDock, TheDockListLivesInTheFloatingDockViewController) {
    auto r = root();
    ASSERT_TRUE(r->floatingDock());
    // The dock is shown in one form or the other: with the floating dock there is no classic dock
    // view.
    EXPECT_EQ(r->dockView(), nullptr);
    id dockVC = r->floatingDock();
    EXPECT_TRUE(isKindOfClass(dockVC, objc_getClass("SBFloatingDockViewController")));
    EXPECT_EQ(send<id>(viewOf(30), "_viewControllerForAncestor"_sel), dockVC);
    // Inside its list, the icon stands where it does in the classic dock; only what surrounds the
    // list differs.
    EXPECT_EQ(viewOf(30)->frame(), CGRectMake(27, 11, 60, 60));

    id dockView = send<id>(dockVC, "dockView"_sel);
    EXPECT_TRUE(isKindOfClass(dockView, objc_getClass("SBFloatingDockView")));
    auto recognizers = cast<NSArray>(object_getIvar(
        dockView.get(), class_getInstanceVariable(objc_getClass("SBFloatingDockView"), "_gestureRecognizers")));
    ASSERT_TRUE(recognizers);
    bool found = false;
    // The order of the recognisers does not matter: others are skipped, each pan must have a
    // target, and one pan whose first target calls handleSwipe: is enough.
    for (const id& g : recognizers->items()) {
        if (!isKindOfClass(g, UIPanGestureRecognizerClass())) continue;
        auto targets = cast<NSArray>(
            object_getIvar(g.get(), class_getInstanceVariable(UIPanGestureRecognizerClass(), "_targets")));
        ASSERT_TRUE(targets && targets->count() > 0);
        found |= cast<UIGestureRecognizerTarget>(targets->at(0))->m_action == "handleSwipe:"_sel;
    }
    EXPECT_TRUE(found) << "the dock's swipe pan";

    // The platter's clipping goes through its own method, and a tap on a dock icon launches it.
    id platter = send<id>(dockView, "platterView"_sel);
    EXPECT_TRUE(isKindOfClass(platter, objc_getClass("SBFloatingDockPlatterView")));
    MSHookMessageEx(objc_getClass("SBFloatingDockPlatterView"), "setClipsToBounds:"_sel,
                    imp([](Object* self, SEL cmd, bool) {
                        g_platterClips++;
                        // The replacement drops the value it is given and passes false on. The
                        // platter reading false after being set to true therefore shows that the
                        // setter went through the replacement and that the original stored its
                        // value.
                        g_platterClipOriginal(self, cmd, false);
                    }),
                    &g_platterClipOriginal);
    send(platter, "setClipsToBounds:"_sel, true);
    // The count can be exact because this suite runs in a single setup and the test calls the
    // setter once.
    EXPECT_EQ(g_platterClips, 1);
    EXPECT_FALSE(cast<UIView>(platter)->clipsToBounds());
    EXPECT_TRUE(send<id>(platter, "substitutedBackdropView"_sel));
    tap(screenCenter(viewOf(32)));
    EXPECT_EQ(home().foregroundApp(), appID(32));
}

// This suite runs only in the newer generation, left to right; the other suites keep the classic
// dock.
INSTANTIATE_TEST_SUITE_P(Modern, FloatingDock, ::testing::Values(Setup{Generation::Modern, false, DockStyle::Floating}),
                         setupName);

}  // namespace
