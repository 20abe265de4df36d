// Start-up: the stored stacks list is cleaned, and written back when cleaning changed it, on both
// hosts.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/spine/Device.h"

using namespace objc;

namespace {

using Stacks = std::vector<std::vector<std::string>>;

// Letters stand for apps of the sample device, so that the pass after launching, which drops
// apps that are not installed, keeps them.
const std::map<std::string, std::string> kApps{{"A", "com.apple.camera"},    {"B", "com.apple.mobilemail"},
                                               {"C", "com.apple.Maps"},      {"D", "com.apple.weather"},
                                               {"E", "com.apple.news"},      {"F", "com.apple.podcasts"},
                                               {"P", "com.apple.mobilecal"}, {"Q", "com.apple.reminders"}};

// A string that is no key of kApps comes back as it is, so "" stays an empty slot and a full
// bundle ID passes through unchanged.
std::string app(const std::string& letter) {
    auto it = kApps.find(letter);
    return it == kApps.end() ? letter : it->second;
}

// An empty list gives an empty array, not null. StartupCase relies on the difference, since null
// there means that nothing is stored.
id stacks(const Stacks& list) {
    std::vector<id> out;
    for (auto& s : list) {
        std::vector<std::string> ids;
        for (auto& e : s) ids.push_back(app(e));
        out.push_back(ns::strings(ids));
    }
    return ns::array(out);
}

// A case's test name on one host generation: "Legacy_Name" or "Modern_Name".
std::string caseName(const std::tuple<springboard::Generation, int>& param, const std::string& name) {
    return std::string(std::get<0>(param) == springboard::Generation::Legacy ? "Legacy" : "Modern") + "_" + name;
}

// Reads in binary mode, so that two results are equal only when the files match byte for byte. A
// file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts bundle IDs in place of letters in an expected text. The quotes are part of what is searched
// for, so only a whole entry matches: "A" becomes "com.apple.camera", while the empty slot ""
// stays. The inner loop ends because no replacement contains the quoted letter again.
std::string withApps(std::string json) {
    for (auto& [letter, bundleID] : kApps) {
        std::string quoted = "\"" + letter + "\"";
        for (size_t at; (at = json.find(quoted)) != std::string::npos;)
            json.replace(at, quoted.size(), "\"" + bundleID + "\"");
    }
    return json;
}

struct StartupCase {
    const char* name;
    id stored;  // null: no value stored
    const char* cleanedJson;
};

// Each call builds the whole table and its objects afresh. In the parent case A heads a stack, so
// every slot holding A is blanked: {A, A, B} keeps a gap and B, {C, A} is left with no sub-app and
// goes, and {D, D} goes the same way. In the case of two neighbouring short stacks, a loop that
// moved on after removing the first would miss the second.
std::vector<StartupCase> startupCases() {
    return {
        {"DropsShortAndEmptyStacks", stacks({{"A", "B"}, {"C"}, {"D", "", ""}, {"E", "", "F"}}),
         R"([["A", "B"], ["E", "", "F"]])"},
        {"StepsBackAfterEachRemoval", stacks({{"A"}, {"B"}}), "[]"},
        // A stack nobody can open goes: its apps come back to the home screen.
        {"DropsAStackWithoutParent", stacks({{"", "B"}, {"C", "D"}}), R"([["C", "D"]])"},
        {"FoldsALaterStackOfAParentIntoTheFirst", stacks({{"A", "B"}, {"C", "D"}, {"A", "", "E"}}),
         R"([["A", "B", "E"], ["C", "D"]])"},
        {"EmptiesTheSlotsOfAParent", stacks({{"A", "A", "B"}, {"C", "A"}, {"D", "D"}}), R"([["A", "", "B"]])"},
        {"NoValueBecomesAnEmptyList", nullptr, "[]"},
        {"ANonListValueIsAnEmptyList", ns::integer(5), "[]"},
        {"ANonListMemberIsDropped", ns::array({ns::str("x"), ns::asArray(stacks({{"P", "A"}}))->at(0)}),
         R"([["P", "A"]])"},
        {"AStackWithANonTextEntryIsDropped",
         ns::array({ns::array({ns::str(app("P")), ns::integer(3)}), ns::asArray(stacks({{"Q", "A"}}))->at(0)}),
         R"([["Q", "A"]])"},
    };
}

// The parameter is a host generation and an index into startupCases(), so a test looks its case up
// again instead of carrying its objects in the parameter.
class Startup : public testing::TestWithParam<std::tuple<springboard::Generation, int>> {};

TEST_P(Startup, CleansTheStoredListAndWritesItBackKeepingOtherKeys) {
    auto [generation, index] = GetParam();
    // Copied out of the vector, which is a temporary; a reference to its element would dangle
    // after this line.
    const StartupCase c = startupCases()[static_cast<size_t>(index)];
    std::map<std::string, id> settings{{"subappAccess", ns::str("swipeUp")}, {"aggregateBadges", ns::integer(0)}};
    // With a null value the key is left out of the domain altogether, which is a different start
    // from storing an empty list.
    if (c.stored) settings["cairnFolders"] = c.stored;
    spine::Device device(spine::withSettings(settings));
    device.boot(generation);

    // The whole domain is compared as text, so a lost or altered neighbour key fails the test as
    // well as a wrong list. The list's key stands between the other two, in alphabetical order.
    std::string cleaned = withApps(c.cleanedJson);
    EXPECT_EQ(device.readDomainWithOtherReader(),
              R"({"aggregateBadges": 0, "cairnFolders": )" + cleaned + R"(, "subappAccess": "swipeUp"})");
    id controller = send<id>(objc_getClass("CairnIconController"), "sharedInstance"_sel);
    std::string held = ns::describe(send<id>(controller, "cairnFolders"_sel));
    // The description of a held list has round brackets where the JSON text has square ones, and
    // is otherwise expected to be the same: [["A", "B"]] is compared as (("A", "B")).
    std::string expected = cleaned;
    for (auto [from, to] : {std::pair{'[', '('}, std::pair{']', ')'}})
        std::replace(expected.begin(), expected.end(), from, to);
    EXPECT_EQ(held, expected);
}

// Range leaves out its end, so the indexes run from 0 to the last case, and a case added to the
// table is picked up without a count to change. Nine cases on two hosts make 18 tests.
INSTANTIATE_TEST_SUITE_P(Hosts, Startup,
                         testing::Combine(testing::Values(springboard::Generation::Legacy,
                                                          springboard::Generation::Modern),
                                          testing::Range(0, static_cast<int>(startupCases().size()))),
                         [](const auto& info) {
                             return caseName(info.param,
                                             startupCases()[static_cast<size_t>(std::get<1>(info.param))].name);
                         });

// A stored list that cleaning leaves as it is: held as read, its file as it was.
class StartupKeeps : public testing::TestWithParam<std::tuple<springboard::Generation, int>> {};

// None of these may trigger a write. The empty list is stored as a real, empty array; B is a
// sub-app of both A and C but heads no stack, so it stays in both; P keeps all six sub-apps.
std::vector<std::pair<const char*, Stacks>> keptCases() {
    return {
        {"AnEmptyList", {}},
        {"EmptySlotsInPlace", {{"A", "", "B"}, {"C", "", "", "D"}}},
        {"AnAppInTwoStacks", {{"A", "B"}, {"C", "B", "D"}}},
        {"AnAppTwiceInOneStack", {{"A", "B", "B"}}},
        {"MoreThanFourSlots", {{"P", "A", "B", "C", "D", "E", "F"}}},
    };
}

TEST_P(StartupKeeps, AListCleaningLeavesAsItIs) {
    auto [generation, index] = GetParam();
    id stored = stacks(keptCases()[static_cast<size_t>(index)].second);
    spine::Device device(spine::withSettings({{"cairnFolders", stored}}));
    // Taken after the device is set up and before the boot, because the boot is the step that
    // could write the file.
    std::string bytes = readFile(device.domainFile());
    device.boot(generation);

    EXPECT_EQ(readFile(device.domainFile()), bytes);
    id controller = send<id>(objc_getClass("CairnIconController"), "sharedInstance"_sel);
    EXPECT_EQ(ns::describe(send<id>(controller, "cairnFolders"_sel)), ns::describe(stored));
}

INSTANTIATE_TEST_SUITE_P(Hosts, StartupKeeps,
                         testing::Combine(testing::Values(springboard::Generation::Legacy,
                                                          springboard::Generation::Modern),
                                          testing::Range(0, static_cast<int>(keptCases().size()))),
                         [](const auto& info) {
                             return caseName(info.param,
                                             keptCases()[static_cast<size_t>(std::get<1>(info.param))].first);
                         });

TEST(Startup, RegistersWithIconSupportWhenItIsInstalled) {
    spine::Device device;
    device.boot(springboard::Generation::Modern);
    Class support = objc_getClass("ISIconSupport");
    ASSERT_NE(support, nullptr);
    id extensions = send<id>(send<id>(support, "sharedInstance"_sel), "extensions"_sel);
    // The comparison is with the full list, so a second registration would fail here just as a
    // missing one would.
    EXPECT_EQ(ns::describe(extensions), R"(("Cairn"))");
}

TEST(Startup, GoesOnWithoutIconSupport) {
    spine::Device device(spine::withoutIconSupport());
    device.boot(springboard::Generation::Modern);
    EXPECT_EQ(objc_getClass("ISIconSupport"), nullptr);
    // The controller class exists only once the extension has loaded, so this shows that the
    // missing library did not stop it.
    EXPECT_NE(objc_getClass("CairnIconController"), nullptr);
}

// The relocated layout: every path the extension forms lies under /var/jb.
TEST(Startup, TheRelocatedBuildFindsItsFilesUnderVarJb) {
    spine::Device device(spine::withPrefix("/var/jb"));
    device.boot(springboard::Generation::Modern);
    Class support = objc_getClass("ISIconSupport");
    ASSERT_NE(support, nullptr) << "IconSupport is opened from /var/jb";
    EXPECT_EQ(ns::describe(send<id>(send<id>(support, "sharedInstance"_sel), "extensions"_sel)), R"(("Cairn"))");
    id bundle = send<id>(objc_getClass("NSBundle"), "bundleWithPath:"_sel,
                         ns::str("/var/jb/Library/Application Support/Cairn.bundle"));
    EXPECT_TRUE(bundle);
}

}  // namespace
