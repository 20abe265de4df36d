// Editing a stack keeps every app reachable: the picker edits the stack that opens, an exchanged
// app comes back as its own icon, a chosen app leaves the layout at once wherever it stood, no
// stack is made for an app that is gone, and the list stored is the one the screen shows. Each
// case is checked after each step and after a restart, on both host generations.
#include <gtest/gtest.h>

#include "tests/stacks/Reachability.h"
#include "tests/stacks/StackSim.h"

namespace editor {
namespace {

using stacks::Case;
using stacks::json;
using stacks::Step;

const std::string kCamera = "com.apple.camera", kNotes = "com.apple.mobilenotes", kReminders = "com.apple.reminders",
                  kAppStore = "com.apple.AppStore", kMaps = "com.apple.Maps", kWeather = "com.apple.weather",
                  kCalculator = "com.apple.calculator", kChess = "com.example.chess",
                  kPuzzle = "com.example.tilepuzzle";

json S(std::vector<std::vector<std::string>> stacks) {
    json out = json::array();
    for (auto& stack : stacks) out.push_back(json(stack));
    return out;
}

json stored(const json& list) { return {{"cairnFolders", list}}; }

std::string open(const std::string& parent) { return "swipe up " + parent + "\nwait 1\n"; }
std::string editing(const std::string& parent) { return open(parent) + "edit on\nwait 1\n"; }
// Taps the slot and chooses the app, found by a search for `name` as a user would.
std::string choose(int slot, const std::string& app, const std::string& name) {
    return "tap-slot " + std::to_string(slot) + "\nwait 1\npick-search " + name + "\npick " + app + "\nwait 1\n";
}
const std::string kClose = "edit off\nhome\nwait 1\n";

const json* iconOf(const json& dump, const std::string& app) { return stacks::findIcon(dump, app); }

std::string badgeOf(const json& dump, const std::string& app) {
    const json* icon = iconOf(dump, app);
    return icon && icon->at("badge").is_string() ? icon->at("badge").get<std::string>() : "";
}

std::vector<Case> cases() {
    return {
        // Two stored stacks of Camera are one at start; the picker edits the stack that opens.
        {"APickAndAnExchangeEditTheStackThatOpens",
         stored(S({{kCamera, kNotes}, {kCamera, kReminders}})),
         {{editing(kCamera), S({{kCamera, kNotes, kReminders}})},
          {choose(3, kAppStore, "Store"), S({{kCamera, kNotes, kReminders, kAppStore}})},
          {choose(1, kMaps, "Maps"), S({{kCamera, kMaps, kReminders, kAppStore}})},
          {kClose}}},
        // The exchanged app comes back as the model's own icon: its badge shows and follows, the
        // parent's sum leaves it, and an uninstall takes it away.
        {"TheDisplacedAppComesBackAsItsOwnIcon",
         stored(S({{kReminders, kChess, kPuzzle}})),
         {{"badge " + kPuzzle + " 3\nbadge " + kChess + " 2\n" + editing(kReminders) + choose(2, kMaps, "Maps") +
               kClose,
           S({{kReminders, kChess, kMaps}}),
           {},
           [](const json& d) {
               EXPECT_EQ(badgeOf(d, kPuzzle), "3");
               EXPECT_EQ(badgeOf(d, kReminders), "2");
           }},
          {"badge " + kPuzzle + " 5\n",
           nullptr,
           {},
           [](const json& d) {
               EXPECT_EQ(badgeOf(d, kPuzzle), "5");
               EXPECT_EQ(badgeOf(d, kReminders), "2");
           }},
          {"uninstall " + kPuzzle + "\n", nullptr, {}, [](const json& d) { EXPECT_FALSE(iconOf(d, kPuzzle)); }}}},
        // A new stack started in a folder takes the chosen app off its page at once.
        {"ANewStackInAFolderTakesTheChosenAppOffItsPageAtOnce",
         json::object(),
         {{"open-folder Utilities\n" + open(kCalculator) + choose(1, kMaps, "Maps"),
           S({{kCalculator, kMaps}}),
           {},
           [](const json& d) { EXPECT_FALSE(iconOf(d, kMaps)); }},
          {"home\nwait 1\n"}}},
        // Repeated entries: the slot exchanged or emptied is the one the sub-icon shows.
        {"AnExchangeOfARepeatedEntryChangesTheSlotShown",
         stored(S({{kCamera, kNotes, kReminders, kNotes}})),
         {{editing(kCamera) + choose(3, kMaps, "Maps"), S({{kCamera, kNotes, kReminders, kMaps}})},
          {"tap-slot 1\nwait 1\npick " + kNotes + "\nwait 1\n", S({{kCamera, "", kReminders, kMaps}})},
          {kClose}}},
        {"TakingOutARepeatedEntryKeepsTheOtherHidden",
         stored(S({{kCamera, kNotes, kReminders, kNotes}})),
         {{editing(kCamera) + "tap-slot 3\nwait 1\npick " + kNotes + "\nwait 1\n",
           S({{kCamera, kNotes, kReminders, ""}})},
          {kClose}}},
        // The parent goes while its picker is open: its apps come back at once, and the choice
        // makes no stack for it.
        {"APickForAnUninstalledParentMakesNoStack",
         stored(S({{kCamera, kNotes, kReminders}})),
         {{editing(kCamera) + "tap-slot 2\nwait 1\n"},
          {"uninstall " + kCamera + "\n", S({})},
          // Unless the stack closed with its parent and took the picker along.
          {.script = "pick-search Store\npick " + kAppStore + "\nwait 1\n",
           .stacks = S({}),
           .expect = [](const json& d) { EXPECT_TRUE(d.at("picker").is_null()); },
           .when = [](const json& d) { return d.at("picker").is_object(); }}}},
        // The chosen app goes while the picker is open: nothing is stored for it.
        {"AnUninstalledChoiceMakesNoStack",
         stored(S({{kCamera, kNotes}})),
         {{editing(kCamera) + "tap-slot 2\nwait 1\npick-search Maps\n"},
          {"uninstall " + kMaps + "\npick " + kMaps + "\nwait 1\n", S({{kCamera, kNotes}})},
          {kClose}}},
        // A list written from outside while the picker is open: the pick stores the list the
        // screen shows, whole.
        {"AnOutsideWriteWhileThePickerIsOpenIsReplacedWhole",
         stored(S({{kCamera, kNotes}})),
         {{editing(kCamera) + "tap-slot 2\nwait 1\n"},
          {"defaults write cairnFolders json " + S({{kMaps, kWeather}}).dump() + "\n",
           S({{kCamera, kNotes}}),
           {.storedList = false}},
          {"pick-search Store\npick " + kAppStore + "\nwait 1\n", S({{kCamera, kNotes, kAppStore}})},
          {kClose}}},
    };
}

class EditReachability : public testing::TestWithParam<stacks::CaseOnHost> {};

TEST_P(EditReachability, EveryAppStaysReachable) { std::apply(stacks::runCase, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, EditReachability, stacks::onBothHosts(cases()), stacks::caseName);

}  // namespace
}  // namespace editor
