/*
 * Converts property-list values to JSON and back by walking the tree recursively. toJson has a
 * form for each kind and falls back on a text description, while fromJson gives up at the first
 * item it cannot hold and passes a null id up through every level. The two are not exact inverses:
 * data and dates come out as text and numbers, and return as strings and numbers.
 */
#include "sim/PlistJson.h"

#include <cmath>

#include "platform/foundation/plist.h"

namespace sim {

namespace {

// Three bytes make four digits of six bits, highest bits first: 77, 97, 110 become "TWFu".
std::string base64(const std::vector<uint8_t>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Adding to i avoids size() - 2, which would wrap round for fewer than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int k = 18; k >= 0; k -= 6) out += digits[(n >> k) & 63];
    }
    // One or two bytes remain. The missing bits count as zero and '=' fills the group to four: 77
    // alone gives "TQ==", and 77, 97 give "TWE=".
    if (size_t rest = bytes.size() - i) {
        uint32_t n = bytes[i] << 16;
        if (rest == 2) n |= bytes[i + 1] << 8;
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += rest == 2 ? digits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

nlohmann::json toJson(const id& value) {
    if (!value) return nullptr;
    if (auto* s = ns::asString(value)) return s->text();
    if (auto* n = ns::asNumber(value)) {
        // The stored kind decides, so a true prints as true and not as 1.
        switch (n->kind()) {
            case NSNumber::Kind::Bool:
                return n->boolValue();
            case NSNumber::Kind::Integer:
                return n->integerValue();
            case NSNumber::Kind::Real:
                return n->doubleValue();
        }
    }
    if (auto* a = ns::asArray(value)) {
        nlohmann::json out = nlohmann::json::array();
        for (const id& item : *a) out.push_back(toJson(item));
        return out;
    }
    if (auto* d = ns::asDictionary(value)) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, item] : d->entries()) out[key] = toJson(item);
        return out;
    }
    if (auto* data = dynamic_cast<const NSData*>(value.get())) return base64(data->bytes());
    if (auto* date = dynamic_cast<const NSDate*>(value.get())) return date->timeIntervalSinceReferenceDate();
    // A set becomes an array in the order items() gives, and can no longer be told from one.
    if (auto* set = dynamic_cast<const NSSet*>(value.get())) {
        nlohmann::json out = nlohmann::json::array();
        for (const id& item : set->items()) out.push_back(toJson(item));
        return out;
    }
    return ns::describe(value);
}

namespace {

// depth counts the containers around the value, 0 at the top. A null id means failure, so each
// container checks its items and returns at once, keeping the message set by the innermost level.
// Without an error string only the message is lost.
id fromJson(const nlohmann::json& value, int depth, std::string* error) {
    auto fail = [&](const std::string& why) -> id {
        if (error) *error = why;
        return nullptr;
    };
    // One level stays for the domain that stores the value.
    if (value.is_structured() && depth >= ns::kMaxNesting - 1)
        return fail("nested deeper than " + std::to_string(ns::kMaxNesting - 1));
    switch (value.type()) {
        case nlohmann::json::value_t::boolean:
            return ns::boolean(value.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return ns::integer(value.get<int64_t>());
        // The JSON parser stores numbers without a minus sign as unsigned, so ordinary counts
        // arrive here. Up to INT64_MAX they stay integers; 9223372036854775808 and above become
        // reals and may lose low digits.
        case nlohmann::json::value_t::number_unsigned: {
            uint64_t u = value.get<uint64_t>();
            if (u > static_cast<uint64_t>(INT64_MAX)) return ns::real(static_cast<double>(u));
            return ns::integer(static_cast<int64_t>(u));
        }
        case nlohmann::json::value_t::number_float:
            return ns::real(value.get<double>());
        case nlohmann::json::value_t::string:
            if (!ns::isUTF8(value.get_ref<const std::string&>())) return fail("a text that is not valid UTF-8");
            return ns::str(value.get<std::string>());
        case nlohmann::json::value_t::array: {
            std::vector<id> items;
            for (const auto& item : value) {
                id v = fromJson(item, depth + 1, error);
                if (!v) return nullptr;
                items.push_back(std::move(v));
            }
            return ns::array(std::move(items));
        }
        case nlohmann::json::value_t::object: {
            std::map<std::string, id> entries;
            for (const auto& [key, item] : value.items()) {
                if (!ns::isUTF8(key)) return fail("a key that is not valid UTF-8");
                id v = fromJson(item, depth + 1, error);
                if (!v) return nullptr;
                entries[key] = std::move(v);
            }
            return ns::dictionary(std::move(entries));
        }
        default:
            return fail("null has no property-list form");
    }
}

}  // namespace

id fromJson(const nlohmann::json& value, std::string* error) { return fromJson(value, 0, error); }

// unit is the number of steps in one whole: with 1000, 12.34567 becomes 12346 / 1000 = 12.346. A
// value like -0.0001 rounds to negative zero, which compares equal to 0 and is returned as plain
// 0.
double rounded(double v, double unit) {
    double r = std::round(v * unit) / unit;
    return r == 0 ? 0 : r;  // no "-0.0"
}

}  // namespace sim
