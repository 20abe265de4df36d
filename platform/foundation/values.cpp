/*
 * Defines the runtime classes for strings, numbers, collections, data and dates, and the functions
 * that make, compare, hash, copy and print their values. The first use of a class accessor defines
 * the whole family, and the factories then set the class on each object they make. Messages sent
 * to a value and direct C++ calls share the same helpers, so isEqual: and equal give one answer.
 * equal and hash must be changed together: NSSet finds its members by hash first and by equality
 * second.
 */
#include "platform/foundation/values.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

using namespace objc;

namespace ns {

namespace {
// The factories below pass each new object through here, so its runtime class is set before a
// caller can send it a message.
template <class T>
std::shared_ptr<T> stamp(std::shared_ptr<T> p, Class c) {
    p->setIsa(c);
    return p;
}

// Compares byte by byte and gives -1, 0 or 1. When one text is the start of the other the shorter
// comes first: "abc" against "ABCD" gives -1. The casts to unsigned char are needed because
// tolower is undefined for negative values other than EOF.
int compareCaseless(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        int x = std::tolower(static_cast<unsigned char>(a[i]));
        int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Booleans count as integers here and print as "1" or "0". A real goes through a stream with its
// default six significant digits: 0.5 gives "0.5", 1234567.0 gives "1.23457e+06".
std::string describeNumber(const NSNumber& n) {
    if (n.kind() != NSNumber::Kind::Real) return std::to_string(n.integerValue());
    std::ostringstream out;
    out << n.doubleValue();
    return out.str();
}

// A value as "%@" shows it: a string's text, a number's value, "(null)" for nil.
std::string descriptionOf(const Object* o) {
    if (!o) return "(null)";
    // Strings and numbers are handled before describe because that would put quotes round the
    // string and print a boolean as YES or NO. Inside a collection they do take describe's form.
    if (auto* s = asString(o)) return s->text();
    if (auto* n = asNumber(o)) return describeNumber(*n);
    return describe(const_cast<Object*>(o)->self());
}

std::string lower(const std::string& s) {
    std::string out = s;
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// A list of the class asked for: a mutable one for NSMutableArray and its subclasses.
id listOfClass(ClassObject* cls, std::vector<id> items) {
    // The C++ type has to follow the class: the methods of NSMutableArray take an NSMutableArray*,
    // so a plain NSArray object under that class would be used as a type it is not.
    bool isMutable = class_isSubclassOf(cls, NSMutableArrayClass());
    id list = isMutable ? id(mutableArray(std::move(items))) : id(array(std::move(items)));
    // Replaces the class set by the factory, so that "array" sent to a subclass returns an object
    // of that subclass.
    list->setIsa(cls);
    return list;
}

// A negative index from the caller arrives as a huge unsigned number and fails the same test. With
// three items, index 3 raises "index 3 beyond bounds [0 .. 2]"; for an empty list the bound is
// given as 0, since count - 1 would wrap.
void checkIndex(uint64_t i, size_t count) {
    if (i >= count)
        raise("NSRangeException",
              "index " + std::to_string(i) + " beyond bounds [0 .. " + std::to_string(count ? count - 1 : 0) + "]");
}

id stringWithFormat(Object*, SEL, Object* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string out = formatV(text(fmt), ap);
    va_end(ap);
    return str(std::move(out));
}

// Must run once, through classNamed. It works with local Class values and objc_getClass rather
// than the accessors such as NSStringClass(): those wait for the static that this very call is
// initialising. Calls to them inside the method bodies are fine, as those run later. A superclass
// is defined before the classes that name it.
Class defineValueClasses() {
    Class root = NSObjectClass();
    Class string = objc_defineClass<NSString>("NSString", root);
    class_defineClassMethod(string, "stringWithUTF8String:"_sel,
                            imp([](ClassObject*, SEL, const char* s) -> id { return s ? str(s) : id(); }));
    class_defineClassMethod(string, "stringWithFormat:"_sel, imp(&stringWithFormat));
    // The pointer leads into the string object's own text, so it is good for as long as that
    // object lives.
    class_defineMethod(string, "UTF8String"_sel, imp([](NSString* s, SEL) { return s->text().c_str(); }));
    class_defineMethod(string, "length"_sel, imp([](NSString* s, SEL) { return static_cast<uint64_t>(s->length()); }));
    class_defineMethod(string, "isEqualToString:"_sel, imp([](NSString* s, SEL, Object* o) {
                           return asString(o) && asString(o)->text() == s->text();
                       }));
    class_defineMethod(string, "lowercaseString"_sel,
                       imp([](NSString* s, SEL) -> id { return str(lower(s->text())); }));
    class_defineMethod(string, "containsString:"_sel,
                       imp([](NSString* s, SEL, Object* o) { return s->text().find(text(o)) != std::string::npos; }));
    class_defineMethod(string, "caseInsensitiveCompare:"_sel, imp([](NSString* s, SEL, Object* o) {
                           return static_cast<int64_t>(compareCaseless(s->text(), text(o)));
                       }));
    class_defineMethod(string, "boolValue"_sel, imp([](NSString* s, SEL) {
                           // leading spaces, then Y, y, T, t or a digit 1-9 after optional sign and zeros
                           const std::string& t = s->text();
                           // " -05" skips the space, the sign and the zero, stops at 5 and is
                           // true; "00" runs to the end and is false.
                           size_t i = 0;
                           while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) i++;
                           if (i < t.size() && (t[i] == '+' || t[i] == '-')) i++;
                           while (i < t.size() && t[i] == '0') i++;
                           // The bound test matters: at the end of the text t[i] is the
                           // terminating zero, which strchr would find in its list, making "0"
                           // true.
                           return i < t.size() && std::strchr("YyTt123456789", t[i]) != nullptr;
                       }));
    // strtoll reads as far as the digits go: "12abc" gives 12 and "abc" gives 0. A number out of
    // range is clamped to the nearest end of the 64-bit range.
    class_defineMethod(string, "integerValue"_sel, imp([](NSString* s, SEL) {
                           return static_cast<int64_t>(std::strtoll(s->text().c_str(), nullptr, 10));
                       }));

    Class number = objc_defineClass<NSNumber>("NSNumber", root);
    class_defineClassMethod(number, "numberWithBool:"_sel,
                            imp([](ClassObject*, SEL, bool b) -> id { return boolean(b); }));
    class_defineClassMethod(number, "numberWithInt:"_sel,
                            imp([](ClassObject*, SEL, int32_t i) -> id { return integer(i); }));
    class_defineClassMethod(number, "numberWithInteger:"_sel,
                            imp([](ClassObject*, SEL, int64_t i) -> id { return integer(i); }));
    class_defineClassMethod(number, "numberWithDouble:"_sel,
                            imp([](ClassObject*, SEL, double d) -> id { return real(d); }));
    class_defineMethod(number, "stringValue"_sel, imp([](NSNumber* n, SEL) -> id { return str(describeNumber(*n)); }));
    class_defineMethod(number, "boolValue"_sel, imp([](NSNumber* n, SEL) { return n->boolValue(); }));
    class_defineMethod(number, "intValue"_sel, imp([](NSNumber* n, SEL) { return n->intValue(); }));
    class_defineMethod(number, "integerValue"_sel, imp([](NSNumber* n, SEL) { return n->integerValue(); }));
    class_defineMethod(number, "doubleValue"_sel, imp([](NSNumber* n, SEL) { return n->doubleValue(); }));

    Class arr = objc_defineClass<NSArray>("NSArray", root);
    class_defineClassMethod(arr, "array"_sel, imp([](ClassObject* cls, SEL) { return listOfClass(cls, {}); }));
    class_defineClassMethod(arr, "arrayWithObjects:count:"_sel,
                            imp([](ClassObject* cls, SEL, const id* objects, uint64_t count) {
                                // The caller's array must hold at least count ids. They are
                                // copied, so the list does not depend on that array afterwards; a
                                // count of zero gives an empty list.
                                std::vector<id> items(objects, objects + count);
                                for (const id& item : items)
                                    if (!item) raise("NSInvalidArgumentException", "attempt to insert nil object");
                                return listOfClass(cls, std::move(items));
                            }));
    class_defineClassMethod(arr, "arrayWithArray:"_sel, imp([](ClassObject* cls, SEL, Object* other) {
                                // An argument that is not an array gives an empty list. The
                                // members are shared with the other array, not copied.
                                const NSArray* a = asArray(other);
                                return listOfClass(cls, a ? a->items() : std::vector<id>{});
                            }));
    // Finds the first member that is equal by value, not the same object, by a search from the
    // front. NSNotFound is the answer when there is none, so callers must test for it before using
    // the index.
    class_defineMethod(arr, "indexOfObject:"_sel, imp([](NSArray* a, SEL, Object* o) {
                           for (size_t i = 0; i < a->count(); i++)
                               if (equal(a->at(i).get(), o)) return static_cast<uint64_t>(i);
                           return static_cast<uint64_t>(NSNotFound);
                       }));
    class_defineMethod(arr, "count"_sel, imp([](NSArray* a, SEL) { return static_cast<uint64_t>(a->count()); }));
    class_defineMethod(arr, "objectAtIndex:"_sel, imp([](NSArray* a, SEL, uint64_t i) -> id {
                           checkIndex(i, a->count());
                           return a->at(i);
                       }));
    // An empty array answers nil here, where objectAtIndex: would raise.
    class_defineMethod(arr, "firstObject"_sel, imp([](NSArray* a, SEL) -> id { return a->count() ? a->at(0) : id(); }));
    class_defineMethod(arr, "containsObject:"_sel, imp([](NSArray* a, SEL, Object* o) {
                           return std::any_of(a->begin(), a->end(), [&](const id& v) { return equal(v.get(), o); });
                       }));
    Class marr = objc_defineClass<NSMutableArray>("NSMutableArray", arr);
    class_defineMethod(marr, "addObject:"_sel,
                       imp([](NSMutableArray* a, SEL, Object* o) { a->add(o ? o->self() : id()); }));
    class_defineMethod(marr, "insertObject:atIndex:"_sel, imp([](NSMutableArray* a, SEL, Object* o, uint64_t i) {
                           // An index equal to the count appends, so it is let past the check:
                           // with three items 0 to 3 are accepted and 4 raises.
                           if (i != a->count()) checkIndex(i, a->count());
                           a->insert(i, o ? o->self() : id());
                       }));
    class_defineMethod(marr, "removeObjectAtIndex:"_sel, imp([](NSMutableArray* a, SEL, uint64_t i) {
                           checkIndex(i, a->count());
                           a->removeAt(i);
                       }));
    class_defineMethod(marr, "replaceObjectAtIndex:withObject:"_sel,
                       imp([](NSMutableArray* a, SEL, uint64_t i, Object* o) {
                           checkIndex(i, a->count());
                           a->set(i, o ? o->self() : id());
                       }));
    class_defineMethod(marr, "removeObject:"_sel, imp([](NSMutableArray* a, SEL, Object* o) {
                           // Removes each member equal to the object, not just the first.
                           std::erase_if(a->items(), [&](const id& v) { return equal(v.get(), o); });
                       }));

    Class dict = objc_defineClass<NSDictionary>("NSDictionary", root);
    class_defineMethod(dict, "count"_sel, imp([](NSDictionary* d, SEL) { return static_cast<uint64_t>(d->count()); }));
    class_defineMethod(dict, "objectForKey:"_sel,
                       imp([](NSDictionary* d, SEL, Object* k) -> id { return d->get(text(k)); }));
    objc_defineClass<NSMutableDictionary>("NSMutableDictionary", dict);

    objc_defineClass<NSData>("NSData", root);
    Class dateClass = objc_defineClass<NSDate>("NSDate", root);
    class_defineMethod(dateClass, "timeIntervalSinceReferenceDate"_sel,
                       imp([](NSDate* d, SEL) { return d->timeIntervalSinceReferenceDate(); }));
    Class set = objc_defineClass<NSSet>("NSSet", root);
    class_defineMethod(set, "count"_sel, imp([](NSSet* s, SEL) { return static_cast<uint64_t>(s->count()); }));
    // A nil argument is answered with false before self() could be called on it.
    class_defineMethod(set, "containsObject:"_sel,
                       imp([](NSSet* s, SEL, Object* o) { return o && s->contains(o->self()); }));
    class_defineMethod(set, "allObjects"_sel, imp([](NSSet* s, SEL) -> id { return array(s->items()); }));

    // Equality of values, for code that sends isEqual:.
    for (Class c : {string, number, arr, dict, objc_getClass("NSSet")})
        class_defineMethod(c, "isEqual:"_sel, imp([](Object* self, SEL, Object* o) { return equal(self, o); }));
    // The mutable classes inherit these two methods, and ns::copy tells them from the immutable
    // ones by their exact class.
    for (Class c : {string, arr, dict}) {
        class_defineMethod(c, "copy"_sel, imp([](Object* self, SEL) -> id { return ns::copy(self->self()); }));
        class_defineMethod(c, "mutableCopy"_sel,
                           imp([](Object* self, SEL) -> id { return ns::mutableCopy(self->self()); }));
    }
    // The result serves to initialise the static in classNamed; the definitions above are the
    // point of the call.
    return string;
}

// A class name as a template argument, so that each accessor below keeps its own cached Class.
template <size_t N>
struct ClassName {
    // N counts the terminating zero, so text is a complete C string. The member has to be public
    // for the type to be allowed as a template argument.
    char text[N];
    constexpr ClassName(const char (&s)[N]) { std::copy_n(s, N, text); }
};

// Whichever accessor is called first gets here and defines all the classes; a thread arriving
// meanwhile waits for the static. The lookup by name must come after it, as there is nothing to
// find before.
Class classNamed(const char* name) {
    static const Class first = defineValueClasses();
    (void)first;
    return objc_getClass(name);
}

template <ClassName name>
Class namedClass() {
    static const Class c = classNamed(name.text);
    return c;
}
}  // namespace

Class NSStringClass() { return namedClass<"NSString">(); }
Class NSNumberClass() { return namedClass<"NSNumber">(); }
Class NSArrayClass() { return namedClass<"NSArray">(); }
Class NSMutableArrayClass() { return namedClass<"NSMutableArray">(); }
Class NSDictionaryClass() { return namedClass<"NSDictionary">(); }
Class NSMutableDictionaryClass() { return namedClass<"NSMutableDictionary">(); }
Class NSDataClass() { return namedClass<"NSData">(); }
Class NSDateClass() { return namedClass<"NSDate">(); }
Class NSSetClass() { return namedClass<"NSSet">(); }

String str(std::string s) { return stamp(std::make_shared<NSString>(std::move(s)), NSStringClass()); }
Number boolean(bool b) {
    // A number carries an integer and a floating form side by side, and its kind records which
    // maker it came from.
    return stamp(std::make_shared<NSNumber>(NSNumber::Kind::Bool, b ? 1 : 0, b ? 1 : 0), NSNumberClass());
}
Number integer(int64_t i) {
    // The floating form is rounded above 2^53: 9007199254740993 becomes 9007199254740992.0. That
    // is why equal compares the integer forms unless one side is real.
    return stamp(std::make_shared<NSNumber>(NSNumber::Kind::Integer, i, static_cast<double>(i)), NSNumberClass());
}
Number real(double d) {
    // The integer form comes from truncated and not from a plain cast, which C++ leaves undefined
    // for NaN and for values outside the 64-bit range.
    return stamp(std::make_shared<NSNumber>(NSNumber::Kind::Real, NSNumber::truncated(d), d), NSNumberClass());
}
Array array(std::vector<id> items) { return stamp(std::make_shared<NSArray>(std::move(items)), NSArrayClass()); }
MutableArray mutableArray(std::vector<id> items) {
    return stamp(std::make_shared<NSMutableArray>(std::move(items)), NSMutableArrayClass());
}
// The map keeps its keys unique and sorted; equal and describe both rely on that order.
Dictionary dictionary(std::map<std::string, id> entries) {
    return stamp(std::make_shared<NSDictionary>(std::move(entries)), NSDictionaryClass());
}
MutableDictionary mutableDictionary(std::map<std::string, id> entries) {
    return stamp(std::make_shared<NSMutableDictionary>(std::move(entries)), NSMutableDictionaryClass());
}
std::shared_ptr<NSData> data(std::vector<uint8_t> bytes) {
    return stamp(std::make_shared<NSData>(std::move(bytes)), NSDataClass());
}
std::shared_ptr<NSDate> date(double t) { return stamp(std::make_shared<NSDate>(t), NSDateClass()); }
// The constructor drops duplicates, so the set can hold fewer members than were given.
std::shared_ptr<NSSet> set(std::vector<id> items) {
    return stamp(std::make_shared<NSSet>(std::move(items)), NSSetClass());
}

Array strings(const std::vector<std::string>& texts) {
    std::vector<id> items;
    items.reserve(texts.size());
    for (auto& t : texts) items.push_back(str(t));
    return array(std::move(items));
}

// Returns a reference, not a copy: either into the string object, which must outlive its use, or
// to one shared empty text for anything that is not a string.
const std::string& text(const Object* o) {
    static const std::string empty;
    const NSString* s = asString(o);
    return s ? s->text() : empty;
}

// True also for a value that is not a string, since text gives the empty text for it.
bool isEmpty(const id& s) { return text(s).empty(); }

bool isUTF8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            i++;
            continue;
        }
        // The lead byte gives the length of the sequence. 0x80 to 0xBF can only continue one, 0xC0
        // and 0xC1 could only start an overlong form, and 0xF5 upwards would pass U+10FFFF, so
        // these get 0 and fail.
        size_t n = b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // Keeps the payload bits of the lead byte; each following byte adds six. For E2 82 AC the
        // mask is 0x0F, and c goes from 0x2 to 0x82 to 0x20AC.
        uint32_t c = b & (0x7F >> n);
        for (size_t k = 1; k < n; k++) {
            auto cont = static_cast<unsigned char>(s[i + k]);
            if ((cont & 0xC0) != 0x80) return false;
            c = c << 6 | (cont & 0x3F);
        }
        // Refuses characters written longer than needed and the surrogates: E0 80 80 comes to 0,
        // ED A0 80 to 0xD800. Overlong pairs were already stopped at the lead byte.
        if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
        i += n;
    }
    return true;
}

