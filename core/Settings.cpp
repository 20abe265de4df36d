#include "core/Settings.h"

using namespace objc;

namespace {

// The process's shared user defaults, asked for once: the platform hands out the same object for
// the process's life, and every read below still asks it for the stored value afresh.
const id& userDefaults() {
    static const id defaults = send<id>(cairn::hostClass<"NSUserDefaults">(), "standardUserDefaults"_sel);
    return defaults;
}

id storedValue(const Object* key) {
    static const id domain = cairn::string(cairn::kDomain);
    return send<id>(userDefaults(), "objectForKey:inDomain:"_sel, key, domain);
}

// A boolean reading as the platform gives it: numbers by value, texts as boolValue reads them.
// A value of any other kind (a list, say) has none, and the reader falls back to the default.
bool booleanReading(const id& value, bool* out) {
    if (!cairn::isKind<"NSNumber">(value) && !cairn::isKind<"NSString">(value)) return false;
    *out = send<bool>(value, "boolValue"_sel);
    return true;
}

}  // namespace

extern "C" bool PreferencesBool(const Object* key, bool defaultValue) {
    bool reading = defaultValue;
    id value = storedValue(key);
    return value && booleanReading(value, &reading) ? reading : defaultValue;
}

extern "C" id PreferencesString(const Object* key, const Object* defaultValue) {
    if (id value = storedValue(key)) return value;
    return defaultValue ? const_cast<Object*>(defaultValue)->self() : id();
}

namespace cairn {

id readSetting(const char* key) { return storedValue(string(key).get()); }

void writeSetting(const char* key, const id& value) { writeSetting(string(key), value); }

void writeSetting(const id& key, const id& value) {
    static const id domain = string(kDomain);
    send(userDefaults(), "setObject:forKey:inDomain:"_sel, value, key, domain);
}

}  // namespace cairn
