// Foundation's value objects: strings, numbers, arrays, dictionaries, data, dates and sets. They
// are runtime objects (so they can be stored, attached and sent), with a C++ interface for the
// code of this process. Helpers in namespace ns make and read them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/foundation/constants.h"
#include "runtime/objc.h"

using objc::id;

class NSString : public objc::Object {
public:
    NSString() = default;
    explicit NSString(std::string s) : m_text(std::move(s)) {}
    const std::string& text() const { return m_text; }
    size_t length() const { return m_text.size(); }

private:
    std::string m_text;
};

class NSNumber : public objc::Object {
public:
    enum class Kind { Bool, Integer, Real };
    NSNumber() = default;
    NSNumber(Kind k, int64_t i, double d) : m_kind(k), m_int(i), m_real(d) {}
    Kind kind() const { return m_kind; }
    bool boolValue() const { return m_kind == Kind::Real ? m_real != 0 : m_int != 0; }
    int64_t integerValue() const { return m_kind == Kind::Real ? truncated(m_real) : m_int; }
    int32_t intValue() const { return static_cast<int32_t>(integerValue()); }
    double doubleValue() const { return m_kind == Kind::Real ? m_real : static_cast<double>(m_int); }

    // Toward zero, held at the 64-bit limits (NaN reads as 0).
    static int64_t truncated(double d) {
        if (!(d == d)) return 0;
        if (d >= 0x1p63) return INT64_MAX;
        if (d < -0x1p63) return INT64_MIN;
        return static_cast<int64_t>(d);
    }

private:
    Kind m_kind = Kind::Integer;
    int64_t m_int = 0;
    double m_real = 0;
};

