// A stack opened again shows exactly what its first opening would show in the same state: the
// pictures of the two screens are the same, whatever changed while it was closed (badges, their
// switches, the stacks list, edit mode), and also when it opens again while it is still closing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/stacks/StackSim.h"

namespace editor {
namespace {

using stacks::json;
using stacks::SimDevice;
using stacks::SimResult;
using stacks::withStacks;

const char* const kHosts[] = {"modern", "legacy"};
const std::string kParent = "com.apple.reminders";
const std::string kOpen = "swipe up " + kParent + "\nwait 1\n";

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Case {
    const char* name;
    std::string before;   // after boot, before anything opens
    std::string between;  // in the reopened run: after the first opening and closing
    std::string closing;  // how the first opening closes
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string stackList() {
    return withStacks(
        json::array({json::array({kParent, "com.example.chess", "com.example.tilepuzzle", "com.example.runner"})}));
}

const std::string kClose = kOpen;
const std::string kCloseAndReopenAtOnce = "swipe up " + kParent + "\nwait 0.05\n";

const Case kCases[] = {
    {"NothingChanged", "", "", kClose},
    {"ASubAppsBadgeSet", "", "badge com.example.chess 7\n", kClose},
    {"ASubAppsBadgeCleared", "badge com.example.chess 7\n", "badge com.example.chess none\n", kClose},
    {"ASubAppsBadgesSwitchedOff", "badge com.example.runner 3\n", "badges com.example.runner off\n", kClose},
    {"ASubAppsTextBadge", "", "badge com.example.tilepuzzle new\n", kClose},
    {"TheParentsBadgeSet", "", "badge " + kParent + " 4\n", kClose},
    {"TheListReordered", "",
     "defaults write cairnFolders json " +
         json::array({json::array({kParent, "com.example.runner", "com.example.chess", "com.example.tilepuzzle"})})
             .dump() +
         "\n",
     kClose},
    {"EditModeOn", "", "edit on\n", kClose},
    {"ReopenedWhileClosing", "badge com.example.chess 2\n", "", kCloseAndReopenAtOnce},
};

class ReopenedStack : public ::testing::TestWithParam<std::tuple<const char*, Case>> {};
INSTANTIATE_TEST_SUITE_P(Hosts, ReopenedStack,
                         ::testing::Combine(::testing::ValuesIn(kHosts), ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param);
                         });

TEST_P(ReopenedStack, ShowsWhatAFirstOpeningShows) {
    const auto& [host, c] = GetParam();
    // Two devices alike, one for each run.
    SimDevice device, other;
    std::filesystem::path reopened = device.path().parent_path() / "reopened.svg";
    std::filesystem::path first = other.path().parent_path() / "first.svg";

    SimResult a = device.run(
        stackList() + c.before + kOpen + c.closing + c.between + kOpen + "render " + reopened.string() + "\n",
        {"--host", host});
    ASSERT_EQ(a.status, 0) << a.err;
    SimResult b =
        other.run(stackList() + c.before + c.between + kOpen + "render " + first.string() + "\n", {"--host", host});
    ASSERT_EQ(b.status, 0) << b.err;

    std::string shown = readFile(reopened), fresh = readFile(first);
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(shown == fresh) << "the reopened stack's picture differs from a first opening's";
}

}  // namespace
}  // namespace editor
