// Property-list values as JSON and back, for the settings tool and the dumps.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/foundation/values.h"

namespace sim {

// Strings, numbers, booleans, arrays and dictionaries map one to one; data becomes a base64
// text and a date its seconds since the platform's reference date. Null becomes JSON null.
nlohmann::json toJson(const id& value);

// The reverse, for values typed by the user: null (which no property list can hold) and
// containers nested deeper than a property list may be give a null id with a message in *error.
id fromJson(const nlohmann::json& value, std::string* error);

// For printing JSON: text that is not UTF-8 (which nothing should hold by now) is replaced.
inline constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

// Rounded to a thousandth of a point, as the dumps print frames.
double rounded(double v, double unit = 1000);

}  // namespace sim
