// Sorting by a key, and text formatting.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/values.h"

// sortDescriptorWithKey:ascending:selector: (NSString, bool, SEL);
// NSArray sortedArrayUsingDescriptors: (NSArray) -> NSArray. The key is read with valueForKey:
// and compared with the selector (caseInsensitiveCompare: or compare:). Stable.
class NSSortDescriptor : public objc::Object {
public:
    std::string m_key;
    bool m_ascending = true;
    SEL m_selector = nullptr;
};
objc::Class NSSortDescriptorClass();

namespace ns {
// stringWithFormat: for "%@" (an object's description: a string's text, a number's value),
// "%i" and "%d" (int32), "%%".
std::string format(const std::string& fmt, const std::vector<id>& objects, const std::vector<int64_t>& integers = {});
std::string format(const std::string& fmt, const std::string& arg);  // one "%@"
}  // namespace ns
