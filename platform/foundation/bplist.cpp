/*
 * Converts property-list values to and from the binary "bplist00" format, entirely in memory.
 * Decoding checks the trailer first, then builds values recursively from the top object through
 * the offset table; a finished object is kept by its number, so a shared reference yields the same
 * value again. Encoding works in two passes: the value is first flattened into a numbered list of
 * objects, and once their count fixes the width of a reference, header, objects, offsets and
 * trailer are laid out. Both directions count nesting, values and bytes against limits as if
 * shared values were written out in full, because a small file can expand enormously.
 */
#include "platform/foundation/bplist.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/foundation/plist.h"

namespace ns::bplist {

namespace {

constexpr size_t kHeader = 8;    // "bplist00"
constexpr size_t kTrailer = 32;  // sizes, object count, top object, offset table

// Big-endian, for n up to 8; with more, the first bytes would be shifted out. The caller has
// checked that n bytes are there. The bytes 01 02 give 258.
uint64_t readBE(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) v = v << 8 | p[i];
    return v;
}

// Writes the low n bytes of v, highest first, and drops whatever lies above them, so n must be
// wide enough for v.
void appendBE(std::string* out, uint64_t v, size_t n) {
    for (size_t i = n; i-- > 0;) out->push_back(static_cast<char>(v >> (8 * i)));
}

// Expects a code point that is no surrogate; the reader refuses lone ones before it calls this.
// 0xE9 takes the second branch and becomes C3 A9.
void appendUTF8(std::string* out, uint32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | c >> 6));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | c >> 12));
        out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | c >> 18));
        out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

class Reader {
public:
    // Keeps a pointer into bytes, not a copy, so the string must outlive the Reader.
    Reader(const std::string& bytes, std::string* error)
        : m_data(reinterpret_cast<const unsigned char*>(bytes.data())), m_size(bytes.size()), m_error(error) {}

    id read() {
        // The smallest file has 42 bytes: header, one object byte, one offset byte and trailer.
        // Below that, the subtraction that finds the trailer could wrap.
        if (m_size < kHeader + 1 + 1 + kTrailer || std::memcmp(m_data, "bplist00", kHeader) != 0)
            return fail("not a binary property list");
        const unsigned char* t = m_data + m_size - kTrailer;
        m_offsetSize = t[6];
        m_refSize = t[7];
        uint64_t count = readBE(t + 8, 8), top = readBE(t + 16, 8), table = readBE(t + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) return fail("a bad trailer");
        // The table lies between the objects and the trailer.
        uint64_t room = m_size - kTrailer;
        // The order matters: table is known to be at most room before it is subtracted, and
        // dividing the space avoids a product that could overflow. With room 10, table 9 and
        // one-byte offsets, one object is the most allowed. This also bounds the vectors sized
        // from count below.
        if (count == 0 || top >= count || table < kHeader + 1 || table > room || count > (room - table) / m_offsetSize)
            return fail("a bad trailer");
        m_table = m_data + table;
        m_objectsEnd = table;
        m_count = count;
        m_objects.resize(count);
        m_state.assign(count, State::Unread);
        m_values.assign(count, 0);
        m_bytes.assign(count, 0);
        m_height.assign(count, 0);
        return object(top, 0);
    }

private:
    // Reading means that the object's children are being built right now, so meeting it again in
    // that state is a cycle.
    enum class State : uint8_t { Unread, Reading, Read };

    id fail(const std::string& why) {
        // The first reason stays: callers further out may fail in turn, but the innermost cause
        // tells the most.
        if (m_error && m_error->empty()) *m_error = why;
        return nullptr;
    }

    // The length in the low nibble, or in the integer object after the marker for 0xF.
    bool length(uint64_t at, unsigned nibble, uint64_t* length, uint64_t* start) {
        // The marker AF followed by 10 14 means an array of 20 items, whose references start at at
        // + 3.
        if (nibble != 0xF) {
            *length = nibble;
            *start = at + 1;
            return true;
        }
        if (at + 2 > m_objectsEnd) return false;
        unsigned char marker = m_data[at + 1];
        // Accepts the integer markers 0x10 to 0x13, which stand for 1, 2, 4 or 8 bytes; a wider
        // length would not fit the 64-bit result.
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return false;
        size_t n = size_t{1} << (marker & 0x0F);
        if (at + 2 + n > m_objectsEnd) return false;
        *length = readBE(m_data + at + 2, n);
        *start = at + 2 + n;
        return true;
    }

