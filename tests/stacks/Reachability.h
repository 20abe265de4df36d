// The rule that keeps every app reachable, checked from a dump and the device's files: every
// installed app that is not hidden stands in the layout (a page, the dock or a folder of
// IconState.plist) or is a sub-app of the stack of a parent that stands there, never neither and
// never both; the screen shows what the layout file holds; the list the extension holds is the
// stored one; an open stack shows its parent's stack; parents show one grabber per sub-app.
//
// A parent's stack is the first stack of the list with that parent; a later one with the same
// parent is nobody's stack, and a parent named in its own slots is no sub-app of it. With the
// setting "enabled" off there are no sub-apps: every app stands in the layout.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "springboard/SpringBoard.h"

namespace stacks {

struct Checks {
    bool storedList = true;  // the held list is the stored one (off while an outside write waits)
    bool grabbers = true;    // skipped anyway when the stored indicator style is "none"
};

// One line per fault; empty when everything holds. `dump` is one `dump` line of cairn-sim (or
// BootedDevice::dump), taken on the device at `device` with its files as they are now.
std::vector<std::string> reachabilityFaults(const nlohmann::json& dump, const std::filesystem::path& device,
                                            Checks checks = {});

// One step of a table case: script lines done in the home screen booted in the test's process,
// or a call made there; then the rule is checked, and what the step expects.
struct Step {
    std::string script;
    nlohmann::json stacks = nullptr;  // the list held afterwards; null: not compared
    Checks checks = {};
    std::function<void(const nlohmann::json& dump)> expect = {};
    std::function<void()> call = {};  // made before the script
    // Done only when this answers true for the state the step before left (a step that depends
    // on what another part of the home screen chose to do).
    std::function<bool(const nlohmann::json& dump)> when = {};
};

// A case of a table: the sample device with `settings` in the domain, booted in the test's
// process; the steps, the rule checked after each; then the device booted again in a cairn-sim
// process, the rule checked there with the list `restarted` (null: the last step's `stacks`,
// when given).
struct Case {
    const char* name;
    nlohmann::json settings;
    std::vector<Step> steps;
    nlohmann::json restarted = nullptr;
};
void runCase(springboard::Generation generation, const Case& c);

// A table's cases on both host generations, as GoogleTest parameters, named "<case>_Modern" and
// "<case>_Legacy".
using CaseOnHost = std::tuple<springboard::Generation, Case>;
inline auto onBothHosts(const std::vector<Case>& cases) {
    return testing::Combine(testing::Values(springboard::Generation::Modern, springboard::Generation::Legacy),
                            testing::ValuesIn(cases));
}
std::string caseName(const testing::TestParamInfo<CaseOnHost>& info);
void PrintTo(const Case& c, std::ostream* out);

}  // namespace stacks
