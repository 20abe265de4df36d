// The system's settings screen for Cairn, which the extension leaves to the system: every key of
// the domain with its type, default and meaningful values, and when the home screen sees a
// change. It writes the domain file as the settings app does, from outside the home screen, one
// key at a time.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/foundation/values.h"

namespace sim {

enum class SettingType { Boolean, Text, Stacks };

// When a change reaches the home screen: at its next read (every read asks afresh), or at its
// next start (read once then, or read when the views it acts on are made).
enum class SettingEffect { Now, AfterRestart };

struct Setting {
    const char* key;
    SettingType type;
    nlohmann::ordered_json defaultValue;
    std::vector<std::string> values;  // the texts with a meaning, for a text setting
    SettingEffect effect;
    const char* meaning;
};

inline constexpr const char* kSettingsDomain = "com.hollowpine.cairn";

// In the order the settings screen lists them.
const std::vector<Setting>& settingsTable();
const Setting* findSetting(const std::string& key);

// A value the page sent, as it is stored: a boolean, a text (any text: one without a meaning is
// not an error), or the stacks list (a list of lists of bundle IDs). Null with a message when it
// does not fit the setting's type or the bounds of a settings value. JSON null means "remove".
id settingValue(const Setting& setting, const nlohmann::ordered_json& value, std::string* error);

// The rows the page shows: the table with the value stored in the domain now (null when none).
nlohmann::ordered_json settingsRows(const ns::Dictionary& domain);

}  // namespace sim