    bool fits(uint64_t start, uint64_t length, uint64_t unit) const {
        // Divides instead of multiplying, since a length taken from the file could overflow the
        // product. A start past the end leaves no room. With 10 bytes left and a unit of 4, a
        // length of up to 2 fits.
        return length <= (m_objectsEnd - std::min(start, m_objectsEnd)) / unit;
    }

    // Object `index`, reached `depth` containers deep.
    id object(uint64_t index, int depth) {
        if (index >= m_count) return fail("an object reference out of range");
        if (m_state[index] == State::Reading) return fail("an object that contains itself");
        if (m_state[index] == State::Unread) {
            // Must be set before build runs, because build comes back here for the children and a
            // loop among them would otherwise recurse without end.
            m_state[index] = State::Reading;
            m_objects[index] = build(index, depth);
            if (!m_objects[index]) return nullptr;
            // Later references take the built object without another visit to its children, yet
            // may lie deeper than the first one. The check below therefore adds its height: an
            // object spanning 3 levels, used at depth 5, reaches level 8.
            m_state[index] = State::Read;
        }
        // A shared object counts once more each time it is referenced again.
        if (depth + m_height[index] > kMaxNesting) return fail("nested deeper than " + std::to_string(kMaxNesting));
        return m_objects[index];
    }

    uint64_t ref(const unsigned char* p) const { return readBE(p, m_refSize); }

