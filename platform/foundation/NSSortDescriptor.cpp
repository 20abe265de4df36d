/*
 * Sorts arrays by keys read from their items, and fills in format strings. NSSortDescriptorClass
 * defines the descriptor and, in the same one-time step, adds the sorting message to arrays and
 * compare: to strings, numbers and dates, so it has to run before code relies on these additions.
 * The sorting message gathers its descriptors and passes them to ns::sorted, which reads the keys,
 * sorts positions and builds a new array. Formatting is separate and walks the format string once.
 */
#include "platform/foundation/NSSortDescriptor.h"

#include <algorithm>
#include <numeric>

using namespace objc;

namespace {

// Needs only "<" of the type. Strings are ordered by their bytes, so "B" comes before "a".
template <class T>
int64_t order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Nil is settled before any message is sent: a value against nil gives 1, nil against a value -1,
// two nils 0. A null selector falls back to compare:, since a descriptor filled in from C++ may
// have none.
int64_t compareValues(const id& a, const id& b, SEL selector) {
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return send<int64_t>(a, selector ? selector : "compare:"_sel, b);
}

// The text "%@" gives for an object: a string itself, a number its value, others their form.
std::string descriptionOf(const id& o) {
    if (!o) return "(null)";
    if (auto* s = ns::asString(o)) return s->text();
    if (auto* n = ns::asNumber(o)) {
        // Every kind but Real is printed through its integer value, so 5 gives "5" with no decimal
        // part.
        if (n->kind() != NSNumber::Kind::Real) return std::to_string(n->integerValue());
        return ns::describe(o);
    }
    return ns::describe(o);
}

}  // namespace

Class NSSortDescriptorClass() {
    static Class c = [] {
        Class k = objc_defineClass<NSSortDescriptor>("NSSortDescriptor", NSObjectClass());
        class_defineClassMethod(k, "sortDescriptorWithKey:ascending:selector:"_sel,
                                imp([](Object*, SEL, Object* key, bool ascending, SEL selector) -> id {
                                    auto d = std::make_shared<NSSortDescriptor>();
                                    d->setIsa(NSSortDescriptorClass());
                                    d->m_key = ns::text(key);
                                    d->m_ascending = ascending;
                                    d->m_selector = selector ? selector : "compare:"_sel;
                                    return d;
                                }));
        class_defineClassMethod(
            k, "sortDescriptorWithKey:ascending:"_sel, imp([](Object* cls, SEL, Object* key, bool ascending) -> id {
                return send<id>(cls, "sortDescriptorWithKey:ascending:selector:"_sel, key, ascending, "compare:"_sel);
            }));
        class_defineMethod(k, "key"_sel, imp([](NSSortDescriptor* d, SEL) -> id { return ns::str(d->m_key); }));
        class_defineMethod(k, "ascending"_sel, imp([](NSSortDescriptor* d, SEL) { return d->m_ascending; }));

        class_defineMethod(ns::NSArrayClass(), "sortedArrayUsingDescriptors:"_sel,
                           imp([](NSArray* a, SEL, Object* descriptors) -> id {
                               std::vector<std::shared_ptr<NSSortDescriptor>> list;
                               // An argument that is not an array leaves the list empty, and
                               // entries that are not descriptors are skipped. With an empty list
                               // the result keeps the original order.
                               if (auto* ds = ns::asArray(descriptors))
                                   for (auto& d : ds->items())
                                       if (auto sd = objc::cast<NSSortDescriptor>(d)) list.push_back(sd);
                               return ns::sorted(*a, list);
                           }));

        // compare: of the values that have an order.
        class_addMethod(ns::NSStringClass(), "compare:"_sel,
                        imp([](NSString* s, SEL, Object* o) { return order(s->text(), ns::text(o)); }), "q@:@");
        class_addMethod(ns::NSNumberClass(), "compare:"_sel, imp([](NSNumber* n, SEL, Object* o) {
                            const NSNumber* m = ns::asNumber(o);
                            // Anything that is not a number, nil included, sorts before the
                            // number.
                            if (!m) return int64_t{1};
                            // Two integers are compared as integers because a double cannot tell
                            // all large ones apart: 9007199254740993 and 9007199254740992 would
                            // come out equal. One Real operand is enough to compare both as
                            // doubles.
                            if (n->kind() != NSNumber::Kind::Real && m->kind() != NSNumber::Kind::Real)
                                return order(n->integerValue(), m->integerValue());
                            return order(n->doubleValue(), m->doubleValue());
                        }),
                        "q@:@");
        class_addMethod(ns::NSDateClass(), "compare:"_sel, imp([](NSDate* d, SEL, Object* o) {
                            auto* e = dynamic_cast<const NSDate*>(o);
                            return e ? order(d->timeIntervalSinceReferenceDate(), e->timeIntervalSinceReferenceDate())
                                     : int64_t{1};
                        }),
                        "q@:@");
        return k;
    }();
    return c;
}

