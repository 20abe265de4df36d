// The state of the running home screen as one JSON object (the `dump` action).
#pragma once

#include <nlohmann/json.hpp>

namespace sim {

nlohmann::ordered_json dumpState();

}  // namespace sim
