// Foundation values as the extension reads and makes them: by messages to the platform's
// classes, looked up by name, as code on the phone does. A value of another kind than asked for
// reads as empty (nil, "", 0, no items), as the Parts' readers of stored settings expect.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/objc.h"

namespace cairn {

using namespace objc::literals;
using objc::id;
using objc::weak_id;

// A class looked up by name; a found class is kept for the process's life (the host's classes
// never go away), a missing one is asked again next time. Safe from any thread.
template <objc::SelectorName Name>
objc::Class hostClass() {
    static std::atomic<objc::Class> found{nullptr};
    objc::Class c = found.load(std::memory_order_acquire);
    if (!c) {
        c = objc::objc_getClass(Name.text);
        if (c) found.store(c, std::memory_order_release);
    }
    return c;
}

// A kind test by class name: false for nil and against a class the process lacks.
template <objc::SelectorName Name, class V>
bool isKind(const V& value) {
    return objc::send<bool>(value, "isKindOfClass:"_sel, hostClass<Name>());
}

// respondsToSelector: of the platform: false for nil.
template <class V>
bool respondsTo(const V& value, objc::SEL sel) {
    return objc::send<bool>(value, "respondsToSelector:"_sel, sel);
}

// --- Text

// [NSString stringWithUTF8String:].
inline objc::id string(const char* text) {
    return objc::send<objc::id>(hostClass<"NSString">(), "stringWithUTF8String:"_sel, text);
}
inline objc::id string(const std::string& text) { return string(text.c_str()); }
// A constant text made once per spelling: text<"enabled">().
template <objc::SelectorName S>
const objc::id& text() {
    static const objc::id s = string(S.text);
    return s;
}

// A string's text; "" for nil or a value of another kind. The view lives as long as the value.
template <class V>
std::string_view textView(const V& value) {
    if (!isKind<"NSString">(value)) return {};
    return objc::send<const char*>(value, "UTF8String"_sel);
}
std::string_view textView(objc::id&&) = delete;  // the text would outlive its string
template <class V>
std::string textOf(const V& value) {
    return std::string(textView(value));
}
inline std::string textOf(objc::id&& value) { return std::string(textView(value)); }
// nil, another kind, or "".
template <class V>
bool isEmptyText(const V& value) {
    return textView(value).empty();
}

// [NSString stringWithFormat:].
template <class... A>
objc::id stringWithFormat(const objc::id& fmt, A... args) {
    return objc::sendVariadic<objc::id, 1>(hostClass<"NSString">(), "stringWithFormat:"_sel, fmt, args...);
}

// --- Numbers

inline objc::id number(bool value) {
    return objc::send<objc::id>(hostClass<"NSNumber">(), "numberWithBool:"_sel, value);
}
inline objc::id integerNumber(int64_t value) {
    return objc::send<objc::id>(hostClass<"NSNumber">(), "numberWithInteger:"_sel, value);
}

// --- Lists

// The count of an NSArray; 0 for nil or another kind.
template <class V>
uint64_t countOf(const V& list) {
    return isKind<"NSArray">(list) ? objc::send<uint64_t>(list, "count"_sel) : 0;
}
// objectAtIndex: of an NSArray known to be one and long enough.
template <class V>
objc::id objectAt(const V& list, uint64_t i) {
    return objc::send<objc::id>(list, "objectAtIndex:"_sel, i);
}
// The members of an NSArray, in order; none for nil or another kind.
template <class V>
std::vector<objc::id> itemsOf(const V& list) {
    std::vector<objc::id> out;
    uint64_t n = countOf(list);
    out.reserve(n);
    for (uint64_t i = 0; i < n; i++) out.push_back(objectAt(list, i));
    return out;
}
// [NSArray arrayWithObjects:count:], [NSMutableArray arrayWithObjects:count:].
inline objc::id arrayOf(const std::vector<objc::id>& items) {
    return objc::send<objc::id>(hostClass<"NSArray">(), "arrayWithObjects:count:"_sel, items.data(),
                                static_cast<uint64_t>(items.size()));
}
inline objc::id mutableArrayOf(const std::vector<objc::id>& items = {}) {
    return objc::send<objc::id>(hostClass<"NSMutableArray">(), "arrayWithObjects:count:"_sel, items.data(),
                                static_cast<uint64_t>(items.size()));
}

// The text of entry i of an NSArray known to be one and long enough ("" for a non-string).
template <class V>
std::string textAt(const V& list, uint64_t i) {
    return textOf(objectAt(list, i));
}
// Whether entry i of an NSArray known to be one and long enough is nil, another kind or "".
template <class V>
bool isEmptyTextAt(const V& list, uint64_t i) {
    return isEmptyText(objectAt(list, i));
}

// --- Sets

// The members of an NSSet (allObjects, in no set order) or of an NSArray (in order); none for nil
// or another kind. Touches come as either.
template <class V>
std::vector<objc::id> membersOf(const V& collection) {
    if (isKind<"NSSet">(collection)) return itemsOf(objc::send<objc::id>(collection, "allObjects"_sel));
    return itemsOf(collection);
}

// isEqual: of the platform; two nils are equal.
template <class A, class B>
bool equal(const A& a, const B& b) {
    objc::Object* x = objc::detail::receiver(a);
    return x == objc::detail::receiver(b) || objc::send<bool>(x, "isEqual:"_sel, b);
}

}  // namespace cairn