    // Builds one object from its bytes and records what it counts for in m_values, m_bytes and
    // m_height. Called by object alone, which has checked the index and guards against cycles.
    id build(uint64_t index, int depth) {
        uint64_t at = readBE(m_table + index * m_offsetSize, m_offsetSize);
        if (at < kHeader || at >= m_objectsEnd) return fail("an object offset out of range");
        unsigned char marker = m_data[at];
        // The high half of the marker is the kind, the low half a size or length: 0x53 is an ASCII
        // string of 3 bytes.
        unsigned type = marker >> 4, nibble = marker & 0x0F;
        const unsigned char* p = m_data + at + 1;
        m_values[index] = 1;
        switch (type) {
            case 0x0:
                if (nibble == 0x8 || nibble == 0x9) return boolean(nibble == 0x9);
                return fail("a value of an unknown kind");
            case 0x1: {  // 1, 2 and 4 bytes unsigned, 8 signed, 16 signed (the high half only its sign)
                if (nibble > 4) return fail("a bad integer");
                size_t n = size_t{1} << nibble;
                if (!fits(at + 1, n, 1)) return fail("an integer past the end");
                if (n == 16) {
                    uint64_t high = readBE(p, 8), low = readBE(p + 8, 8);
                    bool negative = low >> 63;
                    // The high half must be the sign extension of the low one. A zero high half is
                    // also accepted when the low half has its top bit set; those 64 bits are then
                    // taken as signed, so a low half of all ones gives -1.
                    if (high != (negative ? ~uint64_t{0} : 0) && !(high == 0 && negative))
                        return fail("an integer beyond 64 bits");
                    return integer(static_cast<int64_t>(low));
                }
                // Shorter forms are zero-extended, so a single byte FF is 255, while 8 bytes keep
                // their bit pattern and can be negative.
                return integer(static_cast<int64_t>(readBE(p, n)));
            }
            case 0x2: {
                if (nibble != 2 && nibble != 3) return fail("a bad real number");
                size_t n = size_t{1} << nibble;
                if (!fits(at + 1, n, 1)) return fail("a real number past the end");
                if (n == 4) return real(std::bit_cast<float>(static_cast<uint32_t>(readBE(p, 4))));
                return real(std::bit_cast<double>(readBE(p, 8)));
            }
            case 0x3:
                if (nibble != 3 || !fits(at + 1, 8, 1)) return fail("a bad date");
                return date(std::bit_cast<double>(readBE(p, 8)));
            case 0x4:
            case 0x5:
            case 0x6: {
                uint64_t n = 0, start = 0;
                // A UTF-16 string gives its length in units of two bytes, not in bytes.
                uint64_t unit = type == 0x6 ? 2 : 1;
                if (!length(at, nibble, &n, &start) || !fits(start, n, unit)) return fail("a length past the end");
                m_bytes[index] = n * unit;
                // Tested before the bytes are copied, so an oversized text or data object costs no
                // allocation.
                if (m_bytes[index] > kMaxBytes) return tooLarge();
                const unsigned char* s = m_data + start;
                if (type == 0x4) return data(std::vector<uint8_t>(s, s + n));
                if (type == 0x5) {
                    if (std::any_of(s, s + n, [](unsigned char c) { return c >= 0x80; }))
                        return fail("an ASCII string that is not ASCII");
                    return str(std::string(reinterpret_cast<const char*>(s), n));
                }
                std::string text;
                text.reserve(n);
                for (uint64_t i = 0; i < n; i++) {
                    uint32_t c = static_cast<uint32_t>(readBE(s + 2 * i, 2));
                    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
                        uint32_t low = static_cast<uint32_t>(readBE(s + 2 * i + 2, 2));
                        if (low >= 0xDC00 && low < 0xE000) {
                            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) +
                            // 0x200 = 0x1F600. The extra i++ skips the second half.
                            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                            i++;
                        }
                    }
                    // A joined pair is at least 0x10000 by now, so only a half without its partner
                    // is caught here.
                    if (c >= 0xD800 && c < 0xE000) return fail("a string that is not valid UTF-16");
                    appendUTF8(&text, c);
                }
                return str(std::move(text));
            }
            case 0x8: {  // a UID, read as its number
                // The low half of the marker is the number of bytes less one: 0x80 is followed by
                // one byte.
                if (nibble > 7 || !fits(at + 1, nibble + 1, 1)) return fail("a bad UID");
                return integer(static_cast<int64_t>(readBE(p, nibble + 1)));
            }
            case 0xA:
            case 0xC:    // a set, read as an array
            case 0xD: {  // keys, then values
                uint64_t n = 0, start = 0;
                // A dictionary entry takes two references, so 3 entries with two-byte references
                // need 12 bytes.
                uint64_t refs = type == 0xD ? 2 : 1;
                if (!length(at, nibble, &n, &start) || !fits(start, n, refs * m_refSize))
                    return fail("a container past the end");
                // Checked before any child is visited, which also bounds how deep object and build
                // recurse on the stack.
                if (depth + 1 > kMaxNesting) return fail("nested deeper than " + std::to_string(kMaxNesting));
                m_height[index] = 1;
                const unsigned char* r = m_data + start;
                std::vector<id> items;
                std::map<std::string, id> entries;
                if (type != 0xD) items.reserve(n);
                for (uint64_t i = 0; i < n; i++) {
                    // In a dictionary of 3 entries, references 0 to 2 are keys and 3 to 5 their
                    // values, so entry 0 pairs references 0 and 3.
                    uint64_t valueIndex = ref(r + (i + (type == 0xD ? n : 0)) * m_refSize);
                    id value = object(valueIndex, depth + 1);
                    // Counting after each child stops a container as soon as it passes a limit,
                    // not once it is complete.
                    if (!value || !count(index, valueIndex)) return nullptr;
                    if (type != 0xD) {
                        items.push_back(std::move(value));
                        continue;
                    }
                    uint64_t keyIndex = ref(r + i * m_refSize);
                    id key = object(keyIndex, depth + 1);
                    if (!key || !count(index, keyIndex)) return nullptr;
                    // Keys may come unsorted or twice. One that is not greater than the last goes
                    // through insert_or_assign, so the later of two equal keys wins.
                    const NSString* text = asString(key);
                    if (!text) return fail("a dictionary key that is not a string");
                    // Keys come sorted from most writers: each then goes in at the end at once.
                    if (entries.empty() || entries.rbegin()->first < text->text())
                        entries.emplace_hint(entries.end(), text->text(), std::move(value));
                    else
                        entries.insert_or_assign(text->text(), std::move(value));
                }
                if (type == 0xD) return dictionary(std::move(entries));
                return array(std::move(items));
            }
            default:
                return fail("a value of an unknown kind");
        }
    }

    // Adds what child builds to what its container builds, against the limits.
    bool count(uint64_t container, uint64_t child) {
        // The child is finished, so its totals are final and were within the limits themselves.
        // Ten references to one 100-byte string make an array of 11 values and 1000 bytes, though
        // the string is stored once.
        m_values[container] += m_values[child];
        m_bytes[container] += m_bytes[child];
        m_height[container] = std::max(m_height[container], m_height[child] + 1);
        if (m_values[container] > kMaxValues || m_bytes[container] > kMaxBytes) {
            tooLarge();
            return false;
        }
        return true;
    }

    id tooLarge() {
        return fail("more than " + std::to_string(kMaxValues) + " values or " + std::to_string(kMaxBytes >> 20) +
                    " MB of text and data, counting each shared value as often as it is used");
    }

    const unsigned char* m_data;
    uint64_t m_size;
    std::string* m_error;
    unsigned m_offsetSize = 0, m_refSize = 0;
    const unsigned char* m_table = nullptr;
    // m_objectsEnd is where the offset table starts; no object may read at or past it.
    uint64_t m_objectsEnd = 0, m_count = 0;
    std::vector<id> m_objects;
    std::vector<State> m_state;
    std::vector<uint64_t> m_values, m_bytes;  // what each object expands to; both stay under the limits
    std::vector<int> m_height;                // containers inside each object, itself counted
};

