/*
 * Checks a value sent as JSON and converts it to the object that is stored, and lists what a
 * settings domain holds now. One static table drives both directions: findSetting picks an entry
 * by key, settingValue tests a value against that entry's type, and settingsRows walks the same
 * table beside a domain dictionary. Nothing here writes the domain, so storing the result is left
 * to the caller. A misfit gives a null object and a message in the caller's error string.
 */
#include "sim/serve/SettingsScreen.h"

#include "sim/PlistJson.h"

using json = nlohmann::ordered_json;
using namespace objc::literals;

namespace sim {

namespace {

// Bounds of what the settings screen writes: far above any real settings value, small enough
// that no request makes the domain file grow without end.
constexpr size_t kMaxText = 256;
constexpr size_t kMaxStacks = 1000;
constexpr size_t kMaxStackEntries = 64;

// Returns false so that a check can report and leave in one expression. The string is written
// without a null test, so each caller has to pass one.
bool fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// The bound counts bytes, not characters: 256 bytes pass, while 100 characters of three bytes each
// make 300 and fail.
bool fitsText(const json& v, std::string* error) {
    if (!v.is_string()) return fail(error, "a text is needed");
    if (v.get_ref<const std::string&>().size() > kMaxText)
        return fail(error, "a text of at most " + std::to_string(kMaxText) + " bytes is needed");
    return true;
}

// Stops at the first misfit. An empty list passes, and so does an empty stack, since only upper
// bounds are checked.
bool fitsStacks(const json& v, std::string* error) {
    if (!v.is_array()) return fail(error, "a list of stacks is needed");
    if (v.size() > kMaxStacks) return fail(error, "at most " + std::to_string(kMaxStacks) + " stacks");
    for (const json& stack : v) {
        if (!stack.is_array()) return fail(error, "each stack is a list of bundle IDs");
        if (stack.size() > kMaxStackEntries)
            return fail(error, "a stack of at most " + std::to_string(kMaxStackEntries) + " entries");
        // The outer message replaces the one fitsText has just written, so the text reported here
        // speaks of bundle IDs.
        for (const json& entry : stack)
            if (!fitsText(entry, error)) return fail(error, "each stack entry is a bundle ID (a text)");
    }
    return true;
}

// The boolean a stored value reads as, as the extension's reader takes it; null when it has none.
json booleanReading(const id& value) {
    // Numbers are asked directly and texts through the runtime's boolValue. Any other stored kind,
    // such as an array, ends as JSON null.
    if (auto* n = ns::asNumber(value)) return n->boolValue();
    if (ns::asString(value)) return objc::send<bool>(value, "boolValue"_sel);
    return nullptr;
}

const char* typeName(SettingType t) {
    switch (t) {
        case SettingType::Boolean:
            return "boolean";
        case SettingType::Text:
            return "text";
        case SettingType::Stacks:
            return "stacks";
    }
    return "";
}

}  // namespace

const std::vector<Setting>& settingsTable() {
    using T = SettingType;
    using E = SettingEffect;
    // Built at the first call and kept until the program exits, so the pointers findSetting hands
    // out stay valid.
    static const std::vector<Setting> table = {
        {"enabled",
         T::Boolean,
         true,
         {},
         E::Now,
         "Master switch: off stops stacks opening, sub-apps hiding, the indicators and the rest"},
        {"subappAccess",
         T::Text,
         "either",
         {"either", "swipeUp", "swipeDown"},
         E::AfterRestart,
         "Which swipe on a stacked icon opens its stack (read when an icon view gets its swipe)"},
        {"tapToClose",
         T::Boolean,
         true,
         {},
         E::Now,
         "While a stack is open the other icons take no touches, and a tap elsewhere closes it"},
        {"closeOnLaunch", T::Boolean, true, {}, E::Now, "Launching an app from an icon or a sub-icon closes the stack"},
        {"collapseOnPress", T::Boolean, true, {}, E::Now, "The home button closes the open stack"},
        {"hideLabelsInDock", T::Boolean, true, {}, E::Now, "Sub-icons of a stack in the dock show no label"},
        {"visualIndicator",
         T::Text,
         "grabbers",
         {"grabbers", "previews", "none"},
         E::AfterRestart,
         "Which indicator a stacked icon shows (read once at start)"},
        {"disableInDock", T::Boolean, false, {}, E::Now, "Stacks in the dock do not open"},
        {"allowNew", T::Boolean, true, {}, E::Now, "An icon without a stack may be opened to start one"},
        {"hapticEnabled", T::Boolean, true, {}, E::Now, "Haptic feedback when a stack opens"},
        {"spotlightAccess",
         T::Text,
         "swipeDown",
         {"swipeDown", "tapSB"},
         E::Now,
         "How search is reached: a downward swipe on the page, or a tap on the status bar"},
        {"aggregateBadges", T::Boolean, true, {}, E::Now, "A parent icon shows the sum of its sub-apps' badges"},
        {"shownBoxyAlert", T::Boolean, false, {}, E::AfterRestart, "The Boxy3 warning was shown"},
        {"shownBBAlert", T::Boolean, false, {}, E::AfterRestart, "The BetterBadges warning was shown"},
        {"shownDimAlert", T::Boolean, false, {}, E::AfterRestart, "The Dim warning was shown"},
        {"cairnFolders",
         T::Stacks,
         json::array(),
         {},
         E::AfterRestart,
         "The stacks list: each stack its parent, then the apps of its slots (read at start)"},
    };
    return table;
}

// Compares the characters, not the pointers; an unknown key gives null, which the caller has to
// test.
const Setting* findSetting(const std::string& key) {
    for (const Setting& s : settingsTable())
        if (key == s.key) return &s;
    return nullptr;
}

// JSON null fits none of the three types and is refused here, so a request to remove a key must be
// handled before this call.
id settingValue(const Setting& setting, const json& value, std::string* error) {
    bool fits = false;
    switch (setting.type) {
        case SettingType::Boolean:
            fits = value.is_boolean() || fail(error, "true or false is needed");
            break;
        case SettingType::Text:
            fits = fitsText(value, error);
            break;
        case SettingType::Stacks:
            fits = fitsStacks(value, error);
            break;
    }
    // The ordered value is copied into a plain json for fromJson, which gets the same error string
    // for failures of its own.
    return fits ? fromJson(nlohmann::json(value), error) : id();
}

// A null domain is allowed: the rows are then the table with nothing stored.
json settingsRows(const ns::Dictionary& domain) {
    json rows = json::array();
    for (const Setting& s : settingsTable()) {
        id stored = domain ? domain->get(s.key) : id();
        json row = {{"key", s.key},
                    {"type", typeName(s.type)},
                    {"default", s.defaultValue},
                    {"values", s.values},
                    {"effect", s.effect == SettingEffect::Now ? "now" : "after restart"},
                    {"meaning", s.meaning},
                    {"stored", stored ? json(toJson(stored)) : json(nullptr)}};
        // A missing "reading" means that nothing is stored, while a null one means that the stored
        // value has no boolean reading, as with an array.
        if (s.type == SettingType::Boolean && stored) row["reading"] = booleanReading(stored);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace sim