namespace {
// NaN equals NaN under Kinds::Same, so that a list holding one can pass the read-back check of a
// write. 0.0 and -0.0 are equal under either rule.
bool sameReal(double a, double b, Kinds kinds) { return a == b || (kinds == Kinds::Same && a != a && b != b); }
}  // namespace

bool equal(const Object* a, const Object* b, Kinds kinds) {
    // Also makes nil equal to nil. From here on a single null means unequal, and the casts below
    // work on real objects.
    if (a == b) return true;
    if (!a || !b) return false;
    if (auto* x = asString(a)) return asString(b) && asString(b)->text() == x->text();
    if (auto* x = asNumber(a)) {
        auto* y = asNumber(b);
        // Under Kinds::Same, YES, 1 and 1.0 are three different values; otherwise they are equal.
        if (!y || (kinds == Kinds::Same && x->kind() != y->kind())) return false;
        // One real side is enough to compare as doubles. Two integers are compared exactly, so
        // 2^53 and 2^53 + 1 stay apart although their floating forms are the same.
        if (x->kind() == NSNumber::Kind::Real || y->kind() == NSNumber::Kind::Real)
            return sameReal(x->doubleValue(), y->doubleValue(), kinds);
        return x->integerValue() == y->integerValue();
    }
    if (auto* x = asArray(a)) {
        auto* y = asArray(b);
        if (!y || x->count() != y->count()) return false;
        for (size_t i = 0; i < x->count(); i++)
            if (!ns::equal(x->at(i).get(), y->at(i).get(), kinds)) return false;
        return true;
    }
    if (auto* x = asDictionary(a)) {
        auto* y = asDictionary(b);
        if (!y || x->count() != y->count()) return false;
        // Both in key order: one pass.
        for (auto i = x->entries().begin(), j = y->entries().begin(); i != x->entries().end(); ++i, ++j)
            if (i->first != j->first || !ns::equal(i->second.get(), j->second.get(), kinds)) return false;
        return true;
    }
    // The members of a set are distinct, so with equal counts it is enough that each member of one
    // is found in the other; their order does not matter.
    if (auto* x = dynamic_cast<const NSSet*>(a)) {
        auto* y = dynamic_cast<const NSSet*>(b);
        if (!y || x->count() != y->count()) return false;
        for (auto& v : x->items())
            if (!y->contains(v)) return false;
        return true;
    }
    if (auto* x = dynamic_cast<const NSData*>(a)) {
        auto* y = dynamic_cast<const NSData*>(b);
        return y && x->bytes() == y->bytes();
    }
    if (auto* x = dynamic_cast<const NSDate*>(a)) {
        auto* y = dynamic_cast<const NSDate*>(b);
        return y && sameReal(x->timeIntervalSinceReferenceDate(), y->timeIntervalSinceReferenceDate(), kinds);
    }
    // Objects of other classes are equal just when they are the same object, which the first test
    // has settled.
    return false;
}

