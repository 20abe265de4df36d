// The settings readers. Every setting lives in the domain "com.hollowpine.cairn"; a separate
// settings screen writes it, and each read here asks the user defaults afresh (they serve the
// domain from memory, so a read is a hash lookup).
#pragma once

#include "core/Export.h"
#include "core/Foundation.h"

// The stored value's boolean reading (a number: non-zero; a text: the boolean it reads as), or
// the default when nothing is stored or the value has no boolean reading.
extern "C" CAIRN_EXPORT bool PreferencesBool(const objc::Object* key, bool defaultValue);
// The stored value unchanged, of whatever kind, or the default.
extern "C" CAIRN_EXPORT objc::id PreferencesString(const objc::Object* key, const objc::Object* defaultValue);

namespace cairn {

inline constexpr const char* kDomain = "com.hollowpine.cairn";

// The stored value of one key of the settings domain, of whatever kind; nil when none is stored.
objc::id readSetting(const char* key);
// Writes one key of the settings domain, as the user defaults write it (the rest of the domain
// stays as it stands on disk).
void writeSetting(const char* key, const objc::id& value);
void writeSetting(const objc::id& key, const objc::id& value);

// setting<"enabled">(true), settingText<"spotlightAccess", "swipeDown">(): the readers with
// their keys and defaults made once.
template <objc::SelectorName Key>
bool setting(bool defaultValue) {
    return PreferencesBool(text<Key>().get(), defaultValue);
}
template <objc::SelectorName Key, objc::SelectorName Default>
objc::id settingText() {
    return PreferencesString(text<Key>().get(), text<Default>().get());
}
// Whether a text setting currently reads as `value`.
template <objc::SelectorName Key, objc::SelectorName Default>
bool settingIs(const char* value) {
    objc::id setting = settingText<Key, Default>();
    return textView(setting) == value;
}

}  // namespace cairn
