// Start-up: the stored stacks list is cleaned and written back on every boot, on both hosts.
#include <gtest/gtest.h>

#include "tests/spine/Device.h"

using namespace objc;

namespace {

using Stacks = std::vector<std::vector<std::string>>;

id stacks(const Stacks& list) {
    std::vector<id> out;
    for (auto& s : list) out.push_back(ns::strings(s));
    return ns::array(out);
}

struct StartupCase {
    const char* name;
    id stored;  // null: no value stored
    const char* cleanedJson;
};

std::vector<StartupCase> startupCases() {
    return {
        {"DropsShortAndEmptyStacks", stacks({{"A", "B"}, {"C"}, {"D", "", ""}, {"E", "", "F"}}),
         R"([["A", "B"], ["E", "", "F"]])"},
        {"StepsBackAfterEachRemoval", stacks({{"A"}, {"B"}}), "[]"},
        {"NeverExaminesTheParent", stacks({{"", "B"}}), R"([["", "B"]])"},
        {"NoValueBecomesAnEmptyList", nullptr, "[]"},
        {"ANonListValueIsAnEmptyList", ns::integer(5), "[]"},
        {"ANonListMemberIsDropped", ns::array({ns::str("x"), ns::strings({"P", "A"})}), R"([["P", "A"]])"},
        {"AStackWithANonTextEntryIsDropped",
         ns::array({ns::array({ns::str("P"), ns::integer(3)}), ns::strings({"Q", "A"})}), R"([["Q", "A"]])"},
    };
}

class Startup : public testing::TestWithParam<std::tuple<springboard::Generation, int>> {};

TEST_P(Startup, CleansTheStoredListAndWritesItBackKeepingOtherKeys) {
    auto [generation, index] = GetParam();
    const StartupCase c = startupCases()[static_cast<size_t>(index)];
    std::map<std::string, id> settings{{"subappAccess", ns::str("swipeUp")}, {"aggregateBadges", ns::integer(0)}};
    if (c.stored) settings["cairnFolders"] = c.stored;
    spine::Device device({.settings = settings});
    device.boot(generation);

    EXPECT_EQ(device.readDomainWithOtherReader(), std::string(R"({"aggregateBadges": 0, "cairnFolders": )") +
                                                      c.cleanedJson + R"(, "subappAccess": "swipeUp"})");
    id controller = send<id>(objc_getClass("CairnIconController"), "sharedInstance"_sel);
    std::string held = ns::describe(send<id>(controller, "cairnFolders"_sel));
    std::string expected = c.cleanedJson;
    for (auto [from, to] : {std::pair{'[', '('}, std::pair{']', ')'}})
        std::replace(expected.begin(), expected.end(), from, to);
    EXPECT_EQ(held, expected);
}

INSTANTIATE_TEST_SUITE_P(Hosts, Startup,
                         testing::Combine(testing::Values(springboard::Generation::Legacy,
                                                          springboard::Generation::Modern),
                                          testing::Range(0, static_cast<int>(startupCases().size()))),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == springboard::Generation::Legacy ? "Legacy"
                                                                                                           : "Modern") +
                                    "_" + startupCases()[static_cast<size_t>(std::get<1>(info.param))].name;
                         });

TEST(Startup, RegistersWithIconSupportWhenItIsInstalled) {
    spine::Device device;
    device.boot(springboard::Generation::Modern);
    Class support = objc_getClass("ISIconSupport");
    ASSERT_NE(support, nullptr);
    id extensions = send<id>(send<id>(support, "sharedInstance"_sel), "extensions"_sel);
    EXPECT_EQ(ns::describe(extensions), R"(("Cairn"))");
}

TEST(Startup, GoesOnWithoutIconSupport) {
    spine::Device device({.iconSupport = false});
    device.boot(springboard::Generation::Modern);
    EXPECT_EQ(objc_getClass("ISIconSupport"), nullptr);
    EXPECT_NE(objc_getClass("CairnIconController"), nullptr);
}

// The relocated layout: every path the extension forms lies under /var/jb.
TEST(Startup, TheRelocatedBuildFindsItsFilesUnderVarJb) {
    spine::Device device({.prefix = "/var/jb"});
    device.boot(springboard::Generation::Modern);
    Class support = objc_getClass("ISIconSupport");
    ASSERT_NE(support, nullptr) << "IconSupport is opened from /var/jb";
    EXPECT_EQ(ns::describe(send<id>(send<id>(support, "sharedInstance"_sel), "extensions"_sel)), R"(("Cairn"))");
    id bundle = send<id>(objc_getClass("NSBundle"), "bundleWithPath:"_sel,
                         ns::str("/var/jb/Library/Application Support/Cairn.bundle"));
    EXPECT_TRUE(bundle);
}

}  // namespace
