// Every app stays reachable whatever the stored stacks list holds: stacks that cannot be shown
// are cleaned at start, one parent has one stack, an uninstalled parent's apps come back at once,
// and a list written from outside takes effect whole at the next start. Each case is checked
// after each step and after a restart, on both host generations; an app that leaves a stack must
// stand in the layout again (the check tells).
#include <gtest/gtest.h>

#include "sim/PlistJson.h"
#include "tests/stacks/Reachability.h"
#include "tests/stacks/StackSim.h"

namespace stacks {
namespace {

using namespace objc::literals;

const std::string kCamera = "com.apple.camera", kNotes = "com.apple.mobilenotes", kReminders = "com.apple.reminders",
                  kAppStore = "com.apple.AppStore", kMaps = "com.apple.Maps", kWeather = "com.apple.weather",
                  kCalculator = "com.apple.calculator", kChess = "com.example.chess",
                  kHelper = "com.example.helper";  // hidden

json S(std::vector<std::vector<std::string>> stacks) {
    json out = json::array();
    for (auto& stack : stacks) out.push_back(json(stack));
    return out;
}

json stored(const json& list) { return {{"cairnFolders", list}}; }

std::vector<Case> cases() {
    return {
        // One parent, one stack: the first; a later one is folded into it, its apps taking the
        // first's empty slots in order, and what finds no slot of the four comes back.
        {"TwoStacksOfOneParentBecomeTheFirst",
         stored(S({{kCamera, kNotes}, {kCamera, kReminders}})),
         {{"", S({{kCamera, kNotes, kReminders}})}, {"swipe up " + kCamera + "\nwait 1\n"}, {"home\nwait 1\n"}}},
        {"ALaterStackFillsTheFirstsEmptySlotsAndWhatFindsNoneComesBack",
         stored(S({{kCamera, "", kNotes},
                   {kMaps, kWeather},
                   {kCamera, kReminders, kNotes, kAppStore, kChess, kCalculator}})),
         {{"", S({{kCamera, kReminders, kNotes, kAppStore, kChess}, {kMaps, kWeather}})}}},
        // Stacks no user can open are cleaned at start, and their apps come back.
        {"AStackWithoutParentIsDropped", stored(S({{"", kChess}, {kMaps, kWeather}})), {{"", S({{kMaps, kWeather}})}}},
        {"AStackOfAnAppNotInstalledIsDropped",
         stored(S({{"com.gone.app", kChess}, {kMaps, kWeather}})),
         {{"", S({{kMaps, kWeather}})}}},
        {"AStackOfAHiddenAppIsDropped", stored(S({{kHelper, kChess}})), {{"", S({})}}},
        {"AParentInItsOwnSlotsLeavesAnEmptySlot",
         stored(S({{kMaps, kMaps, kChess}, {kWeather, kWeather}})),
         {{"", S({{kMaps, "", kChess}})}}},
        // A parent with sub-apps is no sub-app (the picker never offers one): it stays on its page.
        {"AParentIsNoSubAppOfAnotherStack",
         stored(S({{kAppStore, kCamera}, {kCamera, kCalculator}})),
         {{"", S({{kCamera, kCalculator}})}}},
        {"ACycleOfStacksGivesEveryAppBack", stored(S({{kCamera, kNotes}, {kNotes, kCamera}})), {{"", S({})}}},
        // A well-formed list stays as it is, empty slots, repeated entries and entries past the
        // fourth slot included.
        {"AWellFormedListIsKept",
         stored(S({{kCamera, "", kNotes, kNotes, kReminders, kChess}, {kMaps, kWeather}})),
         {{"", S({{kCamera, "", kNotes, kNotes, kReminders, kChess}, {kMaps, kWeather}})}}},
        // An uninstalled parent's apps come back at once.
        {"AnUninstalledParentsAppsComeBackAtOnce",
         stored(S({{kCamera, kNotes, "", kReminders}, {kMaps, kWeather}})),
         {{"uninstall " + kCamera + "\n", S({{kMaps, kWeather}})}}},
        {"AnUninstalledSubAppLeavesAnEmptySlot",
         stored(S({{kCamera, kNotes, kReminders}})),
         {{"uninstall " + kNotes + "\n", S({{kCamera, "", kReminders}})}}},
        // A list set at run time by an outside caller: its later stack of the same parent is
        // nobody's, so its apps stay on their pages; apps of the first leave theirs at once.
        {"AListSetAtRunTimeFollowsTheSameRule",
         json::object(),
         {{"",
           S({{kCamera, kNotes}, {kCamera, kReminders}}),
           {},
           {},
           [] {
               std::string error;
               id list = sim::fromJson(S({{kCamera, kNotes}, {kCamera, kReminders}}), &error);
               objc::send(objc::send<id>(objc::objc_getClass("CairnIconController"), "sharedInstance"_sel),
                          "setCairnFolders:"_sel, list);
           }},
          {"swipe up " + kCamera + "\nwait 1\n", nullptr},
          {"home\nwait 1\n"}},
         S({{kCamera, kNotes, kReminders}})},
        // An outside write takes effect at the next start, whole.
        {"AnOutsideWriteTakesEffectWholeAtTheNextStart",
         stored(S({{kCamera, kNotes}})),
         {{"defaults write cairnFolders json " + S({{kMaps, kWeather, kReminders}}).dump() + "\n",
           S({{kCamera, kNotes}}),
           {.storedList = false}}},
         S({{kMaps, kWeather, kReminders}})},
    };
}

class Reachability : public testing::TestWithParam<stacks::CaseOnHost> {};

TEST_P(Reachability, EveryAppStaysReachable) { std::apply(stacks::runCase, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, Reachability, stacks::onBothHosts(cases()), stacks::caseName);

}  // namespace
}  // namespace stacks
