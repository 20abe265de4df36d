// Boots each generation and checks, through the runtime, which of the classes and selectors the
// extension installs on exist there: the host must offer every method it replaces on the
// generations that have it, none that the generation lacks, and none that the extension adds.
#include <gtest/gtest.h>

#include <string>

#include "runtime/objc.h"
#include "springboard/SpringBoard.h"
#include "springboard/tests/ControllerTestDevice.h"

using namespace objc;
using springboard::Generation;

namespace {

// Kind only chooses the word "added" or "replaced" in a failure message. What a row demands of the
// host comes from its On value alone, so the two must be kept in step by hand.
enum class Kind { Replaced, Added };
// Each value names the generations on which a lookup must succeed, as turned into a yes or no by
// expected(). LegacyOnly and ModernOnly also demand that the method is missing on the other
// generation, not merely that it is present on their own.
enum class On { Both, LegacyOnly, ModernOnly, Neither };

// One expectation about one method. The class and selector are plain strings looked up at run
// time, so the compiler can't check their spelling, and the colons count. Take most care in
// Neither rows, where finding nothing is the expected result. The number serves only to identify
// the row in a failure message.
struct Row {
    int number;
    const char* cls;
    const char* selector;
    Kind kind;
    On on;  // which generations' hosts have it (added methods: neither)
};

constexpr Kind R = Kind::Replaced;
constexpr Kind A = Kind::Added;

// A method that sits on different classes in the two generations takes two rows: iconTapped: is
// row 34 for SBIconController on Legacy and row 38 for SBHIconManager on Modern. Adding or
// dropping a row also means changing the count asserted at the start of the table test.
const Row kRows[] = {
    {1, "SBFolderController", "viewDidLayoutSubviews", R, On::Both},
    {2, "SBFolderController", "folderControllerWillClose:", R, On::Both},
    {3, "SBIconListModel", "insertIcon:atIndex:", R, On::Both},
    {4, "SBIconListModel", "insertIcon:atIndex:options:", R, On::Both},
    {5, "SBIconView", "cairnInit", A, On::Neither},
    {6, "SBIconView", "initWithContentType:", R, On::Both},
    {7, "SBIconView", "addGesturesAndInteractionsIfNecessary", R, On::Both},
    {8, "SBIconView", "didMoveToWindow", R, On::Both},
    {9, "SBIconView", "hideIfNecessary", A, On::Neither},
    {10, "SBIconView", "didSwipe", A, On::Neither},
    {11, "SBIconView", "prepareForReuse", R, On::Both},
    {12, "SBIconView", "expandIcon:", A, On::Neither},
    {13, "SBIconView", "expandSubiconsLeftEdge:rightEdge:topRow:bottomRow:animated:", A, On::Neither},
    {14, "SBIconView", "collapseSubicons:", A, On::Neither},
    {15, "SBIconView", "removeGrabbers", A, On::Neither},
    {16, "SBIconView", "createGrabbersIfNecessary", A, On::Neither},
    {17, "SBIconView", "setIconContentScale:", R, On::Both},
    {18, "SBIconView", "createGrabberForIndex:", A, On::Neither},
    {19, "SBIconView", "touchesBegan:withEvent:", R, On::Both},
    {20, "SBIconView", "grabbers", A, On::Neither},
    {21, "SBIconView", "setGrabbers:", A, On::Neither},
    {22, "SBIconView", "subicons", A, On::Neither},
    {23, "SBIconView", "setSubicons:", A, On::Neither},
    {24, "SBIconView", "cairnSwipeGesture", A, On::Neither},
    {25, "SBIconView", "setCairnSwipeGesture:", A, On::Neither},
    {26, "SBIconTapGestureRecognizer", "touchesEnded:withEvent:", R, On::Both},
    {27, "SBSearchGesture", "init", R, On::Both},
    {28, "SBSearchGesture", "setDisabled:forReason:", R, On::Both},
    {29, "SBIconScrollView", "setContentOffset:", R, On::Both},
    {30, "SBDockView", "didMoveToWindow", R, On::Both},
    {31, "UIStatusBar", "initWithFrame:", R, On::Both},
    {32, "SBIconController", "iconAllowsBadging:", R, On::Both},
    {33, "SBIconController", "handleHomeButtonTap", R, On::Both},
    {34, "SBIconController", "iconTapped:", R, On::LegacyOnly},
    {35, "SBIconController", "setIsEditing:withFeedbackBehavior:", R, On::LegacyOnly},
    {36, "SBIconController", "_coverSheetDidPresent:", R, On::Both},
    {37, "SBHIconManager", "setEditing:withFeedbackBehavior:", R, On::ModernOnly},
    {38, "SBHIconManager", "iconTapped:", R, On::ModernOnly},
    {39, "SBIconDragManager", "iconViewWillBeginDrag:session:", R, On::Both},
    {40, "SBCoverSheetPresentationManager", "_cleanupIconAnimator", R, On::Both},
    {41, "SBIconListView", "didMoveToWindow", R, On::Both},
    {42, "SBIconListView", "hitTest:withEvent:", R, On::Both},
    {43, "SBIconListView", "configureIconView:forIcon:", R, On::ModernOnly},
    {44, "SBNotificationDefaults", "_bindAndRegisterDefaults", R, On::Both},
    {45, "SBApplicationIcon", "initWithApplication:", R, On::Both},
    {46, "SBApplicationIcon", "updateGrabberIndexes", A, On::Neither},
    {47, "SBApplicationIcon", "badgeNumberOrString", R, On::Both},
    {48, "SBApplicationIcon", "accessoryTextForLocation:", R, On::Both},
    {49, "SBApplicationIcon", "accessoryTypeForLocation:", R, On::Both},
    {50, "SBApplicationIcon", "noteBadgeDidChange", R, On::Both},
    {51, "SBApplicationIcon", "setBadge:", R, On::Both},
    {52, "SBApplicationIcon", "completeUninstall", R, On::Both},
    {53, "SBApplicationIcon", "grabberIndexes", A, On::Neither},
    {54, "SBApplicationIcon", "setGrabberIndexes:", A, On::Neither},
    {55, "SBApplicationIcon", "folder", A, On::Neither},
    {56, "SBApplicationIcon", "setFolder:", A, On::Neither},
    {57, "SBApplication", "setBadgeNumberOrString:", R, On::Both},
    {58, "SBApplication", "setBadgeValue:", R, On::Both},
    {59, "SBFloatingDockPlatterView", "setClipsToBounds:", R, On::ModernOnly},
    {60, "SBFloatingDockPlatterView", "setSubstitutedBackdropView:", R, On::ModernOnly},
    {61, "SBFloatingDockPlatterView", "substitutedBackdropView", R, On::ModernOnly},
    {62, "SBUIForceTouchGestureRecognizer", "touchesBegan:withEvent:", R, On::Both},
    {63, "SBUIForceTouchGestureRecognizer", "oldView", A, On::Neither},
    {64, "SBUIForceTouchGestureRecognizer", "setOldView:", A, On::Neither},
    {65, "SBUIIconForceTouchViewController", "dismissAnimated:withCompletionHandler:", R, On::Both},
    {66, "SpringBoard", "applicationDidFinishLaunching:", R, On::Both},
    {67, "SBIconViewMap", "configureIconView:", R, On::LegacyOnly},
};

// Turns a row's On value into the lookup result wanted on generation g. Row 67 is LegacyOnly, so
// it gives true on Legacy and false on Modern.
bool expected(On on, Generation g) {
    switch (on) {
        case On::Both:
            return true;
        case On::LegacyOnly:
            return g == Generation::Legacy;
        case On::ModernOnly:
            return g == Generation::Modern;
        case On::Neither:
            return false;
    }
    // Reached only if on holds something other than the four enumerators; it gives the function a
    // return value on that path too.
    return false;
}

// The test parameter is the generation to boot, so each test body runs once per generation and
// reads the current one with GetParam().
class HostInterface : public ::testing::TestWithParam<Generation> {
protected:
    void SetUp() override {
        springboard::BootOptions options;
        options.device = springboard::controllertest::makeTestDevice();
        options.generation = GetParam();
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so a failed boot is reported
        // with its error text and not as a long list of missing classes.
        ASSERT_TRUE(springboard::boot(options, &error)) << error;
    }
};

TEST_P(HostInterface, TableRowsExistExactlyOnTheirGeneration) {
    // Guards against a row being lost or added unnoticed, since the loop below would pass just as
    // well over a shorter table.
    ASSERT_EQ(std::size(kRows), 67u);
    Generation g = GetParam();
    for (const Row& row : kRows) {
        Class cls = objc_getClass(row.cls);
        SEL sel = sel_registerName(row.selector);
        // A missing class counts as a missing method, and the && stops before the lookup is made
        // on a null class. For row 37 on Legacy this gives false, which is what ModernOnly expects
        // there.
        bool has = cls && class_getInstanceMethod(cls, sel) != nullptr;
        // This compares in both directions: a method that turns up where it should be absent fails
        // just like a missing one. EXPECT lets the loop go on, so one run lists all the rows that
        // differ.
        EXPECT_EQ(has, expected(row.on, g)) << "row " << row.number << ": -[" << row.cls << " " << row.selector << "] ("
                                            << (row.kind == Kind::Added ? "added" : "replaced") << ")";
    }
}

TEST_P(HostInterface, GenerationClasses) {
    // Comparing each lookup with modern or !modern checks presence on one generation and absence
    // on the other in the same line.
    bool modern = GetParam() == Generation::Modern;
    EXPECT_EQ(objc_getClass("SBHIconManager") != nullptr, modern);
    EXPECT_EQ(objc_getClass("SBFloatingDockView") != nullptr, modern);
    EXPECT_EQ(objc_getClass("SBFloatingDockViewController") != nullptr, modern);
    EXPECT_EQ(objc_getClass("SBFloatingDockPlatterView") != nullptr, modern);
    EXPECT_EQ(objc_getClass("SBIconViewMap") != nullptr, !modern);

    Class controller = objc_getClass("SBIconController");
    // The class is needed by the method lookups below and is also the receiver of sharedInstance,
    // so the test stops here without it.
    ASSERT_TRUE(controller);
    EXPECT_EQ(class_getInstanceMethod(controller, "iconManager"_sel) != nullptr, modern);
    EXPECT_EQ(class_getInstanceMethod(controller, "model"_sel) != nullptr, !modern);
    EXPECT_EQ(class_getInstanceMethod(controller, "setIsEditing:"_sel) != nullptr, !modern);
    // These three are asked for without regard to the generation, so both hosts must have them on
    // SBIconController itself.
    EXPECT_TRUE(class_getInstanceMethod(controller, "isEditing"_sel));
    EXPECT_TRUE(class_getInstanceMethod(controller, "_currentFolderController"_sel));
    EXPECT_TRUE(class_getInstanceMethod(controller, "_rootFolderController"_sel));

    // The model is reached by a different path on each generation: Modern goes from the shared
    // controller through iconManager to iconModel, while Legacy asks the controller for model
    // directly.
    id model = modern
                   ? send<id>(send<id>(send<id>(controller, "sharedInstance"_sel), "iconManager"_sel), "iconModel"_sel)
                   : send<id>(send<id>(controller, "sharedInstance"_sel), "model"_sel);
    ASSERT_TRUE(model);
    // The lookup by bundle identifier has a different selector on each generation's model. The
    // model must respond to its own and, in the check after it, not to the other's.
    SEL lookup = modern ? "leafIconForIdentifier:"_sel : "applicationIconForBundleIdentifier:"_sel;
    EXPECT_TRUE(respondsToSelector(model, lookup));
    EXPECT_FALSE(
        respondsToSelector(model, modern ? "applicationIconForBundleIdentifier:"_sel : "leafIconForIdentifier:"_sel));
}

// The lambda supplies the last part of the test name, so a failure reads as
// Generations/HostInterface.GenerationClasses/Modern and not as a bare index.
INSTANTIATE_TEST_SUITE_P(Generations, HostInterface, ::testing::Values(Generation::Legacy, Generation::Modern),
                         [](const auto& info) { return info.param == Generation::Legacy ? "Legacy" : "Modern"; });

}  // namespace
