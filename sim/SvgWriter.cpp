/*
 * Appends SVG pieces to a string the caller owns, each writer method returning the writer so that
 * calls chain. Numeric attributes pass through num and textual ones through text, so number format
 * and escaping are each decided in one place. Attribute names and url prefixes go out unescaped,
 * so callers must pass ones that are already valid XML. Nothing checks nesting or order: calls
 * must come in document order. base64 stands apart and returns a new string.
 */
#include "sim/SvgWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sim {

SvgWriter& SvgWriter::num(double v) {
    // NaN and infinity have no SVG spelling, so they become 0.
    if (!std::isfinite(v)) v = 0;
    double rounded = std::round(v * 1000) / 1000;
    if (rounded == 0) rounded = 0;  // no "-0"
    char buffer[64];
    std::to_chars_result r;
    // Whether a number is whole is judged after rounding: 2.9996 becomes 3 and is written without
    // decimals. The bound keeps the cast within the range of long long.
    if (rounded == std::trunc(rounded) && std::fabs(rounded) < 1e15) {
        r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(rounded));
    } else {
        r = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 3);
        if (r.ec == std::errc()) {
            // Exactly three decimals were written, so 12.5 arrives as "12.500" and leaves as
            // "12.5". Trimming stops at the point, which keeps the zeros of the integer part.
            char* end = r.ptr;
            while (end > buffer && end[-1] == '0') end--;
            if (end > buffer && end[-1] == '.') end--;
            r.ptr = end;
        }
    }
    if (r.ec == std::errc())
        m_out.append(buffer, r.ptr);
    else
        m_out.push_back('0');
    return *this;
}

SvgWriter& SvgWriter::integer(long long v) {
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    m_out.append(buffer, r.ptr);
    return *this;
}

SvgWriter& SvgWriter::attr(std::string_view name, double v) {
    m_out.push_back(' ');
    m_out.append(name);
    m_out.append("=\"");
    num(v);
    m_out.push_back('"');
    return *this;
}

SvgWriter& SvgWriter::attr(std::string_view name, std::string_view v) {
    m_out.push_back(' ');
    m_out.append(name);
    m_out.append("=\"");
    text(v);
    m_out.push_back('"');
    return *this;
}

SvgWriter& SvgWriter::text(std::string_view s) {
    // The first byte not yet written. Unchanged runs are copied whole: "a<b" gives "a", the
    // entity, then "b" after the loop.
    size_t start = 0;
    for (size_t i = 0; i < s.size(); i++) {
        const char* entity = nullptr;
        // Unsigned, because UTF-8 bytes from 0x80 up can be negative as char and would then be
        // dropped as control characters.
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '\'':
                entity = "&apos;";
                break;
            default:
                // Control characters are not allowed in XML 1.0; a tab, newline or return is.
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') entity = "";
                break;
        }
        // Null leaves the byte in the current run; an empty entity drops it.
        if (!entity) continue;
        m_out.append(s.substr(start, i - start));
        m_out.append(entity);
        start = i + 1;
    }
    m_out.append(s.substr(start));
    return *this;
}

SvgWriter& SvgWriter::colour(double r, double g, double b) {
    static const char* kHex = "0123456789abcdef";
    // Clamping keeps each part within two hex digits, and so inside kHex: 0.5 gives 127.5, rounded
    // to 128, written "80".
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buffer[7] = {'#'};
    int parts[3] = {byte(r), byte(g), byte(b)};
    for (int i = 0; i < 3; i++) {
        buffer[1 + 2 * i] = kHex[parts[i] >> 4];
        buffer[2 + 2 * i] = kHex[parts[i] & 15];
    }
    m_out.append(buffer, 7);
    return *this;
}

SvgWriter& SvgWriter::url(std::string_view prefix, int id) {
    m_out.append("url(#");
    m_out.append(prefix);
    integer(id);
    m_out.push_back(')');
    return *this;
}

std::string base64(std::string_view bytes) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto at = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out.push_back(kAlphabet[v >> 18 & 63]);
        out.push_back(kAlphabet[v >> 12 & 63]);
        out.push_back(kAlphabet[v >> 6 & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    if (i + 1 == bytes.size()) {
        unsigned v = at(i) << 16;
        out.push_back(kAlphabet[v >> 18 & 63]);
        out.push_back(kAlphabet[v >> 12 & 63]);
        out.append("==");
    } else if (i + 2 == bytes.size()) {
        // Two bytes are left: "Hi" becomes 0x486900, which gives S, G, k and one "=" to fill the
        // group of four.
        unsigned v = at(i) << 16 | at(i + 1) << 8;
        out.push_back(kAlphabet[v >> 18 & 63]);
        out.push_back(kAlphabet[v >> 12 & 63]);
        out.push_back(kAlphabet[v >> 6 & 63]);
        out.push_back('=');
    }
    return out;
}

}  // namespace sim