// Values that equal accepts as equal must get the same hash, or NSSet would keep duplicates and
// miss members. The reverse is not needed: a collision costs extra comparisons.
size_t hash(const Object* o) {
    if (!o) return 0;
    if (auto* s = asString(o)) return std::hash<std::string_view>()(s->text());
    // Numbers equal across kinds compare as doubles; 0.0 and -0.0 are one.
    if (auto* n = asNumber(o)) return std::hash<double>()(n->doubleValue() + 0.0);
    // The count is a cheap hash that keeps the rule, since collections of different sizes are
    // never equal. Those of one size all collide and are told apart by equal.
    if (auto* a = asArray(o)) return a->count();
    if (auto* d = asDictionary(o)) return d->count();
    if (auto* set = dynamic_cast<const NSSet*>(o)) return set->count();
    if (auto* d = dynamic_cast<const NSData*>(o))
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(d->bytes().data()), d->bytes().size()));
    if (auto* d = dynamic_cast<const NSDate*>(o)) return std::hash<double>()(d->timeIntervalSinceReferenceDate() + 0.0);
    // By address, in step with equal, which knows other objects by identity.
    return std::hash<const void*>()(o);
}

// The arguments must match the directives in number and type, since va_arg has no means to check
// them. An object is passed as a raw Object*, not as an id.
std::string formatV(const std::string& fmt, va_list ap) {
    std::string out;
    for (size_t i = 0; i < fmt.size(); i++) {
        // A "%" that ends the format has no directive after it and is copied as it is.
        if (fmt[i] != '%' || i + 1 >= fmt.size()) {
            out += fmt[i];
            continue;
        }
        // j looks ahead from the "%" to the directive letter while i stays behind: for "%ld" it
        // steps over the l and stops at the d.
        size_t j = i + 1;
        bool wide = false;  // l, ll or z: a 64-bit integer
        while (j < fmt.size() && (fmt[j] == 'l' || fmt[j] == 'z')) {
            wide = true;
            j++;
        }
        // The format ended among the length letters, as in "50%l"; the rest is copied and the loop
        // is done.
        if (j >= fmt.size()) {
            out += fmt.substr(i);
            break;
        }
        switch (fmt[j]) {
            case '%':
                out += '%';
                break;
            case '@':
                out += descriptionOf(va_arg(ap, Object*));
                break;
            case 'd':
            case 'i':
                out += wide ? std::to_string(va_arg(ap, long)) : std::to_string(va_arg(ap, int));
                break;
            case 'u':
                out += wide ? std::to_string(va_arg(ap, unsigned long)) : std::to_string(va_arg(ap, unsigned));
                break;
            case 's': {
                const char* t = va_arg(ap, const char*);
                out += t ? t : "(null)";
                break;
            }
            case 'f': {
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, "%f", va_arg(ap, double));
                out += buffer;
                break;
            }
            // No argument is taken from ap for it.
            default:  // not a directive of this formatter: kept as written
                out += fmt.substr(i, j - i + 1);
                break;
        }
        // i now stands on the directive letter, and the loop's own step moves past it.
        i = j;
    }
    return out;
}

