// The binary property-list format ("bplist00"), read and written here rather than by libplist:
// the reader checks every offset, length and reference, builds each object of the file once
// (shared references share the value) and counts what a read would expand to against the limits
// of plist.h; dates keep the format's whole range (a double of seconds).
#pragma once

#include <string>

#include "platform/foundation/values.h"

namespace ns::bplist {

// The value of a binary property list, or null with the reason in *error.
id decode(const std::string& bytes, std::string* error);

// The bytes of a binary property list holding value, or false with the reason in *error (a value
// that is no property-list value, text that is not UTF-8, past a limit of plist.h). A container
// found in several places is written once and referred to.
bool encode(const id& value, std::string* bytes, std::string* error);

}  // namespace ns::bplist