// ---------------------------------------------------------------------------------------------
// Writing

size_t bytesFor(uint64_t v) {
    // Only powers of two are returned, because an integer marker stores the width as an exponent.
    if (v <= 0xFF) return 1;
    if (v <= 0xFFFF) return 2;
    if (v <= 0xFFFFFFFF) return 4;
    return 8;
}

// Lengths up to 14 fit in the marker; 15 is the sign that an integer object with the length
// follows. A string (type 5) of length 20 starts with 5F 10 14, one of length 300 with 5F 11 01
// 2C.
void appendMarker(std::string* out, unsigned type, uint64_t length) {
    if (length < 0xF) {
        out->push_back(static_cast<char>(type << 4 | length));
        return;
    }
    out->push_back(static_cast<char>(type << 4 | 0xF));
    size_t n = bytesFor(length);
    out->push_back(static_cast<char>(0x10 | std::countr_zero(n)));
    appendBE(out, length, n);
}

// Good for a single write: the object list, the shared scalars and the counters start empty and
// are not reset. On failure the output string is left as it was.
class Writer {
public:
    explicit Writer(std::string* error) : m_error(error) {}

    bool write(const id& value, std::string* out) {
        if (add(value.get(), 0) == kFailed) return false;
        uint64_t count = m_objects.size();
        // The highest reference is count - 1, so 256 objects still get by with one-byte
        // references.
        size_t refSize = bytesFor(count - 1);
        std::string bytes = "bplist00";
        std::vector<uint64_t> offsets;
        offsets.reserve(count);
        for (const Object& o : m_objects) {
            offsets.push_back(bytes.size());
            if (o.type == 0) {
                bytes += *o.scalar;
                continue;
            }
            uint64_t n = o.type == 0xD ? o.children.size() / 2 : o.children.size();
            appendMarker(&bytes, o.type, n);
            for (uint64_t child : o.children) appendBE(&bytes, child, refSize);
        }
        uint64_t table = bytes.size();
        // The table lies behind the objects, so a width that holds its position holds every
        // object's offset too.
        size_t offsetSize = bytesFor(table);
        for (uint64_t offset : offsets) appendBE(&bytes, offset, offsetSize);
        // Six zero bytes, two sizes and three 8-byte numbers make up the 32 bytes of the trailer.
        bytes.append(6, '\0');
        bytes.push_back(static_cast<char>(offsetSize));
        bytes.push_back(static_cast<char>(refSize));
        appendBE(&bytes, count, 8);
        appendBE(&bytes, 0, 8);  // the top object is the first one
        appendBE(&bytes, table, 8);
        *out = std::move(bytes);
        return true;
    }

private:
    static constexpr uint64_t kFailed = ~uint64_t{0};

    struct Object {
        unsigned type = 0;                    // 0xA array or 0xD dictionary; 0 for a scalar
        const std::string* scalar = nullptr;  // a scalar's bytes, marker included (a key of m_scalars)
        std::vector<uint64_t> children;       // arrays: items; dictionaries: keys, then values
    };