// The test is for the exact class: a plain array or dictionary can be shared, while one of any
// other class, mutable ones included, is rebuilt as a plain one. The copy is shallow, so a mutable
// member stays shared with the original.
id copy(const id& o) {
    if (auto* a = asArray(o)) return isMemberOfClass(o, NSArrayClass()) ? o : array(a->items());
    if (auto* d = asDictionary(o)) return isMemberOfClass(o, NSDictionaryClass()) ? o : dictionary(d->entries());
    return o;  // strings, numbers and the rest are immutable
}

// Shallow as well, and it makes a new container even from one that is mutable already. A string
// gives a new NSString object, and other values come back as they are.
id mutableCopy(const id& o) {
    if (auto* a = asArray(o)) return mutableArray(a->items());
    if (auto* d = asDictionary(o)) return mutableDictionary(d->entries());
    if (auto* s = asString(o)) return str(s->text());
    return o;
}

// The form for messages: an array of the string a, the integer 1 and YES reads ("a", 1, YES), and
// a dictionary reads {k = "v"} with its keys unquoted. nil is "nil" here but "(null)" in formatV.
std::string describe(const id& o) {
    if (!o) return "nil";
    if (auto* s = asString(o)) return "\"" + s->text() + "\"";
    if (auto* n = asNumber(o)) {
        if (n->kind() == NSNumber::Kind::Bool) return n->boolValue() ? "YES" : "NO";
        if (n->kind() == NSNumber::Kind::Integer) return std::to_string(n->integerValue());
        std::ostringstream out;
        out << n->doubleValue();
        return out.str();
    }
    if (auto* a = asArray(o)) {
        std::string out = "(";
        for (size_t i = 0; i < a->count(); i++) out += (i ? ", " : "") + describe(a->at(i));
        return out + ")";
    }
    if (auto* d = asDictionary(o)) {
        std::string out = "{";
        bool first = true;
        // The entries come in key order, so equal dictionaries built in different orders list
        // their keys alike.
        for (auto& [k, v] : d->entries()) {
            out += (first ? "" : ", ") + k + " = " + describe(v);
            first = false;
        }
        return out + "}";
    }
    // Data, dates, sets and objects of other classes show their class name and not their content,
    // as in "<NSDate>".
    return std::string("<") + class_getName(o->isa()) + ">";
}

}  // namespace ns