namespace ns {

// The descriptors are ranked: a later one is consulted only when all earlier ones find two items
// equal. The input array is left as it is.
Array sorted(const NSArray& items, const std::vector<std::shared_ptr<NSSortDescriptor>>& descriptors) {
    const size_t n = items.count();
    // Each key is read once per item, not once per comparison.
    std::vector<std::vector<id>> keys(descriptors.size(), std::vector<id>(n));
    for (size_t d = 0; d < descriptors.size(); d++) {
        id key = str(descriptors[d]->m_key);
        for (size_t i = 0; i < n; i++) keys[d][i] = send<id>(items.at(i), "valueForKey:"_sel, key);
    }
    // Positions are sorted instead of items, so that the comparison can find the keys by an item's
    // original place.
    std::vector<size_t> index(n);
    std::iota(index.begin(), index.end(), 0);
    std::stable_sort(index.begin(), index.end(), [&](size_t x, size_t y) {
        for (size_t d = 0; d < descriptors.size(); d++) {
            int64_t r = compareValues(keys[d][x], keys[d][y], descriptors[d]->m_selector);
            // Reversing the sign, not the finished order, leaves ties in their original order:
            // keys b, a, b give positions 1, 0, 2 ascending and 0, 2, 1 descending. It also moves
            // nil to the end.
            if (!descriptors[d]->m_ascending) r = -r;
            if (r != 0) return r < 0;
        }
        // Equal items must answer false, as std::stable_sort requires of its comparison; their
        // original order then stands.
        return false;
    });
    std::vector<id> out;
    out.reserve(n);
    for (size_t i : index) out.push_back(items.at(i));
    return array(std::move(out));
}

// Objects and integers each have their own cursor, so only the order within a list matters: "%d of
// %@" with object "x" and integer 3 gives "3 of x". Surplus arguments are ignored.
std::string format(const std::string& fmt, const std::vector<id>& objects, const std::vector<int64_t>& integers) {
    std::string out;
    size_t nextObject = 0, nextInteger = 0;
    for (size_t i = 0; i < fmt.size(); i++) {
        char ch = fmt[i];
        // A "%" that ends the string has no directive letter and is copied like any other
        // character.
        if (ch != '%' || i + 1 >= fmt.size()) {
            out += ch;
            continue;
        }
        char kind = fmt[i + 1];
        if (kind == '%') {
            out += '%';
            i++;
        } else if (kind == '@' && nextObject < objects.size()) {
            out += descriptionOf(objects[nextObject++]);
            i++;
        } else if ((kind == 'i' || kind == 'd') && nextInteger < integers.size()) {
            // Only the low 32 bits are printed, as a signed number: 4294967295 gives "-1".
            out += std::to_string(static_cast<int32_t>(integers[nextInteger++]));
            i++;
        } else {
            // Adds the "%" alone; the next round copies the letter after it, so "%x" comes out as
            // "%x" and no argument is used up.
            out += ch;  // kept as written
        }
    }
    return out;
}

// A second "%@" finds no object left and stays in the text.
std::string format(const std::string& fmt, const std::string& arg) { return format(fmt, {str(arg)}); }

}  // namespace ns
