// The settings tool: reads and changes user-defaults domain files of a device as another process
// would (the settings screen is not the home screen), one key at a time, atomically.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/values.h"

namespace sim {

// "<device>/var/mobile/Library/Preferences/<domain>.plist"
std::string domainFile(const std::string& device, const std::string& domain);

// The domain's dictionary: empty with *present false when the file is missing; null with a
// message when it is unreadable or holds something else than a dictionary.
ns::Dictionary readDomainFile(const std::string& path, bool* present, std::string* error);

// Reads the file, changes that key (null removes it), writes the file back atomically. Every
// other key stays as it was on disk. An unreadable file is left alone (false, with a message).
bool writeDomainKey(const std::string& device, const std::string& domain, const std::string& key, const id& value,
                    std::string* error);

// A value as the user typed it: type bool (true/false/yes/no/1/0), int, float, string or json.
id parseTypedValue(const std::string& type, const std::string& text, std::string* error);

// `defaults read|write|delete DOMAIN [KEY] [-TYPE VALUE]`: prints to stdout, messages to stderr;
// answers the exit status (0, 1 when the thing asked for is absent or a file fails, 2 for bad
// usage).
int defaultsCommand(const std::string& device, const std::vector<std::string>& args);

}  // namespace sim
