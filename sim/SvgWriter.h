// Streams SVG markup into one string: numbers in short form, escaped text, colours, and the
// base64 form of embedded files. Nothing here knows about views.
#pragma once

#include <string>
#include <string_view>

namespace sim {

class SvgWriter {
public:
    explicit SvgWriter(std::string& out) : m_out(out) {}

    SvgWriter& raw(std::string_view s) {
        m_out.append(s);
        return *this;
    }
    SvgWriter& raw(char c) {
        m_out.push_back(c);
        return *this;
    }
    // At most three decimals, no trailing zeros, never "-0".
    SvgWriter& num(double v);
    SvgWriter& integer(long long v);
    // ` name="value"` with a number.
    SvgWriter& attr(std::string_view name, double v);
    // ` name="value"` with text, escaped.
    SvgWriter& attr(std::string_view name, std::string_view v);
    // Text content, escaped for XML.
    SvgWriter& text(std::string_view s);
    // "#rrggbb" from components in [0, 1].
    SvgWriter& colour(double r, double g, double b);
    // A reference to a definition: url(#<prefix><id>).
    SvgWriter& url(std::string_view prefix, int id);

    std::string& out() { return m_out; }

private:
    std::string& m_out;
};

std::string base64(std::string_view bytes);

}  // namespace sim