// Given a, b, a with hashes 7, 3, 7, byHash sorts to (3,1), (7,0), (7,2). The run of 7 keeps
// position 0 and drops 2, so m_items is a, b and m_byHash is (3,1), (7,0). The hashes are taken
// once, here, so a member must not change afterwards in a way that alters its hash.
NSSet::NSSet(std::vector<id> items) {
    // The index is sorted once rather than kept sorted by one insertion per member, which moved
    // the whole index each time: a set of every installed app is made in n log n, with the same
    // members, order and index as before.
    std::vector<std::pair<size_t, uint32_t>> byHash;  // (hash, position in items)
    byHash.reserve(items.size());
    // Positions are stored in 32 bits, which bounds the number of items a set can be given.
    for (size_t i = 0; i < items.size(); i++) byHash.emplace_back(ns::hash(items[i].get()), static_cast<uint32_t>(i));
    // Pairs with equal hashes are ordered by position, which is what makes the first of several
    // equal items the one that stays.
    std::sort(byHash.begin(), byHash.end());
    // Within a run of equal hashes, in the order given, a member equal to one kept before is dropped.
    std::vector<bool> kept(items.size(), false);
    for (size_t run = 0; run < byHash.size();) {
        size_t end = run;
        while (end < byHash.size() && byHash[end].first == byHash[run].first) end++;
        for (size_t i = run; i < end; i++) {
            const Object* v = items[byHash[i].second].get();
            bool duplicate = false;
            // Equal hashes do not prove equal values, so each item is compared with those kept
            // earlier in its run. This is quadratic in the length of the run, which is short
            // unless many values collide.
            for (size_t j = run; j < i && !duplicate; j++)
                duplicate = kept[byHash[j].second] && ns::equal(items[byHash[j].second].get(), v);
            kept[byHash[i].second] = !duplicate;
        }
        run = end;
    }
    std::vector<uint32_t> position(items.size());
    // A second pass in the order given, so that m_items keeps that order. position maps an old
    // place to the new one, and items are moved out, so they must not be read after this.
    for (size_t i = 0; i < items.size(); i++) {
        if (!kept[i]) continue;
        position[i] = static_cast<uint32_t>(m_items.size());
        m_items.push_back(std::move(items[i]));
    }
    m_byHash.reserve(m_items.size());
    // byHash is sorted already, and leaving entries out keeps it so; the index needs no second
    // sort.
    for (const auto& [h, i] : byHash)
        if (kept[i]) m_byHash.emplace_back(h, position[i]);
}

bool NSSet::contains(const id& v) const { return contains(v, ns::hash(v.get())); }

// hash must be ns::hash of v. Taking it as an argument lets a caller compute it once and ask
// several sets.
bool NSSet::contains(const id& v, size_t hash) const {
    // Position 0 sorts before or level with any entry of this hash, so the search lands on the
    // first of its run; the loop then compares until the hash changes.
    auto it = std::lower_bound(m_byHash.begin(), m_byHash.end(), std::make_pair(hash, uint32_t(0)));
    for (; it != m_byHash.end() && it->first == hash; ++it)
        if (ns::equal(m_items[it->second].get(), v.get())) return true;
    return false;
}

// Looks up each member of this set in the other and stops at the first one found. If either set is
// empty the answer is false.
bool NSSet::intersects(const NSSet& other) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const id& x) { return other.contains(x); });
}
