// User defaults with an explicit domain, one binary property-list file per domain in the
// device's Preferences folder. Reads are served from memory; a change that another process makes
// to a domain file is seen by the next read, without reading the file on every read. A write
// changes one key and keeps every other key as it stands on disk, and replaces the file
// atomically.
#pragma once

#include <string>

#include "platform/foundation/values.h"

// standardUserDefaults, objectForKey:inDomain: (NSString, NSString) -> id,
// setObject:forKey:inDomain: (id, NSString, NSString), removeObjectForKey:inDomain:
class NSUserDefaults : public objc::Object {};
objc::Class NSUserDefaultsClass();

namespace defaults {

// "<root>/var/mobile/Library/Preferences/<domain>.plist"
std::string domainPath(const std::string& domain);

// Thread-safe. Null when the key is absent.
id read(const std::string& domain, const std::string& key);
ns::Dictionary readDomain(const std::string& domain);
bool write(const std::string& domain, const std::string& key, const id& value);  // null removes

}  // namespace defaults
