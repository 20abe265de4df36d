// Property lists on disk, read and written with libplist: binary on write, binary or XML on read.
#pragma once

#include <string>

#include "platform/foundation/values.h"

namespace ns {

// The value of the file (dictionary, array, string, number, boolean, date, data), or null with
// a message in *error naming the file when it is missing or unreadable.
id readPropertyList(const std::string& path, std::string* error = nullptr);
id parsePropertyList(const std::string& bytes, std::string* error = nullptr);

// Writes atomically: a temporary file in the same folder, then a rename. False, with a message,
// when the value cannot be stored or the file cannot be written.
bool writePropertyList(const std::string& path, const id& value, std::string* error = nullptr, bool binary = true);

std::string xmlPropertyList(const id& value);  // for messages and tests

}  // namespace ns
