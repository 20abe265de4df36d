#include "core/Settings.h"

#include "platform/foundation/NSUserDefaults.h"

using namespace objc;

namespace {

const std::string& domain() {
    static const std::string name(cairn::kDomain);
    return name;
}

// A boolean reading as the platform gives it: numbers by value, texts as boolValue reads them.
// A value of any other kind (a list, say) has none, and the reader falls back to the default.
bool booleanReading(const id& value, bool* out) {
    if (auto* n = ns::asNumber(value)) {
        *out = n->boolValue();
        return true;
    }
    if (ns::asString(value)) {
        *out = send<bool>(value, "boolValue"_sel);
        return true;
    }
    return false;
}

}  // namespace

extern "C" bool PreferencesBool(const Object* key, bool defaultValue) {
    bool reading = defaultValue;
    id value = defaults::read(domain(), ns::text(key));
    return value && booleanReading(value, &reading) ? reading : defaultValue;
}

extern "C" id PreferencesString(const Object* key, const Object* defaultValue) {
    if (id value = defaults::read(domain(), ns::text(key))) return value;
    return defaultValue ? const_cast<Object*>(defaultValue)->self() : id();
}
