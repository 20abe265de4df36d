// Opening and closing a stack by swipes, on both host generations: where the sub-icons go, how
// the neighbours of the parent's row and column make room, what is dimmed, and that closing puts
// everything back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "platform/coregraphics/geometry.h"
#include "sim/SampleDevice.h"
#include "tests/stacks/StackSim.h"

namespace stacks {
namespace {

const char* const kHosts[] = {"modern", "legacy"};

std::vector<double> frame(double x, double y) { return {x, y, 60, 60}; }

std::vector<double> shifted(const json& icon, double dx, double dy) {
    std::vector<double> f = icon.at("frame").get<std::vector<double>>();
    f[0] += dx;
    f[1] += dy;
    return f;
}

// Every icon of the list but `parent` is dimmed and takes no touches; the parent is untouched.
void expectDimmedBut(const json& list, const std::string& parent) {
    for (const json& icon : list.at("icons")) {
        bool isParent = icon.at("bundleID") == parent;
        EXPECT_EQ(icon.at("alpha"), isParent ? 1.0 : 0.3) << icon.at("bundleID");
        EXPECT_EQ(icon.at("interactive"), isParent) << icon.at("bundleID");
    }
}

void expectRestored(const json& list, const json& before) {
    ASSERT_EQ(list.at("icons").size(), before.at("icons").size());
    for (size_t i = 0; i < list.at("icons").size(); i++) {
        const json& icon = list.at("icons")[i];
        EXPECT_EQ(icon.at("bundleID"), before.at("icons")[i].at("bundleID"));
        EXPECT_EQ(icon.at("frame"), before.at("icons")[i].at("frame")) << icon.at("bundleID");
        EXPECT_EQ(icon.at("alpha"), 1.0) << icon.at("bundleID");
        EXPECT_EQ(icon.at("interactive"), true) << icon.at("bundleID");
        EXPECT_EQ(icon.at("grabbers"), before.at("icons")[i].at("grabbers")) << icon.at("bundleID");
    }
}

// --- The main path on the sample device --------------------------------------------------------

class StackOpenClose : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Hosts, StackOpenClose, ::testing::ValuesIn(kHosts));

// The sample page: Reminders stands at index 5 (row 1, column 1) of 18 icons, 4 to a row.
TEST_P(StackOpenClose, ASwipeOpensAParentOfFourAndASecondSwipeClosesIt) {
    SimDevice device;
    const std::string parent = "com.apple.reminders";
    const std::vector<std::string> subApps = {"com.example.chess", "com.example.tilepuzzle", "com.example.runner",
                                              "com.example.recipes"};
    SimResult r =
        device.run(withStacks(json::array({json::array({parent, subApps[0], subApps[1], subApps[2], subApps[3]})})) +
                       "dump\nswipe up " + parent + "\ndump\nswipe up " + parent + "\ndump\nwait 0.2\ndump\n",
                   {"--host", GetParam()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u);
    const json &closed = r.dumps[0], &open = r.dumps[1], &closing = r.dumps[2], &after = r.dumps[3];
    const json& page = *listOf(closed, "page", 0);
    ASSERT_EQ(page.at("icons")[5].at("bundleID"), parent);
    EXPECT_EQ(iconIn(page, parent)->at("grabbers").size(), 4u);
    EXPECT_TRUE(open.at("open").is_object());

    // The sub-icons at their cells around the parent, in the parent's coordinates.
    ASSERT_FALSE(open.at("open").is_null());
    EXPECT_EQ(open.at("open").at("parent"), parent);
    const json& subicons = open.at("open").at("subicons");
    ASSERT_EQ(subicons.size(), 4u);
    const std::vector<std::vector<double>> frames = {frame(0, -90), frame(87, 0), frame(0, 90), frame(-87, 0)};
    for (int p = 1; p <= 4; p++) {
        const json* s = subiconAt(open, p);
        ASSERT_TRUE(s) << p;
        EXPECT_EQ(s->at("bundleID"), subApps[p - 1]);
        EXPECT_EQ(s->at("frame"), frames[p - 1]) << p;
        EXPECT_EQ(s->at("editing"), false);
    }

    // The parent's column and row make room, one step each; the rest of the page stays.
    std::map<int, std::pair<double, double>> moves = {{1, {0, -kV}}, {9, {0, kV}}, {13, {0, kV}}, {17, {0, kV}},
                                                      {4, {-kH, 0}}, {6, {kH, 0}}, {7, {kH, 0}}};
    const json& openPage = *listOf(open, "page", 0);
    for (size_t i = 0; i < page.at("icons").size(); i++) {
        auto [dx, dy] = moves.count(int(i)) ? moves[int(i)] : std::pair<double, double>{0, 0};
        EXPECT_EQ(openPage.at("icons")[i].at("frame"), shifted(page.at("icons")[i], dx, dy)) << "index " << i;
    }
    expectDimmedBut(openPage, parent);
    EXPECT_TRUE(iconIn(openPage, parent)->at("grabbers").empty());
    for (const json& icon : listOf(open, "dock")->at("icons")) EXPECT_EQ(icon.at("alpha"), 1.0);
    for (const json& icon : listOf(open, "page", 1)->at("icons")) EXPECT_EQ(icon.at("alpha"), 1.0);
    EXPECT_EQ(open.at("haptics"), 1);

    // Closing: the sub-icons slide back to the parent's corner, then leave.
    ASSERT_FALSE(closing.at("open").is_null());
    for (const json& s : closing.at("open").at("subicons")) EXPECT_EQ(s.at("frame"), frame(0, 0));
    EXPECT_EQ(closing.at("haptics"), 1);

    EXPECT_TRUE(after.at("open").is_null());
    expectRestored(*listOf(after, "page", 0), page);
    expectRestored(*listOf(after, "dock"), *listOf(closed, "dock"));
    EXPECT_EQ(after.at("haptics"), 1);
}

// --- Edge cases of expansion and placement ------------------------------------------------------

// Moves and offsets in grid steps: x in units of the signed step h, y in units of v.
struct Steps {
    double x, y;
};
struct Slot {
    int position;
    std::optional<std::string> bundleID;  // none: a plus sub-icon
    Steps offset;
};
struct PlacementCase {
    const char* name;
    json stacks;
    std::string parent;
    bool inDock;
    bool rightToLeft;
    std::vector<Slot> subicons;
    std::map<int, Steps> moves;  // by index in the parent's list
};

const std::string A = "com.example.chess", B = "com.example.tilepuzzle", C = "com.example.runner",
                  D = "com.example.recipes", E = "com.example.clips", F = "com.example.books";
const std::string kMiddle = "com.apple.reminders";          // index 5: row 1, column 1
const std::string kLastColumn = "com.apple.weather";        // index 7: row 1, column 3
const std::string kFirstColumn = "com.apple.mobilenotes";   // index 4: row 1, column 0
const std::string kFirstRow = "com.apple.mobileslideshow";  // index 1: row 0, column 1
const std::string kDock = "com.apple.mobilesafari";         // dock index 1

json stack(std::initializer_list<std::string> entries) { return json::array({json(entries)}); }

const std::map<int, Steps> kMiddleMoves = {{1, {0, -1}}, {9, {0, 1}}, {13, {0, 1}}, {17, {0, 1}},
                                           {4, {-1, 0}}, {6, {1, 0}}, {7, {1, 0}}};
const std::vector<Slot> kFourAround = {{1, A, {0, -1}}, {2, B, {1, 0}}, {3, C, {0, 1}}, {4, D, {-1, 0}}};
const std::vector<Slot> kDockFour = {{1, A, {0, -2}}, {2, B, {1, 0}}, {3, C, {0, -1}}, {4, D, {-1, 0}}};
const std::map<int, Steps> kDockMoves = {{0, {-1, 0}}, {2, {1, 0}}, {3, {1, 0}}};

const PlacementCase kPlacementCases[] = {
    {"MiddleOfPage", stack({kMiddle, A, B, C, D}), kMiddle, false, false, kFourAround, kMiddleMoves},
    // 4 x 6 page, 20 icons, parent at index 7, slots 1 to 3: slot 2 goes one step before it.
    {"WorkedExample",
     stack({kLastColumn, A, B, C}),
     kLastColumn,
     false,
     false,
     {{1, A, {0, -1}}, {2, B, {-1, 0}}, {3, C, {0, 1}}},
     {{3, {0, -1}}, {11, {0, 1}}, {15, {0, 1}}, {19, {0, 1}}, {6, {-1, 0}}, {5, {-1, 0}}, {4, {-1, 0}}}},
    {"LastColumnFourSlots",
     stack({kLastColumn, A, B, C, D}),
     kLastColumn,
     false,
     false,
     {{1, A, {0, -1}}, {2, B, {-1, 0}}, {3, C, {0, 1}}, {4, D, {-2, 0}}},
     {{3, {0, -1}}, {11, {0, 1}}, {15, {0, 1}}, {19, {0, 1}}, {6, {-2, 0}}, {5, {-2, 0}}, {4, {-2, 0}}}},
    // An empty slot 2 drops the right-edge flag even in the last column.
    {"LastColumnSlotTwoEmpty",
     stack({kLastColumn, A, "", C, D}),
     kLastColumn,
     false,
     false,
     {{1, A, {0, -1}}, {3, C, {0, 1}}, {4, D, {-1, 0}}},
     {{3, {0, -1}}, {11, {0, 1}}, {15, {0, 1}}, {19, {0, 1}}, {6, {-1, 0}}, {5, {-1, 0}}, {4, {-1, 0}}}},
    {"FirstColumn",
     stack({kFirstColumn, A, B, C, D}),
     kFirstColumn,
     false,
     false,
     {{1, A, {0, -1}}, {2, B, {2, 0}}, {3, C, {0, 1}}, {4, D, {1, 0}}},
     {{0, {0, -1}}, {8, {0, 1}}, {12, {0, 1}}, {16, {0, 1}}, {5, {2, 0}}, {6, {2, 0}}, {7, {2, 0}}}},
    {"FirstRow",
     stack({kFirstRow, A, B, C, D}),
     kFirstRow,
     false,
     false,
     {{1, A, {0, 1}}, {2, B, {1, 0}}, {3, C, {0, 2}}, {4, D, {-1, 0}}},
     {{5, {0, 2}}, {9, {0, 2}}, {13, {0, 2}}, {17, {0, 2}}, {0, {-1, 0}}, {2, {1, 0}}, {3, {1, 0}}}},
    {"FirstRowSlotsOneAndThree",
     stack({kFirstRow, A, "", C}),
     kFirstRow,
     false,
     false,
     {{1, A, {0, 1}}, {3, C, {0, 2}}},
     {{5, {0, 2}}, {9, {0, 2}}, {13, {0, 2}}, {17, {0, 2}}}},
    // One row: the bottom-row flag, never the top-row one; only the dock's own icons move.
    {"Dock", stack({kDock, A, B, C, D}), kDock, true, false, kDockFour, kDockMoves},
    {"RightToLeftPage", stack({kMiddle, A, B, C, D}), kMiddle, false, true, kFourAround, kMiddleMoves},
    // The dock is mirrored like the pages, so its steps follow the layout direction too.
    {"RightToLeftDock", stack({kDock, A, B, C, D}), kDock, true, true, kDockFour, kDockMoves},
    {"SixSubAppsShowTheFirstFour", stack({kMiddle, A, B, C, D, E, F}), kMiddle, false, false, kFourAround,
     kMiddleMoves},
    // Start-up folds a later stack of the parent into the first: its app takes the next free slot.
    {"TwoStacksOfAParentOpenAsOne",
     json::array({json::array({kMiddle, A}), json::array({kMiddle, "", B})}),
     kMiddle,
     false,
     false,
     {{1, A, {0, -1}}, {2, B, {1, 0}}},
     {{1, {0, -1}}, {6, {1, 0}}, {7, {1, 0}}}},
    {"NewStackShowsFourPlusSubicons",
     stack({kLastColumn, A}),
     kMiddle,
     false,
     false,
     {{1, std::nullopt, {0, -1}}, {2, std::nullopt, {1, 0}}, {3, std::nullopt, {0, 1}}, {4, std::nullopt, {-1, 0}}},
     kMiddleMoves},
    // Only an entry past the fourth slot: it opens like a new stack, four plus sub-icons, rather
    // than dimming the page around nothing.
    {"OnlyAnEntryPastTheFourthSlot",
     stack({kMiddle, "", "", "", "", E}),
     kMiddle,
     false,
     false,
     {{1, std::nullopt, {0, -1}}, {2, std::nullopt, {1, 0}}, {3, std::nullopt, {0, 1}}, {4, std::nullopt, {-1, 0}}},
     kMiddleMoves},
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class StackPlacement : public ::testing::TestWithParam<std::tuple<PlacementCase, const char*>> {};

TEST_P(StackPlacement, SubiconsAndNeighbours) {
    const auto& [c, host] = GetParam();
    SimDevice device;
    device.useTwentyIconPage();
    std::vector<std::string> options = {"--host", host};
    if (c.rightToLeft) options.push_back("--rtl");
    SimResult r = device.run(
        withStacks(c.stacks) + "dump\nswipe up " + c.parent + "\ndump\nswipe up " + c.parent + "\nwait 0.2\ndump\n",
        options);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u);
    const json &closed = r.dumps[0], &open = r.dumps[1], &after = r.dumps[2];
    const double h = c.rightToLeft ? -kH : kH;

    const char* kind = c.inDock ? "dock" : "page";
    const json& list = *listOf(closed, kind, 0);
    const json& openList = *listOf(open, kind, 0);
    ASSERT_TRUE(iconIn(list, c.parent));
    EXPECT_EQ(list.at("icons").size(), c.inDock ? 4u : 20u);

    // The sub-icons, in ascending position, each at its offset.
    const json subicons = open.at("open").is_null() ? json::array() : open.at("open").at("subicons");
    ASSERT_EQ(subicons.size(), c.subicons.size()) << open.at("open");
    for (size_t i = 0; i < c.subicons.size(); i++) {
        const Slot& want = c.subicons[i];
        const json& s = subicons[i];
        EXPECT_EQ(s.at("position"), want.position);
        EXPECT_EQ(s.at("bundleID"), want.bundleID ? json(*want.bundleID) : json(nullptr)) << want.position;
        EXPECT_EQ(s.at("frame"), frame(want.offset.x * h, want.offset.y * kV)) << "position " << want.position;
    }

    // Only the moved neighbours left their places, each by its steps.
    for (size_t i = 0; i < list.at("icons").size(); i++) {
        auto it = c.moves.find(int(i));
        Steps m = it == c.moves.end() ? Steps{0, 0} : it->second;
        EXPECT_EQ(openList.at("icons")[i].at("frame"), shifted(list.at("icons")[i], m.x * h, m.y * kV))
            << "index " << i << " " << list.at("icons")[i].at("bundleID");
    }
    expectDimmedBut(openList, c.parent);
    // A dock parent dims the page shown as well; a page parent leaves the dock alone.
    if (c.inDock)
        expectDimmedBut(*listOf(open, "page", 0), c.parent);
    else
        for (const json& icon : listOf(open, "dock")->at("icons")) EXPECT_EQ(icon.at("alpha"), 1.0);
    EXPECT_EQ(open.at("haptics"), 1);

    EXPECT_TRUE(after.at("open").is_null());
    expectRestored(*listOf(after, kind, 0), list);
    expectRestored(*listOf(after, c.inDock ? "page" : "dock", 0), *listOf(closed, c.inDock ? "page" : "dock", 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, StackPlacement,
                         ::testing::Combine(::testing::ValuesIn(kPlacementCases), ::testing::ValuesIn(kHosts)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

// --- The offset function -----------------------------------------------------------------------

using OffsetFunction = CGPoint(int, bool, bool, bool, bool, double, double);

// The extension's own function, taken from the built library.
OffsetFunction* subiconOffset() {
    static void* library = dlopen(sim::builtExtension().library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    return reinterpret_cast<OffsetFunction*>(dlsym(library, "_ZN5cairn13subiconOffsetEibbbbdd"));
}

struct OffsetCase {
    bool leftEdge, rightEdge, topRow, bottomRow;
    double h;
    CGPoint p1, p2, p3, p4;
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
    *os << "left " << c.leftEdge << " right " << c.rightEdge << " top " << c.topRow << " bottom " << c.bottomRow
        << " h " << c.h;
}

class SubiconOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(SubiconOffset, ByEdgeFlags) {
    const OffsetCase& c = GetParam();
    OffsetFunction* offset = subiconOffset();
    ASSERT_TRUE(offset) << dlerror();
    const CGPoint want[] = {c.p1, c.p2, c.p3, c.p4};
    for (int p = 1; p <= 4; p++) {
        CGPoint got = offset(p, c.leftEdge, c.rightEdge, c.topRow, c.bottomRow, c.h, kV);
        EXPECT_EQ(got.x, want[p - 1].x) << "position " << p;
        EXPECT_EQ(got.y, want[p - 1].y) << "position " << p;
    }
    CGPoint none = offset(5, c.leftEdge, c.rightEdge, c.topRow, c.bottomRow, c.h, kV);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
}

INSTANTIATE_TEST_SUITE_P(Flags, SubiconOffset,
                         ::testing::Values(
                             // left, right, top, bottom, h: positions 1 to 4
                             OffsetCase{false, false, false, false, 87, {0, -90}, {87, 0}, {0, 90}, {-87, 0}},
                             OffsetCase{false, true, false, false, 87, {0, -90}, {-87, 0}, {0, 90}, {-174, 0}},
                             OffsetCase{true, false, false, false, 87, {0, -90}, {174, 0}, {0, 90}, {87, 0}},
                             OffsetCase{true, true, false, false, 87, {0, -90}, {-174, 0}, {0, 90}, {174, 0}},
                             OffsetCase{false, false, true, false, 87, {0, 90}, {87, 0}, {0, 180}, {-87, 0}},
                             OffsetCase{false, false, false, true, 87, {0, -180}, {87, 0}, {0, -90}, {-87, 0}},
                             OffsetCase{false, false, true, true, 87, {0, 180}, {87, 0}, {0, -180}, {-87, 0}},
                             OffsetCase{false, false, false, false, -87, {0, -90}, {-87, 0}, {0, 90}, {87, 0}},
                             OffsetCase{false, true, false, true, -87, {0, -180}, {87, 0}, {0, -90}, {174, 0}},
                             OffsetCase{true, true, true, true, 87, {0, 180}, {-174, 0}, {0, -180}, {174, 0}}));

}  // namespace
}  // namespace stacks
