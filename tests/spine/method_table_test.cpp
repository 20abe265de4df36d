// The method table takes effect row by row on the host that has the row's class and method,
// and is void on the other; replacements keep reaching the host's own implementations.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/uikit/UIGestureRecognizer.h"
#include "springboard/HomeScreen.h"
#include "tests/spine/Device.h"

using namespace objc;
using springboard::Generation;

namespace {

enum class Kind { Replaced, Added };
enum class On { Both, LegacyOnly, ModernOnly };

struct Row {
    int number;
    const char* cls;
    const char* selector;
    Kind kind;
    On host;  // where the host has the class and, for a replaced row, the method
};

// The extension's table as the system gives it.
const Row kRows[] = {
    {1, "SBFolderController", "viewDidLayoutSubviews", Kind::Replaced, On::Both},
    {2, "SBFolderController", "folderControllerWillClose:", Kind::Replaced, On::Both},
    {3, "SBIconListModel", "insertIcon:atIndex:", Kind::Replaced, On::Both},
    {4, "SBIconListModel", "insertIcon:atIndex:options:", Kind::Replaced, On::Both},
    {5, "SBIconView", "cairnInit", Kind::Added, On::Both},
    {6, "SBIconView", "initWithContentType:", Kind::Replaced, On::Both},
    {7, "SBIconView", "addGesturesAndInteractionsIfNecessary", Kind::Replaced, On::Both},
    {8, "SBIconView", "didMoveToWindow", Kind::Replaced, On::Both},
    {9, "SBIconView", "hideIfNecessary", Kind::Added, On::Both},
    {10, "SBIconView", "didSwipe", Kind::Added, On::Both},
    {11, "SBIconView", "prepareForReuse", Kind::Replaced, On::Both},
    {12, "SBIconView", "expandIcon:", Kind::Added, On::Both},
    {13, "SBIconView", "expandSubiconsLeftEdge:rightEdge:topRow:bottomRow:animated:", Kind::Added, On::Both},
    {14, "SBIconView", "collapseSubicons:", Kind::Added, On::Both},
    {15, "SBIconView", "removeGrabbers", Kind::Added, On::Both},
    {16, "SBIconView", "createGrabbersIfNecessary", Kind::Added, On::Both},
    {17, "SBIconView", "setIconContentScale:", Kind::Replaced, On::Both},
    {18, "SBIconView", "createGrabberForIndex:", Kind::Added, On::Both},
    {19, "SBIconView", "touchesBegan:withEvent:", Kind::Replaced, On::Both},
    {20, "SBIconView", "grabbers", Kind::Added, On::Both},
    {21, "SBIconView", "setGrabbers:", Kind::Added, On::Both},
    {22, "SBIconView", "subicons", Kind::Added, On::Both},
    {23, "SBIconView", "setSubicons:", Kind::Added, On::Both},
    {24, "SBIconView", "cairnSwipeGesture", Kind::Added, On::Both},
    {25, "SBIconView", "setCairnSwipeGesture:", Kind::Added, On::Both},
    {26, "SBIconTapGestureRecognizer", "touchesEnded:withEvent:", Kind::Replaced, On::Both},
    {27, "SBSearchGesture", "init", Kind::Replaced, On::Both},
    {28, "SBSearchGesture", "setDisabled:forReason:", Kind::Replaced, On::Both},
    {29, "SBIconScrollView", "setContentOffset:", Kind::Replaced, On::Both},
    {30, "SBDockView", "didMoveToWindow", Kind::Replaced, On::Both},
    {31, "UIStatusBar", "initWithFrame:", Kind::Replaced, On::Both},
    {32, "SBIconController", "iconAllowsBadging:", Kind::Replaced, On::Both},
    {33, "SBIconController", "handleHomeButtonTap", Kind::Replaced, On::Both},
    {34, "SBIconController", "iconTapped:", Kind::Replaced, On::LegacyOnly},
    {35, "SBIconController", "setIsEditing:withFeedbackBehavior:", Kind::Replaced, On::LegacyOnly},
    {36, "SBIconController", "_coverSheetDidPresent:", Kind::Replaced, On::Both},
    {37, "SBHIconManager", "setEditing:withFeedbackBehavior:", Kind::Replaced, On::ModernOnly},
    {38, "SBHIconManager", "iconTapped:", Kind::Replaced, On::ModernOnly},
    {39, "SBIconDragManager", "iconViewWillBeginDrag:session:", Kind::Replaced, On::Both},
    {40, "SBCoverSheetPresentationManager", "_cleanupIconAnimator", Kind::Replaced, On::Both},
    {41, "SBIconListView", "didMoveToWindow", Kind::Replaced, On::Both},
    {42, "SBIconListView", "hitTest:withEvent:", Kind::Replaced, On::Both},
    {43, "SBIconListView", "configureIconView:forIcon:", Kind::Replaced, On::ModernOnly},
    {44, "SBNotificationDefaults", "_bindAndRegisterDefaults", Kind::Replaced, On::Both},
    {45, "SBApplicationIcon", "initWithApplication:", Kind::Replaced, On::Both},
    {46, "SBApplicationIcon", "updateGrabberIndexes", Kind::Added, On::Both},
    {47, "SBApplicationIcon", "badgeNumberOrString", Kind::Replaced, On::Both},
    {48, "SBApplicationIcon", "accessoryTextForLocation:", Kind::Replaced, On::Both},
    {49, "SBApplicationIcon", "accessoryTypeForLocation:", Kind::Replaced, On::Both},
    {50, "SBApplicationIcon", "noteBadgeDidChange", Kind::Replaced, On::Both},
    {51, "SBApplicationIcon", "setBadge:", Kind::Replaced, On::Both},
    {52, "SBApplicationIcon", "completeUninstall", Kind::Replaced, On::Both},
    {53, "SBApplicationIcon", "grabberIndexes", Kind::Added, On::Both},
    {54, "SBApplicationIcon", "setGrabberIndexes:", Kind::Added, On::Both},
    {55, "SBApplicationIcon", "folder", Kind::Added, On::Both},
    {56, "SBApplicationIcon", "setFolder:", Kind::Added, On::Both},
    {57, "SBApplication", "setBadgeNumberOrString:", Kind::Replaced, On::Both},
    {58, "SBApplication", "setBadgeValue:", Kind::Replaced, On::Both},
    {59, "SBFloatingDockPlatterView", "setClipsToBounds:", Kind::Replaced, On::ModernOnly},
    {60, "SBFloatingDockPlatterView", "setSubstitutedBackdropView:", Kind::Replaced, On::ModernOnly},
    {61, "SBFloatingDockPlatterView", "substitutedBackdropView", Kind::Replaced, On::ModernOnly},
    {62, "SBUIForceTouchGestureRecognizer", "touchesBegan:withEvent:", Kind::Replaced, On::Both},
    {63, "SBUIForceTouchGestureRecognizer", "oldView", Kind::Added, On::Both},
    {64, "SBUIForceTouchGestureRecognizer", "setOldView:", Kind::Added, On::Both},
    {65, "SBUIIconForceTouchViewController", "dismissAnimated:withCompletionHandler:", Kind::Replaced, On::Both},
    {66, "SpringBoard", "applicationDidFinishLaunching:", Kind::Replaced, On::Both},
    {67, "SBIconViewMap", "configureIconView:", Kind::Replaced, On::LegacyOnly},
};

bool onHost(On on, Generation g) { return on == On::Both || (on == On::LegacyOnly) == (g == Generation::Legacy); }

// Whether the implementation the class answers with lives in the extension's library.
bool implementedByExtension(Class cls, SEL sel) {
    const Method* m = class_getInstanceMethod(cls, sel);
    Dl_info info{};
    if (!m || !dladdr(reinterpret_cast<void*>(m->imp.load()), &info) || !info.dli_fname) return false;
    std::string file = info.dli_fname;
    return file.find("Cairn.dylib") != std::string::npos;
}

class MethodTable : public testing::TestWithParam<Generation> {};

TEST_P(MethodTable, EachRowTakesEffectExactlyWhereTheHostHasItsClassAndMethod) {
    spine::Device device;
    device.boot(GetParam());
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::to_string(row.number) + " " + row.cls + " " + row.selector);
        Class cls = objc_getClass(row.cls);
        SEL sel = sel_registerName(row.selector);
        bool expected = onHost(row.host, GetParam()) || (row.kind == Kind::Added && cls);
        EXPECT_EQ(implementedByExtension(cls, sel), expected);
        if (!expected && cls) {
            EXPECT_EQ(class_getInstanceMethod(cls, sel), nullptr) << "a void row adds nothing";
        }
    }
}

// SBIconTapGestureRecognizer only inherits touchesEnded:withEvent: from the tap recogniser; the
// replacement's saved original reaches the inherited implementation, so a tap still launches.
TEST_P(MethodTable, AReplacedInheritedMethodStillReachesTheHostsImplementation) {
    spine::Device device;
    device.boot(GetParam());
    Class tap = objc_getClass("SBIconTapGestureRecognizer");
    ASSERT_TRUE(implementedByExtension(tap, "touchesEnded:withEvent:"_sel));
    auto& home = springboard::HomeScreen::shared();
    id view = home.iconViewOnScreen("com.apple.mobilecal");
    ASSERT_TRUE(view);
    CGRect frame = home.screenFrame(view);
    injectTouches(tapSequence(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame))));
    ASSERT_EQ(home.launchedApps().size(), 1u);
    EXPECT_EQ(home.launchedApps()[0], "com.apple.mobilecal");
}

INSTANTIATE_TEST_SUITE_P(Hosts, MethodTable, testing::Values(Generation::Legacy, Generation::Modern),
                         [](const auto& info) { return info.param == Generation::Legacy ? "Legacy" : "Modern"; });

}  // namespace
