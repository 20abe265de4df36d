// Sorting by a key, and text formatting.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/values.h"

// sortDescriptorWithKey:ascending:selector: (NSString, bool, SEL), sortDescriptorWithKey:ascending:
// (compare:), key, ascending; NSArray sortedArrayUsingDescriptors: (NSArray) -> NSArray. The key
// is read with valueForKey: and compared with the selector (caseInsensitiveCompare: or compare:,
// answering -1, 0 or 1 as int64_t); nil sorts before any value. Stable.
// Also compare: on NSString, NSNumber and NSDate.
class NSSortDescriptor : public objc::Object {
public:
    std::string m_key;
    bool m_ascending = true;
    objc::SEL m_selector = nullptr;
};
objc::Class NSSortDescriptorClass();

namespace ns {
// The sort of sortedArrayUsingDescriptors:, for C++ callers.
Array sorted(const NSArray& items, const std::vector<std::shared_ptr<NSSortDescriptor>>& descriptors);

// stringWithFormat: for "%@" (an object's description: a string's text, a number's value, the
// next of `objects`), "%i" and "%d" (int32, the next of `integers`), "%%". A directive without
// an argument left, or one not listed, is kept as written.
std::string format(const std::string& fmt, const std::vector<id>& objects, const std::vector<int64_t>& integers = {});
std::string format(const std::string& fmt, const std::string& arg);  // one "%@"
}  // namespace ns
