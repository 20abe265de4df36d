// Script lines run in the home screen with the invariants checked after every one: each boot in a
// forked process of its own, as cairn-sim does (so `restart` boots afresh from the device and
// goes on at the next line), the clock moved past every animation (`wait 1`) after each line, the
// rules of Invariant.h checked then, and the probes run after the last line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "springboard/SpringBoard.h"

namespace stacks {

struct CheckOptions {
    springboard::Generation generation = springboard::Generation::Modern;
    bool rightToLeft = false;
    springboard::DockStyle dock = springboard::DockStyle::Classic;
    bool reachability = true;  // every app stays reachable, too
    bool probes = true;
    // More to hold after a step (in the home screen, after the rules): its violations.
    std::function<std::vector<std::string>(size_t step)> expect;
};

struct Violation {
    size_t step;  // the line after which it was found; the number of lines for the probes
    std::string text;
    std::string kind() const { return text.substr(0, text.find(':')); }
};

struct CheckedOutcome {
    std::vector<std::string> lines;     // the lines run, those a generator made included
    std::vector<Violation> violations;  // those found at the first step that broke a rule
    bool failed() const { return !violations.empty(); }
    std::string report() const;  // the lines, then the violations
};

// Runs `lines` on the device (a folder that it changes).
CheckedOutcome runChecked(const std::string& device, const std::vector<std::string>& lines,
                          const CheckOptions& options);

// The same with lines made as it goes: `next(step)` runs in the home screen before each step and
// answers the line to run, or "" to stop. It must answer alike for a step whatever process asks.
using LineGenerator = std::function<std::string(size_t step)>;
CheckedOutcome runGenerated(const std::string& device, size_t maxSteps, const LineGenerator& next,
                            const CheckOptions& options);

}  // namespace stacks