    uint64_t fail(const std::string& why) {
        if (m_error && m_error->empty()) {
            std::string where;
            // The path names at most eight steps, such as "a"/3 for item 3 of the array under key
            // a.
            for (size_t i = 0; i < m_path.size() && i < 8; i++) where += (i ? "/" : "") + m_path[i];
            if (m_path.size() > 8) where += "/...";
            *m_error = why + (where.empty() ? "" : " at " + where);
        }
        return kFailed;
    }

    uint64_t scalar(std::string bytes) {
        // The encoded bytes, marker included, are the identity: the integer 1 (10 01) and true
        // (09) stay apart. The pointer kept to the map's key stays valid, as an unordered_map does
        // not move its elements when it grows.
        auto [it, added] = m_scalars.try_emplace(std::move(bytes), m_objects.size());
        if (added) m_objects.push_back({0, &it->first, {}});
        return it->second;
    }

    uint64_t string(const std::string& text) {
        // The decoding further down takes lengths from the lead bytes without checks of its own,
        // so invalid text must be stopped here.
        if (!isUTF8(text)) return fail("a text that is not valid UTF-8");
        m_bytes += text.size();
        std::string bytes;
        if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            appendMarker(&bytes, 0x5, text.size());
            bytes += text;
            return scalar(std::move(bytes));
        }
        std::string units;
        for (size_t i = 0; i < text.size();) {
            auto b = static_cast<unsigned char>(text[i]);
            size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            // Strips the length bits from the lead byte: for C3 A9, n is 2, the mask 0x1F leaves
            // 3, and the loop makes 0xE9 of it.
            uint32_t c = n == 1 ? b : b & (0x7F >> n);
            for (size_t k = 1; k < n; k++) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            i += n;
            if (c >= 0x10000) {
                appendBE(&units, 0xD800 + ((c - 0x10000) >> 10), 2);
                appendBE(&units, 0xDC00 + ((c - 0x10000) & 0x3FF), 2);
            } else {
                appendBE(&units, c, 2);
            }
        }
        // The length counts UTF-16 units, so a character outside the basic plane counts as two.
        appendMarker(&bytes, 0x6, units.size() / 2);
        return scalar(bytes + units);
    }

    // Returns the number of the value in m_objects, or kFailed. depth is the number of containers
    // around it. Containers are numbered before their children, which gives the top value the
    // number 0 that the trailer states.
    uint64_t add(const objc::Object* o, int depth) {
        if (!o) return fail("nil, which a property list cannot hold,");
        if (++m_values > kMaxValues || m_bytes > kMaxBytes)
            return fail("more than " + std::to_string(kMaxValues) + " values or " + std::to_string(kMaxBytes >> 20) +
                        " MB of text and data");
        std::string bytes;
        if (auto* s = asString(o)) return string(s->text());
        if (auto* n = asNumber(o)) {
            switch (n->kind()) {
                case NSNumber::Kind::Bool:
                    return scalar(n->boolValue() ? "\x09" : "\x08");
                case NSNumber::Kind::Integer: {
                    int64_t v = n->integerValue();
                    // A negative number needs all 8 bytes, because shorter ones are read as
                    // unsigned: -1 in one byte would come back as 255.
                    size_t size = v < 0 ? 8 : bytesFor(static_cast<uint64_t>(v));
                    bytes.push_back(static_cast<char>(0x10 | std::countr_zero(size)));
                    appendBE(&bytes, static_cast<uint64_t>(v), size);
                    return scalar(std::move(bytes));
                }
                case NSNumber::Kind::Real:
                    bytes.push_back('\x23');
                    appendBE(&bytes, std::bit_cast<uint64_t>(n->doubleValue()), 8);
                    return scalar(std::move(bytes));
            }
        }
        if (auto* d = dynamic_cast<const NSDate*>(o)) {
            bytes.push_back('\x33');
            appendBE(&bytes, std::bit_cast<uint64_t>(d->timeIntervalSinceReferenceDate()), 8);
            return scalar(std::move(bytes));
        }
        if (auto* d = dynamic_cast<const NSData*>(o)) {
            m_bytes += d->bytes().size();
            appendMarker(&bytes, 0x4, d->bytes().size());
            bytes.append(d->bytes().begin(), d->bytes().end());
            return scalar(std::move(bytes));
        }
        auto* array = asArray(o);
        auto* dict = asDictionary(o);
        if (!array && !dict)
            return fail(std::string("an object of class ") + objc::class_getName(o->isa()) +
                        " that is no property-list value");
        // A container met again (a value read with shared references) is written once and
        // referred to, as the reader builds it once; it still counts as often as it is used.
        if (auto it = m_written.find(o); it != m_written.end()) {
            const Written& w = it->second;
            // The container itself was counted on entry, hence the - 1: one that holds 5 values in
            // all adds 4 more here.
            m_values += w.values - 1;
            m_bytes += w.bytes;
            m_level = std::max(m_level, depth + w.height);
            if (depth + w.height > kMaxNesting)
                return fail("a value nested deeper than " + std::to_string(kMaxNesting));
            if (m_values > kMaxValues || m_bytes > kMaxBytes)
                return fail("more than " + std::to_string(kMaxValues) + " values or " +
                            std::to_string(kMaxBytes >> 20) + " MB of text and data");
            return w.index;
        }
        if (depth + 1 > kMaxNesting) return fail("a value nested deeper than " + std::to_string(kMaxNesting));
        const uint64_t valuesBefore = m_values - 1, bytesBefore = m_bytes;
        const int levelAround = m_level;
        // Measured afresh for this container, so that what lies beside it does not count towards
        // its height. At depth 2 with one container inside, m_level reaches 4 and the height is 2.
        // The level around it is merged back at the end.
        m_level = depth + 1;
        uint64_t index = m_objects.size();
        m_objects.push_back({array ? 0xAu : 0xDu, nullptr, {}});
        // Gathered apart from m_objects, which grows while the children are added; a reference to
        // the element there could be left dangling.
        std::vector<uint64_t> children;
        if (array) {
            children.reserve(array->count());
            for (size_t i = 0; i < array->count(); i++) {
                m_path.push_back(std::to_string(i));
                uint64_t child = add(array->at(i).get(), depth + 1);
                if (child == kFailed) return kFailed;
                m_path.pop_back();
                children.push_back(child);
            }
        } else {
            // Keys fill the first half and values the second, as the format wants: entry i goes to
            // slots i and count + i.
            children.resize(2 * dict->count());
            size_t i = 0;
            for (const auto& [key, value] : dict->entries()) {
                m_path.push_back("\"" + key + "\"");
                m_values++;  // the key, which the reader counts too
                uint64_t k = string(key), v = k == kFailed ? kFailed : add(value.get(), depth + 1);
                if (v == kFailed) return kFailed;
                m_path.pop_back();
                children[i] = k;
                children[dict->count() + i] = v;
                i++;
            }
        }
        m_objects[index].children = std::move(children);
        // Only once whole: a container inside itself is no value (it fails as nested too deep).
        m_written.emplace(o, Written{index, m_values - valuesBefore, m_bytes - bytesBefore, m_level - depth});
        m_level = std::max(levelAround, m_level);
        return index;
    }

    std::string* m_error;
    std::vector<Object> m_objects;
    std::unordered_map<std::string, uint64_t> m_scalars;  // equal scalars are stored once
    std::vector<std::string> m_path;                      // the keys and indexes down to the value at hand
    uint64_t m_values = 0, m_bytes = 0;                   // what the reader will count: shared values as often as used
    // Containers written whole, with what they count and the levels of containers they span.
    struct Written {
        uint64_t index, values, bytes;
        int height;
    };
    // Containers are recognised by address, not by content: two equal arrays that are separate
    // objects are written twice, unlike equal scalars.
    std::unordered_map<const objc::Object*, Written> m_written;
    int m_level = 0;  // the deepest container level of the value at hand so far
};

}  // namespace

// The reason is collected in a fresh string because fail writes only into an empty one; the
// caller's may hold older text. It is touched only on failure.
id decode(const std::string& bytes, std::string* error) {
    std::string why;
    id value = Reader(bytes, &why).read();
    if (!value && error) *error = why;
    return value;
}

bool encode(const id& value, std::string* bytes, std::string* error) {
    std::string why;
    if (Writer(&why).write(value, bytes)) return true;
    if (error) *error = why;
    return false;
}

}  // namespace ns::bplist
