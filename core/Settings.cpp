#include "core/Settings.h"

using namespace objc;

namespace {

id storedValue(const Object* key) {
    static const id domain = cairn::string(cairn::kDomain);
    id defaults = send<id>(cairn::hostClass<"NSUserDefaults">(), "standardUserDefaults"_sel);
    return send<id>(defaults, "objectForKey:inDomain:"_sel, key, domain);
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

void writeSetting(const char* key, const id& value) {
    static const id domain = string(kDomain);
    id defaults = send<id>(hostClass<"NSUserDefaults">(), "standardUserDefaults"_sel);
    send(defaults, "setObject:forKey:inDomain:"_sel, value, string(key), domain);
}

}  // namespace cairn