class NSArray : public objc::Object {
public:
    NSArray() = default;
    explicit NSArray(std::vector<id> items) : m_items(std::move(items)) {}
    const std::vector<id>& items() const { return m_items; }
    size_t count() const { return m_items.size(); }
    const id& at(size_t i) const { return m_items.at(i); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

protected:
    std::vector<id> m_items;
};

class NSMutableArray : public NSArray {
public:
    using NSArray::NSArray;
    std::vector<id>& items() { return m_items; }
    void add(id v) { m_items.push_back(std::move(v)); }
    void insert(size_t i, id v) { m_items.insert(m_items.begin() + static_cast<ptrdiff_t>(i), std::move(v)); }
    void removeAt(size_t i) { m_items.erase(m_items.begin() + static_cast<ptrdiff_t>(i)); }
    void set(size_t i, id v) { m_items.at(i) = std::move(v); }
};

// Keys are strings, as in every property list; iteration is in key order.
class NSDictionary : public objc::Object {
public:
    NSDictionary() = default;
    explicit NSDictionary(std::map<std::string, id> entries) : m_entries(std::move(entries)) {}
    const std::map<std::string, id>& entries() const { return m_entries; }
    id get(const std::string& key) const {
        auto it = m_entries.find(key);
        return it == m_entries.end() ? id() : it->second;
    }
    size_t count() const { return m_entries.size(); }

protected:
    std::map<std::string, id> m_entries;
};

class NSMutableDictionary : public NSDictionary {
public:
    using NSDictionary::NSDictionary;
    std::map<std::string, id>& entries() { return m_entries; }
    void set(const std::string& key, id v) {
        if (v)
            m_entries[key] = std::move(v);
        else
            m_entries.erase(key);
    }
};

class NSData : public objc::Object {
public:
    NSData() = default;
    explicit NSData(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Seconds since 2001-01-01 00:00:00 UTC, the platform's reference date.
class NSDate : public objc::Object {
public:
    NSDate() = default;
    explicit NSDate(double t) : m_time(t) {}
    double timeIntervalSinceReferenceDate() const { return m_time; }

private:
    double m_time = 0;
};

class NSSet : public objc::Object {
public:
    NSSet() = default;
    explicit NSSet(std::vector<id> items);  // duplicates (by isEqual) are dropped
    const std::vector<id>& items() const { return m_items; }
    size_t count() const { return m_items.size(); }
    bool contains(const id& v) const;
    bool intersects(const NSSet& other) const;

private:
    bool contains(const id& v, size_t hash) const;  // hash: ns::hash(v)

    std::vector<id> m_items;
    std::vector<std::pair<size_t, uint32_t>> m_byHash;  // (ns::hash, index), sorted: lookups are asked often
};

namespace ns {

// Classes, registered when the platform loads.
objc::Class NSStringClass();
objc::Class NSNumberClass();
objc::Class NSArrayClass();
objc::Class NSMutableArrayClass();
objc::Class NSDictionaryClass();
objc::Class NSMutableDictionaryClass();
objc::Class NSDataClass();
objc::Class NSDateClass();
objc::Class NSSetClass();

using String = std::shared_ptr<NSString>;
using Number = std::shared_ptr<NSNumber>;
using Array = std::shared_ptr<NSArray>;
using MutableArray = std::shared_ptr<NSMutableArray>;
using Dictionary = std::shared_ptr<NSDictionary>;
using MutableDictionary = std::shared_ptr<NSMutableDictionary>;

String str(std::string s);
Number boolean(bool b);
Number integer(int64_t i);
Number real(double d);
Array array(std::vector<id> items = {});
MutableArray mutableArray(std::vector<id> items = {});
Dictionary dictionary(std::map<std::string, id> entries = {});
MutableDictionary mutableDictionary(std::map<std::string, id> entries = {});
std::shared_ptr<NSData> data(std::vector<uint8_t> bytes);
std::shared_ptr<NSDate> date(double sinceReferenceDate);
std::shared_ptr<NSSet> set(std::vector<id> items);
Array strings(const std::vector<std::string>& texts);

// Readers that are kind-safe: a value of another kind reads as empty.
// A string's exact class is tested first: settings reads and lookups ask it for every key, and
// the cast alone costs more than the rest of a read.
inline const NSString* asString(const objc::Object* o) {
    if (o && typeid(*o) == typeid(NSString)) return static_cast<const NSString*>(o);
    return dynamic_cast<const NSString*>(o);
}
inline const NSNumber* asNumber(const objc::Object* o) { return dynamic_cast<const NSNumber*>(o); }
inline const NSArray* asArray(const objc::Object* o) { return dynamic_cast<const NSArray*>(o); }
inline const NSDictionary* asDictionary(const objc::Object* o) { return dynamic_cast<const NSDictionary*>(o); }
inline const NSString* asString(const id& o) { return asString(o.get()); }
inline const NSNumber* asNumber(const id& o) { return asNumber(o.get()); }
inline const NSArray* asArray(const id& o) { return asArray(o.get()); }
inline const NSDictionary* asDictionary(const id& o) { return asDictionary(o.get()); }

// Well-formed UTF-8: no stray or overlong sequences, no surrogates, nothing past U+10FFFF.
bool isUTF8(std::string_view s);

const std::string& text(const objc::Object* o);  // "" for nil or a non-string
inline const std::string& text(const id& o) { return text(o.get()); }
bool isEmpty(const id& s);  // nil, a non-string, or ""

// isEqual: of the platform: strings by text, numbers by value, arrays, dictionaries and sets by
// their members, any other object by identity. With Kinds::Same numbers must also be of one
// kind all the way down (a boolean is not the number 1), and a NaN equals a NaN: the values a
// property list stores alike.
enum class Kinds { Any, Same };
bool equal(const objc::Object* a, const objc::Object* b, Kinds kinds = Kinds::Any);
inline bool equal(const id& a, const id& b, Kinds kinds = Kinds::Any) { return ns::equal(a.get(), b.get(), kinds); }
// Equal values (by `equal`) hash alike.
size_t hash(const objc::Object* o);

// copy and mutableCopy: shallow, as on the platform.
id copy(const id& o);
id mutableCopy(const id& o);

// A readable form for messages and dumps.
std::string describe(const id& o);

// The text of stringWithFormat: for its variable arguments: "%@" (an object: a string's text, a
// number's value, "(null)" for nil), "%d" and "%i" (int; with l, ll or z a 64-bit one), "%u",
// "%s", "%f" and "%%". Anything else is kept as written.
std::string formatV(const std::string& fmt, va_list ap);

}  // namespace ns
