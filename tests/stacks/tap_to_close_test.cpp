// A tap on a page closes the open stack through the page's tap recogniser, which is switched on
// only while a stack is open; the list views of folders opened and closed in between leave no
// recogniser behind.
#include <gtest/gtest.h>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "springboard/HomeScreen.h"
#include "tests/stacks/StackSim.h"

using namespace objc::literals;

namespace stacks {
namespace {

const char* const kHosts[] = {"modern", "legacy"};
const std::string kParent = "com.apple.reminders";
const std::string kSubApp = "com.example.chess";

// The tap recognisers the extension put on a list view (the host's lists have none of their own).
std::vector<id> tapRecognisers(const id& listView) {
    std::vector<id> taps;
    id recognisers = objc::send<id>(listView, "gestureRecognizers"_sel);
    if (auto* list = ns::asArray(recognisers))
        for (const id& r : *list)
            if (dynamic_cast<UITapGestureRecognizer*>(r.get())) taps.push_back(r);
    return taps;
}

id listView(const std::string& kind) {
    for (const auto& list : springboard::HomeScreen::shared().lists())
        if (list.kind == kind && (kind != "page" || list.index == 0)) return list.listView;
    return id();
}

class TapToClose : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Hosts, TapToClose, ::testing::ValuesIn(kHosts));

TEST_P(TapToClose, APageTapClosesTheStackAfterManyFolderOpens) {
    BootedDevice device(generationNamed(GetParam()),
                        {{"cairnFolders", json::array({json::array({kParent, kSubApp})})}});
    auto& home = springboard::HomeScreen::shared();
    std::vector<objc::weak_id> folderTaps;
    for (int i = 0; i < 20; i++) {
        ASSERT_TRUE(home.openFolder("Utilities"));
        runloop::advance(0.6);
        for (const id& tap : tapRecognisers(listView("folder"))) folderTaps.push_back(tap);
        home.closeFolder();
        runloop::advance(0.6);
    }
    ASSERT_EQ(folderTaps.size(), 20u);
    for (const auto& tap : folderTaps) EXPECT_TRUE(tap.expired());

    std::vector<id> pageTaps = tapRecognisers(listView("page"));
    ASSERT_EQ(pageTaps.size(), 1u);
    EXPECT_FALSE(objc::send<bool>(pageTaps[0], "isEnabled"_sel));
    objc::send(home.iconViewOnScreen(kParent), "expandIcon:"_sel, true);
    runloop::advance(0.6);
    ASSERT_TRUE(home.iconViewOnScreen(kSubApp));
    EXPECT_TRUE(objc::send<bool>(pageTaps[0], "isEnabled"_sel));

    home.tapAt(CGPoint{200, 520});  // the page's empty sixth row
    runloop::advance(0.6);
    EXPECT_FALSE(home.iconViewOnScreen(kSubApp));
    EXPECT_FALSE(objc::send<bool>(pageTaps[0], "isEnabled"_sel));
}

}  // namespace
}  // namespace stacks
