// The home screen's controllers, driven as a user and the system do: injected touches, the home
// button, the edit-mode switch, folders, the quick-action menu, search, drag and the cover sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/values.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIStatusBar.h"
#include "runtime/objc.h"
#include "springboard/HomeScreen.h"
#include "springboard/IconState.h"
#include "springboard/SpringBoard.h"
#include "springboard/controllers/SBCoverSheetPresentationManager.h"
#include "springboard/controllers/SBIconController.h"
#include "springboard/controllers/SBUIIconForceTouchViewController.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/tests/ControllerTestDevice.h"
#include "springboard/views/SBFolderController.h"

using namespace objc;
using springboard::Generation;
using springboard::HomeScreen;

namespace {

// Counters behind replacements installed by the tests, as an extension would install them.
int g_feedbackEdits = 0;
// Globals, so that the replacements need no captures and stay valid after the test that installed
// them has returned.
bool g_lastEditing = false;
// The type lists only the arguments that follow self and the selector; the call itself passes
// those two first.
Original<void(bool, int64_t)> g_editOriginal;
int g_folderCloses = 0;
Original<void(id)> g_folderCloseOriginal;
int g_coverSheetPresents = 0;
Original<void(id)> g_coverSheetOriginal;

// Every test gets a freshly made device and its own boot, once for each generation, so a layout
// changed by one test is not the next one's starting point.
class Controllers : public ::testing::TestWithParam<Generation> {
protected:
    // A fatal failure in here makes the test library skip the test body, so the tests can take a
    // booted home screen for granted.
    void SetUp() override {
        springboard::BootOptions options;
        options.device = springboard::controllertest::makeTestDevice();
        options.generation = GetParam();
        // Kept so that a test can read back the files that the home screen writes.
        m_device = options.device;
        std::string error;
        ASSERT_TRUE(springboard::boot(options, &error)) << error;
    }

    bool modern() const { return GetParam() == Generation::Modern; }
    HomeScreen& home() { return HomeScreen::shared(); }

    // Taps aim at where the icon is actually shown, so the tests hold no page coordinates for
    // them. Only an icon that is on screen can be asked for.
    CGPoint centerOf(const std::string& bundleID) {
        id view = home().iconViewOnScreen(bundleID);
        EXPECT_TRUE(view) << bundleID << " is not on screen";
        CGRect r = home().screenFrame(view);
        return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    }
    // Settles after the touches, so that work put off to a later turn of the run loop is done
    // before the caller checks its effect.
    void tap(CGPoint p) {
        injectTouches(tapSequence(p));
        runloop::settle();
    }

