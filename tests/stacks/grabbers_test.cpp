// Grabbers on parent icons: their frames in each indicator mode, their rebuild when the icon's
// content scale changes, and their presence right after every boot.
#include <gtest/gtest.h>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIView.h"
#include "sim/Dump.h"
#include "springboard/HomeScreen.h"
#include "tests/stacks/StackSim.h"

using namespace objc::literals;

namespace stacks {
namespace {

const char* const kHosts[] = {"modern", "legacy"};

const std::string P = "com.apple.reminders";
const std::string A = "com.example.chess", B = "com.example.tilepuzzle", D = "com.example.recipes",
                  E = "com.example.clips";
// Slots 1, 2 and 4 filled, slot 3 empty, and an entry past the fourth slot.
const json kStack = json::array({json::array({P, A, B, "", D, E})});

struct Grabber {
    std::vector<double> frame;
    json image;
};

struct IndicatorCase {
    const char* name;
    json settings;  // written with `defaults write` before the restart
    bool rightToLeft;
    std::vector<Grabber> grabbers;  // in slot order 1, 2, 4, 5
};

void PrintTo(const IndicatorCase& c, std::ostream* os) { *os << c.name; }

const IndicatorCase kIndicatorCases[] = {
    // A 60-wide view at scale 1: inset 15, thickness 4, side 30; the fifth entry at the corner.
    {"Grabbers",
     json::object(),
     false,
     {{{15, -4, 30, 30}, nullptr},
      {{34, 15, 30, 30}, nullptr},
      {{-4, 15, 30, 30}, nullptr},
      {{-4, 34, 30, 30}, nullptr}}},
    // Right-to-left: slots 2 and 4 change sides.
    {"GrabbersRightToLeft",
     json::object(),
     true,
     {{{15, -4, 30, 30}, nullptr},
      {{-4, 15, 30, 30}, nullptr},
      {{34, 15, 30, 30}, nullptr},
      {{-4, 34, 30, 30}, nullptr}}},
    // Previews: inset 10, side 40, each showing its sub-app's icon.
    {"Previews",
     {{"visualIndicator", "previews"}},
     false,
     {{{10, -4, 40, 40}, A}, {{24, 10, 40, 40}, B}, {{-4, 10, 40, 40}, D}, {{-4, 24, 40, 40}, E}}},
    {"None", {{"visualIndicator", "none"}}, false, {}},
    {"Disabled", {{"enabled", false}}, false, {}},
};

std::string defaultsWrites(const json& settings) {
    std::string script;
    for (const auto& [key, value] : settings.items())
        script += "defaults write " + key + " " + (value.is_boolean() ? "bool " : "string ") +
                  (value.is_boolean() ? (value.get<bool>() ? "true" : "false") : value.get<std::string>()) + "\n";
    return script;
}

class GrabberModes : public ::testing::TestWithParam<std::tuple<IndicatorCase, const char*>> {};

TEST_P(GrabberModes, FramesAndImagesOnTheParent) {
    const auto& [c, host] = GetParam();
    SimDevice device;
    std::vector<std::string> options = {"--host", host};
    if (c.rightToLeft) options.push_back("--rtl");
    SimResult r = device.run(defaultsWrites(c.settings) + withStacks(kStack) + "dump\n", options);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    const json* parent = findIcon(r.dumps[0], P);
    ASSERT_TRUE(parent);
    const json& grabbers = parent->at("grabbers");
    ASSERT_EQ(grabbers.size(), c.grabbers.size()) << grabbers;
    for (size_t i = 0; i < c.grabbers.size(); i++) {
        EXPECT_EQ(grabbers[i].at("frame"), c.grabbers[i].frame) << i;
        EXPECT_EQ(grabbers[i].at("image"), c.grabbers[i].image) << i;
    }
    // Icons without a stack of their own carry none.
    for (const json& list : r.dumps[0].at("lists"))
        for (const json& icon : list.at("icons"))
            if (icon.at("bundleID") != P) {
                EXPECT_TRUE(icon.at("grabbers").empty()) << icon.at("bundleID");
            }
}

INSTANTIATE_TEST_SUITE_P(Modes, GrabberModes,
                         ::testing::Combine(::testing::ValuesIn(kIndicatorCases), ::testing::ValuesIn(kHosts)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

// --- In process: the content scale, driven through the host's own method -----------------------

class GrabberScale : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Hosts, GrabberScale, ::testing::ValuesIn(kHosts));

json grabberFrames(const std::string& bundleID) {
    json frames = json::array();
    json dump = json::parse(sim::dumpState().dump());
    const json* icon = findIcon(dump, bundleID);
    if (!icon) return frames;
    for (const json& g : icon->at("grabbers")) frames.push_back(g.at("frame"));
    return frames;
}

std::vector<const objc::Object*> grabberViews(const id& iconView) {
    std::vector<const objc::Object*> views;
    if (const NSArray* list = ns::asArray(objc::send<id>(iconView, "grabbers"_sel)))
        for (const id& v : *list) views.push_back(v.get());
    return views;
}

TEST_P(GrabberScale, AChangedContentScaleRebuildsTheGrabbers) {
    BootedDevice device(generationNamed(GetParam()), {{"cairnFolders", kStack}});
    id view = springboard::HomeScreen::shared().iconViewOnScreen(P);
    ASSERT_TRUE(view);
    const json atOne = {{15, -4, 30, 30}, {34, 15, 30, 30}, {-4, 15, 30, 30}, {-4, 34, 30, 30}};
    EXPECT_EQ(grabberFrames(P), atOne);

    // Half scale: inset, thickness and side halved, the margin a quarter of the width.
    objc::send(view, "setIconContentScale:"_sel, 0.5);
    runloop::settle();
    const json atHalf = {{22.5, 13, 15, 15}, {32, 22.5, 15, 15}, {13, 22.5, 15, 15}, {13, 32, 15, 15}};
    EXPECT_EQ(grabberFrames(P), atHalf);

    // The same scale again changes nothing: the very same views stay.
    std::vector<const objc::Object*> before = grabberViews(view);
    objc::send(view, "setIconContentScale:"_sel, 0.5);
    runloop::settle();
    EXPECT_EQ(grabberViews(view), before);
    EXPECT_EQ(grabberFrames(P), atHalf);

    objc::send(view, "setIconContentScale:"_sel, 1.0);
    runloop::settle();
    EXPECT_EQ(grabberFrames(P), atOne);
    // Each rebuild takes the old views off the icon view: only the listed grabbers remain on it.
    size_t onView = 0;
    for (const auto& sub : objc::cast<UIView>(view)->subviews())
        if (objc::isKindOfClass(sub.get(), objc::objc_getClass("CRGrabberAccessoryView"))) onView++;
    EXPECT_EQ(onView, 4u);
}

// --- Right after boot, every time ---------------------------------------------------------------

class GrabbersAfterBoot : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Hosts, GrabbersAfterBoot, ::testing::ValuesIn(kHosts));

// Grabber indexes are computed on the background queue while the home screen builds its views;
// whatever the threads do, every parent shows its grabbers once the boot is done.
TEST_P(GrabbersAfterBoot, EveryParentShowsItsGrabbersOnEveryBoot) {
    SimDevice device;
    const std::map<std::string, size_t> parents = {{"com.apple.mobilecal", 1},    {"com.apple.reminders", 2},
                                                   {"com.apple.Maps", 1},         {"com.apple.Preferences", 3},
                                                   {"com.example.garageband", 4}, {"com.apple.mobilephone", 1},
                                                   {"com.apple.Music", 2}};
    json stacksList = json::array({
        json::array({"com.apple.mobilecal", "com.example.runner"}),
        json::array({"com.apple.reminders", "com.example.chess", "com.example.tilepuzzle"}),
        json::array({"com.apple.Maps", "", "com.example.recipes"}),
        json::array({"com.apple.Preferences", "com.example.clips", "", "com.example.books", "com.example.translate"}),
        json::array({"com.example.garageband", "com.apple.news", "com.apple.podcasts", "com.apple.AppStore",
                     "com.apple.facetime"}),
        json::array({"com.apple.mobilephone", "", "", "", "com.apple.Health"}),
        json::array({"com.apple.Music", "com.example.pages", "com.apple.DocumentsApp"}),
    });
    std::string script = withStacks(stacksList) + "dump\n";
    const int boots = 30;
    for (int i = 1; i < boots; i++) script += "restart\ndump\n";
    SimResult r = device.run(script, {"--host", GetParam()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), size_t(boots));
    for (int i = 0; i < boots; i++)
        for (const auto& [bundleID, count] : parents) {
            const json* icon = findIcon(r.dumps[i], bundleID);
            ASSERT_TRUE(icon) << bundleID;
            EXPECT_EQ(icon->at("grabbers").size(), count) << bundleID << " on boot " << i;
        }
}

}  // namespace
}  // namespace stacks
