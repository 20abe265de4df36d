// Runs cairn-sim as a user would: a fresh sample device, a script, the dumps it prints.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace spine {

struct SimRun {
    int status = 0;
    std::vector<nlohmann::json> dumps;
};

// `prepare` may change the device folder after `init` and before `run`.
SimRun runSim(const std::string& script, const std::function<void(const std::string&)>& prepare = {},
              const std::string& options = "");

}  // namespace spine
