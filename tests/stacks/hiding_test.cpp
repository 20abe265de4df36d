// Sub-apps never stand on a page, in the dock or in a folder: not after boot, not when installed,
// not after a folder lays out; switching stacks off brings them back.
#include <gtest/gtest.h>

#include "platform/dispatch/dispatch.h"
#include "sim/Dump.h"
#include "sim/PlistJson.h"
#include "springboard/HomeScreen.h"
#include "tests/stacks/StackSim.h"

using namespace objc::literals;

namespace stacks {
namespace {

const char* const kHosts[] = {"modern", "legacy"};

// A sub-app from the second page, one from the dock, one from the Utilities folder, and one
// not installed yet (start-up drops it from the list; an outside caller may name it again).
const std::string kPage = "com.example.chess", kDock = "com.apple.Music", kFolder = "com.apple.calculator",
                  kFresh = "com.example.fresh";
const json kStacks = json::array({json::array({"com.apple.reminders", kPage, kDock, kFolder, kFresh})});
const std::vector<std::string> kFolderRest = {"com.apple.compass", "com.apple.VoiceMemos", "com.apple.measure"};

std::vector<std::string> bundleIDs(const json& list) {
    std::vector<std::string> ids;
    for (const json& icon : list.at("icons")) ids.push_back(icon.at("bundleID").is_null() ? "" : icon.at("bundleID"));
    return ids;
}

class SubAppHiding : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Hosts, SubAppHiding, ::testing::ValuesIn(kHosts));

TEST_P(SubAppHiding, SubAppsStayOffPagesDockAndFoldersUntilStacksAreOff) {
    SimDevice device;
    SimResult r = device.run(withStacks(kStacks) +
                                 "dump\n"
                                 "open-folder Utilities\ndump\nclose-folder\n"
                                 "defaults write enabled bool false\nrestart\ndump\n",
                             {"--host", GetParam()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u);
    const json &booted = r.dumps[0], &inFolder = r.dumps[1], &off = r.dumps[2];

    for (const std::string& app : {kPage, kDock, kFolder}) EXPECT_FALSE(onAnyList(booted, app)) << app;
    EXPECT_TRUE(onAnyList(booted, "com.apple.reminders"));
    EXPECT_EQ(listOf(booted, "dock")->at("icons").size(), 3u);
    // The folder holds the others, without a gap.
    const json* folder = listOf(inFolder, "folder");
    ASSERT_TRUE(folder);
    EXPECT_EQ(bundleIDs(*folder), kFolderRest);

    // Stacks off: the lists take them in again.
    for (const std::string& app : {kPage, kDock, kFolder}) EXPECT_TRUE(onAnyList(off, app)) << app;
}

// The host installs an app that an outside caller has just made a sub-app: its list refuses the
// icon; another app finds its place as usual.
TEST_P(SubAppHiding, AnInstalledSubAppIsRefusedByTheLists) {
    BootedDevice device(generationNamed(GetParam()), json::object());
    id controller = objc::send<id>(objc::objc_getClass("CairnIconController"), "sharedInstance"_sel);
    ASSERT_TRUE(controller);
    std::string error;
    objc::send(controller, "setCairnFolders:"_sel, sim::fromJson(kStacks, &error));
    auto& home = springboard::HomeScreen::shared();
    ASSERT_TRUE(home.install(kFresh, "Fresh", "public.app-category.games"));
    ASSERT_TRUE(home.install("com.example.other", "Other", "public.app-category.games"));
    runloop::settle();
    json dump = json::parse(sim::dumpState().dump());
    EXPECT_FALSE(onAnyList(dump, kFresh));
    EXPECT_TRUE(onAnyList(dump, "com.example.other"));
    EXPECT_FALSE(home.iconViewOnScreen(kFresh));
}

// A folder that holds a sub-app (it came in while stacks were off) drops it at its next layout
// and closes the gap.
TEST_P(SubAppHiding, AFolderDropsItsSubAppsWhenItLaysOut) {
    SimDevice device;
    SimResult r = device.run("defaults write enabled bool false\n" + withStacks(kStacks) +
                                 "open-folder Utilities\ndump\nclose-folder\n"
                                 "defaults write enabled bool true\nopen-folder Utilities\ndump\n",
                             {"--host", GetParam()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u);
    const json* before = listOf(r.dumps[0], "folder");
    const json* after = listOf(r.dumps[1], "folder");
    ASSERT_TRUE(before && after);
    ASSERT_EQ(bundleIDs(*before)[0], kFolder);
    EXPECT_EQ(bundleIDs(*after), kFolderRest);
    for (size_t i = 0; i < kFolderRest.size(); i++)
        EXPECT_EQ(after->at("icons")[i].at("frame"), before->at("icons")[i].at("frame")) << i;
}

}  // namespace
}  // namespace stacks