    std::string m_device;
};

TEST_P(Controllers, TapLaunchesTheAppAndHomeBringsTheHomeScreenBack) {
    tap(centerOf("com.test.mail"));
    EXPECT_EQ(home().foregroundApp(), "com.test.mail");
    EXPECT_EQ(home().launchedApps(), std::vector<std::string>{"com.test.mail"});

    // The app covers the home screen: a tap where Notes is does not reach it.
    tap(centerOf("com.test.notes"));
    EXPECT_EQ(home().foregroundApp(), "com.test.mail");

    home().pressHome();
    EXPECT_EQ(home().foregroundApp(), std::nullopt);
    tap(centerOf("com.test.phone"));  // the dock
    EXPECT_EQ(home().foregroundApp(), "com.test.phone");
    // Launches are listed in order, and Notes is absent, which confirms that the tap on the
    // covered page did nothing.
    EXPECT_EQ(home().launchedApps(), (std::vector<std::string>{"com.test.mail", "com.test.phone"}));
}

TEST_P(Controllers, EditModeGoesThroughTheGenerationsFeedbackSelector) {
    Class controller = objc_getClass("SBIconController");
    Class manager = objc_getClass("SBHIconManager");
    // The manager class exists only in Modern, so looking it up by name tells the generations
    // apart, as an extension would do.
    EXPECT_EQ(manager != nullptr, modern());
    EXPECT_EQ(respondsToSelector(send<id>(controller, "sharedInstance"_sel), "setIsEditing:withFeedbackBehavior:"_sel),
              !modern());
    // Modern takes the edit switch on the manager and Legacy on the icon controller, under
    // different selectors but with the same arguments, so one replacement and one original serve
    // both.
    Class owner = modern() ? manager : controller;
    SEL feedback = modern() ? "setEditing:withFeedbackBehavior:"_sel : "setIsEditing:withFeedbackBehavior:"_sel;
    MSHookMessageEx(owner, feedback, imp([](Object* self, SEL cmd, bool editing, int64_t behaviour) {
                        g_feedbackEdits++;
                        g_lastEditing = editing;
                        // Passing the call on is what really changes the mode; without it the
                        // counter would rise and isEditing would stay false.
                        g_editOriginal(self, cmd, editing, behaviour);
                    }),
                    &g_editOriginal);
    // Must be filled before the first edit, since the replacement calls through it.
    ASSERT_TRUE(g_editOriginal);

    home().setEditing(true);
    // Exactly one: switching the mode goes through this selector and does not pass through it
    // twice.
    EXPECT_EQ(g_feedbackEdits, 1);
    EXPECT_TRUE(g_lastEditing);
    EXPECT_TRUE(home().isEditing());
    // The icon controller answers for the mode in both generations, even where the switch itself
    // belongs to the manager.
    EXPECT_TRUE(send<bool>(send<id>(controller, "sharedInstance"_sel), "isEditing"_sel));

    tap(centerOf("com.test.mail"));
    EXPECT_EQ(home().foregroundApp(), std::nullopt) << "taps don't launch while editing";

    home().pressHome();  // the home button ends edit mode
    // Leaving the mode with the home button takes the same path as the programmatic switch, so a
    // replacement sees both.
    EXPECT_EQ(g_feedbackEdits, 2);
    EXPECT_FALSE(g_lastEditing);
    EXPECT_FALSE(home().isEditing());
    tap(centerOf("com.test.mail"));
    EXPECT_EQ(home().foregroundApp(), "com.test.mail");
}

TEST_P(Controllers, FolderOpensOverThePagesAndClosesThroughItsController) {
    // The closing is counted and then passed on, so that the folder really closes and the checks
    // below can look at the result.
    MSHookMessageEx(objc_getClass("SBFolderController"), "folderControllerWillClose:"_sel,
                    imp([](Object* self, SEL cmd, Object* closing) {
                        g_folderCloses++;
                        g_folderCloseOriginal(self, cmd, closing);
                    }),
                    &g_folderCloseOriginal);
    ASSERT_TRUE(home().openFolder("Utilities"));
    EXPECT_EQ(home().openFolderName(), "Utilities");
    id current =
        send<id>(send<id>(objc_getClass("SBIconController"), "sharedInstance"_sel), "_currentFolderController"_sel);
    // The current controller must be the opened folder's own; the second check rules out the root
    // folder's controller.
    EXPECT_TRUE(isKindOfClass(current, objc_getClass("SBFolderController")));
    EXPECT_FALSE(isKindOfClass(current, objc_getClass("SBRootFolderController")));

    auto lists = home().lists();
    // The home screen lists its icon lists together, so the open folder's is picked out by its
    // kind.
    auto folderList = std::find_if(lists.begin(), lists.end(), [](const auto& l) { return l.kind == "folder"; });
    ASSERT_NE(folderList, lists.end());
    EXPECT_EQ(folderList->name, "Utilities");
    id maps = home().iconViewOnScreen("com.test.maps");
    ASSERT_TRUE(maps);
    // Being on screen does not say where, so the view is also looked for among those of the
    // folder's list.
    auto inFolder = home().iconViews(folderList->listView);
    EXPECT_NE(std::find(inFolder.begin(), inFolder.end(), maps), inFolder.end());

    // A tap on an app in the folder launches it; the folder stays open behind it.
    tap(centerOf("com.test.maps"));
    EXPECT_EQ(home().foregroundApp(), "com.test.maps");
    // With an app in front, the home button only returns to the home screen. The folder closes on
    // a press when no app is in front, as at the end of this test.
    home().pressHome();
    EXPECT_EQ(home().openFolderName(), "Utilities");

    home().closeFolder();
    EXPECT_EQ(g_folderCloses, 1);
    EXPECT_EQ(home().openFolderName(), std::nullopt);
    EXPECT_EQ(home().iconViewOnScreen("com.test.maps"), nullptr);

    // A tap outside the folder closes it too, and so does the home button.
    ASSERT_TRUE(home().openFolder("Utilities"));
    // The point lies outside the open folder's platter, and the tap closes the folder without
    // launching anything.
    tap(CGPointMake(20, 500));
    EXPECT_EQ(home().openFolderName(), std::nullopt);
    EXPECT_EQ(g_folderCloses, 2);
    ASSERT_TRUE(home().openFolder("Utilities"));
    home().pressHome();
    EXPECT_EQ(home().openFolderName(), std::nullopt);
    EXPECT_EQ(home().foregroundApp(), std::nullopt);
}

// The folder grows out of its icon and shrinks back into it on the clock; its title is shown
// above a platter that hides the pages behind it.
TEST_P(Controllers, FolderZoomsOutOfItsIconAndBackOnTheClock) {
    // The default device has a single folder, so the one match found over all the lists is
    // Utilities.
    id folderIcon;
    for (const auto& list : home().lists())
        for (const id& v : home().iconViews(list.listView))
            if (isKindOfClass(v, objc_getClass("SBFolderIconView"))) folderIcon = v;
    ASSERT_TRUE(folderIcon);
    // Measured before the folder opens, as the reference for both the start and the end of the
    // zoom.
    CGRect icon = home().screenFrame(folderIcon);

    ASSERT_TRUE(home().openFolder("Utilities"));
    auto folder = cast<SBFolderController>(springboard::iconController()->m_openFolderController);
    ASSERT_TRUE(folder);
    UIViewRef platter = folder->view();
    UIViewRef backdrop = springboard::iconController()->m_folderBackdrop;
    ASSERT_TRUE(platter && backdrop);
    // The clock is read straight after opening and has not been advanced since, so this is the
    // moment the zoom begins.
    double start = runloop::now();
    auto shown = [&](const UIViewRef& v, double t) {
        // The presentation frame in its superview, which is the home window.
        return v->presentationFrame(t);
    };
    // The presentation frame can be asked for at any time without moving the clock; one second
    // after the start lies beyond the end of the zoom.
    CGRect first = shown(platter, start), last = shown(platter, start + 1);
    // At the first instant the platter is centred on the icon and has its width, so it seems to
    // grow out of it.
    EXPECT_NEAR(CGRectGetMidX(first), CGRectGetMidX(icon), 0.01);
    EXPECT_NEAR(CGRectGetMidY(first), CGRectGetMidY(icon), 0.01);
    EXPECT_NEAR(first.size.width, icon.size.width, 0.01);
    EXPECT_EQ(last, platter->frame());
    // At 0.2 seconds the width lies strictly between the two ends, which a jump straight to the
    // final frame would fail.
    EXPECT_GT(shown(platter, start + 0.2).size.width, first.size.width);
    EXPECT_LT(shown(platter, start + 0.2).size.width, last.size.width);
    EXPECT_EQ(backdrop->presentationAlpha(start), 0);
    EXPECT_EQ(backdrop->presentationAlpha(start + 1), 1);
    // The home screen is 375 points wide, so a centred platter has its middle at 187.5.
    EXPECT_EQ(CGRectGetMidX(platter->frame()), 375 / 2.0);
    EXPECT_GE(platter->backgroundColor()->m_alpha, 0.95);
    // The title is a label inside the platter with a negative y, which puts it above the platter's
    // top edge.
    bool titled = false;
    for (const UIViewRef& v : platter->subviews())
        if (auto* label = dynamic_cast<UILabel*>(v.get()))
            titled = label->m_text == "Utilities" && v->frame().origin.y < 0;
    EXPECT_TRUE(titled) << "the folder's name above its platter";

    // Closed at once for the host; the views leave when the zoom back into the icon has ended.
    runloop::advance(1);
    home().closeFolder();
    EXPECT_EQ(home().openFolderName(), std::nullopt);
    // The host already reports no open folder, but the view stays in its window to be drawn
    // shrinking, and takes no touches meanwhile.
    EXPECT_TRUE(platter->window());
    EXPECT_FALSE(platter->isUserInteractionEnabled());
    double closing = runloop::now();
    // At 0.39 seconds the platter is within one point of the icon's width, so the zoom back is all
    // but over.
    EXPECT_NEAR(shown(platter, closing + 0.39).size.width, icon.size.width, 1);
    runloop::advance(0.2);
    EXPECT_TRUE(platter->window());
    // Together with the 0.2 seconds before, the clock is now 0.5 seconds past the closing, by
    // which time both views must have left.
    runloop::advance(0.3);
    EXPECT_FALSE(platter->window());
    EXPECT_FALSE(backdrop->window());
    EXPECT_TRUE(home().iconViewOnScreen("com.test.mail")) << "the pages take touches again";
}

TEST_P(Controllers, ForceTouchShowsTheMenuAndDismissRunsTheHandlerNextTurn) {
    id mail = home().iconViewOnScreen("com.test.mail");
    ASSERT_TRUE(mail);
    EXPECT_TRUE(home().forceTouch(mail));
    EXPECT_EQ(home().menuBundleID(), "com.test.mail");
    EXPECT_EQ(home().foregroundApp(), std::nullopt) << "a firm press is no tap";

    id menu = springboard::iconController()->m_forceTouchController;
    ASSERT_TRUE(isKindOfClass(menu, objc_getClass("SBUIIconForceTouchViewController")));
    id recognizer = send<id>(send<id>(menu, "dataProvider"_sel), "gestureRecognizer"_sel);
    // The menu's data provider hands out the recognizer of the very icon view that was pressed,
    // not one of its own.
    EXPECT_EQ(recognizer, send<id>(mail, "appIconForceTouchGestureRecognizer"_sel));

    bool ran = false;
    // The handler writes to a local by reference, so the loop has to be settled before this test
    // returns.
    send(menu, "dismissAnimated:withCompletionHandler:"_sel, true, std::function<void()>([&ran] { ran = true; }));
    EXPECT_EQ(home().menuBundleID(), std::nullopt);
    EXPECT_FALSE(ran) << "the handler waits for the next turn";
    runloop::settle();
    EXPECT_TRUE(ran);

    // A light press shows nothing; dismissMenu closes a shown menu.
    injectTouches(tapSequence(centerOf("com.test.notes")));
    EXPECT_EQ(home().menuBundleID(), std::nullopt);
    // A plain tap launches the app, so the home screen is brought back before Notes is pressed
    // again.
    home().pressHome();
    EXPECT_TRUE(home().forceTouch(home().iconViewOnScreen("com.test.notes")));
    EXPECT_EQ(home().menuBundleID(), "com.test.notes");
    home().dismissMenu();
    EXPECT_EQ(home().menuBundleID(), std::nullopt);
}

TEST_P(Controllers, DownwardPanOnAPageRevealsSearchUnlessDisabled) {
    id search = springboard::iconController()->m_searchGesture;
    ASSERT_TRUE(search);
    EXPECT_FALSE(send<bool>(search, "isDisabled"_sel));

    // A stroke straight down, 150 points in 0.3 seconds. With x unchanged it must not turn the
    // page, which the check on currentPage confirms.
    injectTouches(strokeSequence(CGPointMake(187, 300), CGPointMake(187, 450), 0.3));
    runloop::settle();
    EXPECT_TRUE(home().searchShown());
    EXPECT_EQ(home().currentPage(), 0);
    home().pressHome();
    EXPECT_FALSE(home().searchShown());

    // Any reason disables it; the others don't enable it again.
    send(search, "setDisabled:forReason:"_sel, true, ns::str("test"));
    // Clears a reason that was not the one set above, so "test" still stands and the gesture stays
    // disabled.
    send(search, "setDisabled:forReason:"_sel, false, ns::str("SBIconController"));
    injectTouches(strokeSequence(CGPointMake(187, 300), CGPointMake(187, 450), 0.3));
    runloop::settle();
    EXPECT_FALSE(home().searchShown());

    // revealAnimated: shows it whatever the reasons (the extension's own path).
    send(search, "revealAnimated:"_sel, true);
    EXPECT_TRUE(home().searchShown());
}

TEST_P(Controllers, DragMovesTheIconInTheModelAndWritesTheLayout) {
    // Compared against later instead of a fixed number, since the boot may already have written
    // the layout.
    int writes = springboard::iconStateWrites();
    // Notes to the dock's third place.
    CGPoint dockCell = CGPointMake(27 + 87 * 2 + 30, 571 + 11 + 30);
    ASSERT_TRUE(home().drag("com.test.notes", dockCell));
    runloop::settle();
    EXPECT_GT(springboard::iconStateWrites(), writes);

    auto root = springboard::iconModel()->rootFolder();
    // The bundle IDs are gathered in list order, since the place in the dock matters as much as
    // being in it.
    std::vector<std::string> dock;
    for (const id& icon : root->dock()->icons()) dock.push_back(ns::text(send<id>(icon, "applicationBundleID"_sel)));
    EXPECT_EQ(dock, (std::vector<std::string>{"com.test.phone", "com.test.safari", "com.test.notes"}));

    std::string error;
    // Read back from the disk, so the check covers the written file and not only the model in
    // memory.
    id state = ns::readPropertyList(m_device + "/var/mobile/Library/SpringBoard/IconState.plist", &error);
    ASSERT_TRUE(state) << error;
    id buttonBar = ns::asDictionary(state)->get("buttonBar");
    EXPECT_TRUE(ns::equal(buttonBar, ns::strings({"com.test.phone", "com.test.safari", "com.test.notes"})))
        << ns::describe(buttonBar);

    // The view follows the model: Notes is shown in the dock now.
    CGRect frame = home().screenFrame(home().iconViewOnScreen("com.test.notes"));
    // The same 571 from which the dock target above was worked out, so a view at or below it lies
    // in the dock.
    EXPECT_GE(frame.origin.y, 571);

    // Within a page: Mail to the second row's first cell.
    ASSERT_TRUE(home().drag("com.test.mail", CGPointMake(57, 20 + 14 + 90 + 30)));
    auto page = root->lists().at(0);
    EXPECT_EQ(ns::text(send<id>(page->icons().back(), "applicationBundleID"_sel)), "com.test.mail");
}

TEST_P(Controllers, CoverSheetAndLock) {
    MSHookMessageEx(objc_getClass("SBIconController"), "_coverSheetDidPresent:"_sel,
                    imp([](Object* self, SEL cmd, Object* arg) {
                        g_coverSheetPresents++;
                        g_coverSheetOriginal(self, cmd, arg);
                    }),
                    &g_coverSheetOriginal);
    // The shared instance reached by class name, as an extension gets it, must be the object the
    // host itself uses.
    auto manager = springboard::coverSheetManager();
    EXPECT_EQ(send<id>(objc_getClass("SBCoverSheetPresentationManager"), "sharedInstance"_sel), manager);

    home().presentCoverSheet();
    // One presentation and one cleanup with nothing left presented: the call brings the cover
    // sheet up and takes it away again.
    EXPECT_EQ(g_coverSheetPresents, 1);
    EXPECT_EQ(manager->m_cleanups, 1);
    EXPECT_FALSE(manager->isPresented());

    home().lock();
    EXPECT_TRUE(home().isLocked());
    EXPECT_TRUE(send<bool>(sharedApplication(), "isLocked"_sel));
    // Locking presents the cover sheet through the same method, a second time, but keeps it up:
    // its cleanup comes with the unlocking below, when m_cleanups reaches 2.
    EXPECT_EQ(g_coverSheetPresents, 2);
    // Mail keeps its place beneath the cover sheet, so the tap is well aimed and fails only
    // because something lies above it.
    tap(centerOf("com.test.mail"));
    EXPECT_EQ(home().foregroundApp(), std::nullopt) << "the cover sheet takes the touches";
    home().unlock();
    EXPECT_FALSE(home().isLocked());
    EXPECT_EQ(manager->m_cleanups, 2);
    tap(centerOf("com.test.mail"));
    EXPECT_EQ(home().foregroundApp(), "com.test.mail");
}

TEST_P(Controllers, StatusBarWindowAndItsTapDoNothing) {
    EXPECT_TRUE(isKindOfClass(sharedApplication(), objc_getClass("SpringBoard")));
    auto window = springboard::iconController()->m_statusBarWindow;
    ASSERT_TRUE(window);
    // Its own window at the status bar level, a strip 20 points high across the full width, with
    // the bar as its one subview.
    EXPECT_EQ(window->windowLevel(), UIWindowLevelStatusBar);
    EXPECT_EQ(window->frame(), CGRectMake(0, 0, 375, 20));
    ASSERT_EQ(window->subviews().size(), 1u);
    EXPECT_TRUE(isKindOfClass(window->subviews()[0], UIStatusBarClass()));

    // Neither search nor an app may come up, either of which would show the tap reaching something
    // else.
    home().statusBarTap();
    runloop::settle();
    EXPECT_FALSE(home().searchShown());
    EXPECT_EQ(home().foregroundApp(), std::nullopt);
}

TEST_P(Controllers, HomeButtonScrollsBackToTheFirstPage) {
    // Thirty more apps cannot fit beside the first seven on one page of 24, so a second page must
    // appear.
    for (int i = 0; i < 30; i++) home().install("com.test.extra" + std::to_string(i), "Extra" + std::to_string(i), "");
    // Fatal on failure, because scrolling to page 1, the second one counted from 0, needs that
    // page.
    ASSERT_GE(home().pageCount(), 2);
    home().scrollToPage(1);
    EXPECT_EQ(home().currentPage(), 1);
    home().pressHome();
    EXPECT_EQ(home().currentPage(), 0);
}

TEST_P(Controllers, BadgesFollowTheNotificationSettings) {
    id controller = send<id>(objc_getClass("SBIconController"), "sharedInstance"_sel);
    // The question about badges takes the model's icon, so it is fetched from the view first.
    id mailIcon = send<id>(home().iconViewOnScreen("com.test.mail"), "icon"_sel);
    home().setBadge("com.test.mail", ns::integer(3));
    runloop::settle();
    EXPECT_EQ(home().badgeText(home().iconViewOnScreen("com.test.mail")), "3");
    EXPECT_TRUE(send<bool>(controller, "iconAllowsBadging:"_sel, mailIcon));

    home().setBadgesEnabled("com.test.mail", false);
    runloop::settle();
    EXPECT_FALSE(send<bool>(controller, "iconAllowsBadging:"_sel, mailIcon));
    // Switching the setting off hides the badge but does not discard its value: it reads 3 again
    // below without being set anew.
    EXPECT_EQ(home().badgeText(home().iconViewOnScreen("com.test.mail")), std::nullopt);
    home().setBadgesEnabled("com.test.mail", true);
    runloop::settle();
    EXPECT_EQ(home().badgeText(home().iconViewOnScreen("com.test.mail")), "3");
}

// Names the two runs by generation instead of by index, so a failure shows which one it belongs
// to.
INSTANTIATE_TEST_SUITE_P(Generations, Controllers, ::testing::Values(Generation::Legacy, Generation::Modern),
                         [](const auto& info) { return info.param == Generation::Legacy ? "Legacy" : "Modern"; });

}  // namespace
