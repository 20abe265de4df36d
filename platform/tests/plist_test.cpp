// Property lists against what other programs write and against hostile files: every file reads
// as its value or is unreadable with a message, and no write leaves a file that cannot be read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/bplist.h"
#include "platform/foundation/device.h"
#include "platform/foundation/plist.h"

using namespace objc;
namespace fs = std::filesystem;

// Has to run before a test makes or reads values, so SetUp calls it first.
void registerFoundationClasses();

namespace {

// A binary property list made by hand from its objects' bytes (marker included); references
// are one byte.
std::string bplist(const std::vector<std::string>& objects, uint64_t top = 0) {
    std::string out = "bplist00";
    // Offsets count from the start of the file, so the first object, right behind the eight bytes
    // of the header, is at 8.
    std::vector<uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    uint64_t table = out.size();
    // Two bytes each, high byte first: 8 becomes 00 08. The objects must therefore end below 65536
    // bytes, which these small lists do.
    for (uint64_t off : offsets) out += static_cast<char>(off >> 8), out += static_cast<char>(off);
    std::string trailer(32, '\0');
    trailer[6] = 2;  // offsets of two bytes
    trailer[7] = 1;  // references of one
    // Writes a number as eight bytes, highest first: the shift is 56 for i = 0 and 0 for i = 7.
    // The three calls below fill the object count, the index of the top object and the position of
    // the offset table.
    auto put = [&](size_t at, uint64_t v) {
        for (int i = 0; i < 8; i++) trailer[at + i] = static_cast<char>(v >> (56 - 8 * i));
    };
    put(8, objects.size());
    put(16, top);
    put(24, table);
    return out + trailer;
}

// Takes ints so that values such as 0xFF need no cast, and builds a std::string so that zero bytes
// in the middle are kept.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

class PropertyLists : public ::testing::Test {
protected:
    void SetUp() override {
        registerFoundationClasses();
        // mkdtemp replaces the X's in place, so this must be a writable array, and the path can be
        // copied from it only after the call.
        char templ[] = "/tmp/cairn-plist-XXXXXX";
        ASSERT_TRUE(::mkdtemp(templ));
        m_root = templ;
        device::setRoot(m_root);
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not turn into a failed test.
        fs::remove_all(m_root, ec);
    }

    std::string file(const std::string& name, const std::string& content) {
        std::string path = m_root + "/" + name;
        // The stream is a temporary and is closed at the end of the statement, so the content is
        // on disk before the path is returned. Zero bytes are written like any others.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Returns what std::system gives: 0 if the script ran through, something else if an assert in
    // it failed. The script finds the directory of the test in sys.argv[1].
    int python(const std::string& code) {
        std::string script = file("script.py", code);
        return std::system(("python3 " + script + " " + m_root).c_str());
    }

    std::string m_root;
};

// ---------------------------------------------------------------------------------------------
// What other programs read and write

TEST_F(PropertyLists, OtherReadersReadWhatIsWrittenAndItReadsWhatTheyWrite) {
    // Values at the edges of the format: integers of different widths, text in ASCII and beyond
    // it, dates far from today, empty containers, and data and a list with more than 14 items,
    // whose length no longer fits in the marker byte.
    id value = ns::dictionary({
        {"ascii", ns::str("plain")},
        {"text", ns::str("h\xc3\xa9llo \xf0\x9f\x98\x80 \xe4\xb8\xad")},
        {"nul", ns::str(std::string("a\0b", 3))},
        {"max", ns::integer(INT64_MAX)},
        {"min", ns::integer(INT64_MIN)},
        {"small", ns::integer(200)},
        {"mid", ns::integer(70000)},
        {"real", ns::real(-0.1)},
        {"yes", ns::boolean(true)},
        {"old", ns::date(-6e10)},   // the year 99
        {"far", ns::date(2.5e11)},  // the year 9923
        {"data", ns::data(std::vector<uint8_t>(300, 7))},
        {"long", ns::strings(std::vector<std::string>(70, "x"))},
        {"nested", ns::array({ns::dictionary({{"k", ns::array({})}}), ns::str("")})},
    });
    ASSERT_TRUE(ns::writePropertyList(m_root + "/ours.plist", value));
    // Python's reader takes it, and writes it back in its own way, which reads as the same.
    ASSERT_EQ(python("import plistlib, sys\n"
                     "d = plistlib.load(open(sys.argv[1] + '/ours.plist', 'rb'))\n"
                     "assert d['text'] == 'h\\u00e9llo \\U0001F600 \\u4e2d' and d['nul'] == 'a\\0b'\n"
                     "assert d['max'] == 2**63 - 1 and d['min'] == -2**63 and d['old'].year == 99\n"
                     "open(sys.argv[1] + '/theirs.plist', 'wb').write(plistlib.dumps(d, fmt=plistlib.FMT_BINARY))\n"),
              0);
    std::string error;
    // The same values in a file laid out by another writer, so the reader is not tested against
    // our own encoder alone.
    id theirs = ns::readPropertyList(m_root + "/theirs.plist", &error);
    ASSERT_TRUE(theirs) << error;
    EXPECT_TRUE(ns::equal(theirs, value, ns::Kinds::Same)) << ns::describe(theirs);
}

// ---------------------------------------------------------------------------------------------
// Hostile files

TEST_F(PropertyLists, AHostileFileIsUnreadableWithAMessageAndQuickly) {
    // 40 arrays, each holding the one before twice: 244 bytes that expand to 2^40 values.
    std::vector<std::string> bomb{bytes({0x10, 0x01})};
    // Array i refers twice to object i - 1, so each step doubles the count: array 1 holds 2
    // values, array 2 holds 4, array 40 holds 2^40. A reader has to notice this without expanding
    // it.
    for (int i = 1; i <= 40; i++) bomb.push_back(bytes({0xA2, i - 1, i - 1}));
    std::string xmlDeep = "<plist>";
    for (int i = 0; i < 600; i++) xmlDeep += "<array>";
    for (int i = 0; i < 600; i++) xmlDeep += "</array>";
    struct Case {
        // The name becomes the file name, and `why` is the part of the message that shows the file
        // was refused for the intended reason and not for some other.
        std::string name, bytes, why;
    } cases[] = {
        {"bomb", bplist(bomb, 40), "counting each shared value"},
        {"cycle", bplist({bytes({0xA1, 0})}), "contains itself"},
        {"ref", bplist({bytes({0xA1, 5})}), "reference out of range"},
        {"length", bplist({bytes({0x5F, 0x10, 0x7F, 'a'})}), "past the end"},
        {"wide", bplist({bytes({0x14, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})}), "beyond 64 bits"},
        {"ascii", bplist({bytes({0x51, 0xFF})}), "not ASCII"},
        {"surrogate", bplist({bytes({0x61, 0xD8, 0x00})}), "UTF-16"},
        {"key", bplist({bytes({0xD1, 1, 1}), bytes({0x10, 1})}), "key that is not a string"},
        {"kind", bplist({bytes({0x70})}), "unknown kind"},
        {"trailer", std::string("bplist00") + std::string(40, '\xff'), "trailer"},
        {"version", "bplist15" + bplist({bytes({0x09})}).substr(8), "not a binary property list"},
        {"xml-deep", xmlDeep + "</plist>", "nested deeper than 512"},
        {"xml-utf8", "<plist><string>\xff</string></plist>", "UTF-8"},
    };
    for (const Case& c : cases) {
        std::string path = file(c.name + ".plist", c.bytes);
        std::string error;
        EXPECT_FALSE(ns::readPropertyList(path, &error)) << c.name;
        // The message has to name the file as well as the reason, so that a user can tell which
        // one was unreadable.
        EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
    }

    // 600 arrays each in the next, with references of two bytes.
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (int i = 0; i < 600; i++) {
        offsets.push_back(out.size());
        // Object i refers to object i + 1, and the last one is a plain true. The indexes go up to
        // 599, which one byte cannot hold, so bplist() with its references of one byte cannot
        // build this.
        out += i < 599 ? bytes({0xA1, (i + 1) >> 8, (i + 1) & 0xFF}) : bytes({0x09});
    }
    uint64_t table = out.size();
    for (uint64_t off : offsets) out += static_cast<char>(off >> 8), out += static_cast<char>(off);
    std::string trailer(32, '\0');
    trailer[6] = 2, trailer[7] = 2;
    // These are the two lowest bytes of the count: 600 is 0x258, so 2 and 0x58. The top object
    // stays 0, the outermost array.
    trailer[14] = 600 >> 8, trailer[15] = static_cast<char>(600 & 0xFF);
    // The table starts at 8 + 599 * 3 + 1 = 1806, or 0x70E, which gives the bytes 7 and 0x0E.
    trailer[30] = static_cast<char>(table >> 8), trailer[31] = static_cast<char>(table & 0xFF);
    std::string error;
    EXPECT_FALSE(ns::parsePropertyList(out + trailer, &error));
    EXPECT_NE(error.find("nested deeper than 512"), std::string::npos) << error;
}

TEST_F(PropertyLists, SharedValuesWithinTheLimitsReadAsOften) {
    // 20 arrays, each holding the one before twice: 2^20 values, under the limit.
    std::vector<std::string> objects{bytes({0x51, 'x'})};
    for (int i = 1; i <= 20; i++) objects.push_back(bytes({0xA2, i - 1, i - 1}));
    std::string error;
    id value = ns::parsePropertyList(bplist(objects, 20), &error);
    ASSERT_TRUE(value) << error;
    const NSArray* a = ns::asArray(value);
    // Starts at array 20 and goes down 19 times to array 1, whose elements are the text itself.
    for (int i = 0; i < 19; i++) a = ns::asArray(a->at(1));
    EXPECT_EQ(ns::text(a->at(0)), "x");

    // Written back, each shared value is written once, and reads again as the same value.
    std::string bytes;
    ASSERT_TRUE(ns::bplist::encode(value, &bytes, &error)) << error;
    // Laid out as in bplist(), the 21 objects would take 8 + 62 + 42 + 32 = 144 bytes. Writing
    // each use out separately would need over a million values, so the bound shows that sharing is
    // kept.
    EXPECT_LT(bytes.size(), 200u);
    id back = ns::parsePropertyList(bytes, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(ns::equal(back, value, ns::Kinds::Same));

    // Shared values count as often as they are used when written too: 2^22 values are refused,
    // and so is a value met again deeper than the nesting allows.
    id wide = ns::str("x");
    // 22 doublings give 2^22 = 4194304 uses of the text, twice the limit of 2097152, though just
    // 23 objects exist in memory.
    for (int i = 0; i < 22; i++) wide = ns::array({wide, wide});
    EXPECT_FALSE(ns::bplist::encode(wide, &bytes, &error));
    EXPECT_NE(error.find("more than 2097152 values"), std::string::npos) << error;
    id deep = ns::str("x");
    for (int i = 0; i < 511; i++) deep = ns::array({deep});
    error.clear();
    EXPECT_TRUE(ns::bplist::encode(ns::array({deep}), &bytes, &error)) << error;  // 512 levels
    // `deep` has 511 levels. Its first use ends at level 512 and is allowed, its second lies one
    // array further in and ends at 513. The depth must therefore be checked at each use, not just
    // when a value is first met.
    EXPECT_FALSE(ns::bplist::encode(ns::array({deep, ns::array({deep})}), &bytes, &error));
    EXPECT_NE(error.find("nested deeper than 512"), std::string::npos) << error;
}

// A NUL in a key is text like any other, in binary; XML cannot hold it and libplist never
// gets to see a key it would stop on.
TEST_F(PropertyLists, ANulInsideAKeyNeverStopsTheReader) {
    // A dictionary with one pair, whose key is object 1, three characters with a zero in the
    // middle, and whose value is object 2, the integer 7.
    std::string binary = bplist({bytes({0xD1, 1, 2}), bytes({0x53, 'a', 0, 'b'}), bytes({0x10, 7})});
    std::string error;
    id value = ns::parsePropertyList(binary, &error);
    ASSERT_TRUE(value) << error;
    // The length 3 is needed: built from the literal alone, the key would stop at the zero and be
    // "a".
    EXPECT_EQ(ns::describe(ns::asDictionary(value)->get(std::string("a\0b", 3))), "7");
    ASSERT_TRUE(ns::writePropertyList(m_root + "/back.plist", value, &error)) << error;
    EXPECT_TRUE(ns::equal(ns::readPropertyList(m_root + "/back.plist"), value));
    // The last argument asks for XML instead of binary, and the write must fail rather than
    // shorten the key.
    EXPECT_FALSE(ns::writePropertyList(m_root + "/back.xml", value, &error, false));
    // The result is left open on purpose; what counts is that the process is still running
    // afterwards.
    ns::parsePropertyList("<plist><dict><key>a&#0;b</key><integer>1</integer></dict></plist>");  // no abort
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST_F(PropertyLists, TextThatIsNotUTF8IsRefusedAndTheOldFileStays) {
    std::string path = m_root + "/keep.plist";
    id good = ns::dictionary({{"a", ns::str("fine")}});
    ASSERT_TRUE(ns::writePropertyList(path, good));
    // The exact bytes of a good file. Each refused write below has to leave them as they are, so a
    // write that fails halfway may not have touched the file.
    std::string before = contents(path);
    struct Case {
        id value;
        // The place as the message gives it, keys in quotes and array positions as numbers:
        // "list"/0/1 is the second element of the first array under `list`.
        std::string where;
    } cases[] = {
        {ns::dictionary({{"a", ns::str("\xff")}}), "at \"a\""},
        {ns::dictionary({{"list", ns::array({ns::array({ns::str("ok"), ns::str("cut \xe2\x82")})})}}),
         "at \"list\"/0/1"},
        {ns::dictionary({{"\xc0\xaf", ns::str("overlong key")}}), "UTF-8"},
        {ns::dictionary({{"s", ns::str("\xed\xa0\x80")}}), "UTF-8"},  // a surrogate
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ns::writePropertyList(path, c.value, &error)) << c.where;
        EXPECT_NE(error.find("not valid UTF-8"), std::string::npos) << error;
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
        EXPECT_EQ(contents(path), before);
    }
}

TEST_F(PropertyLists, DatesKeepTheFormatsWholeRange) {
    for (double t : {-1e12, 1e12, 0.25, -0.0, 1e300, -DBL_MAX, DBL_MAX, HUGE_VAL, std::nan("")}) {
        // The same number once as a date and once as a real, so both ways of storing it are tested
        // with infinities and NaN as well.
        id value = ns::array({ns::date(t), ns::real(t)});
        std::string error;
        ASSERT_TRUE(ns::writePropertyList(m_root + "/d.plist", value, &error)) << t << ": " << error;
        id back = ns::readPropertyList(m_root + "/d.plist", &error);
        ASSERT_TRUE(back) << error;
        // NaN is not equal to itself under ==, so this passes only because ns::equal treats a
        // stored NaN and the one read back as the same value.
        EXPECT_TRUE(ns::equal(back, value, ns::Kinds::Same)) << t;
    }
}

// One value that cannot be stored fails its own write and no other: the domain stays readable
// and writable.
TEST_F(PropertyLists, AValuePastALimitIsRefusedAloneAndTheDomainStaysWritable) {
    const std::string domain = "com.example.limits";
    id deep = ns::str("bottom");
    // The arrays alone would just fit. Stored in a domain they lie within its dictionary, and that
    // adds the one level too many.
    for (int i = 0; i < ns::kMaxNesting; i++) deep = ns::array({deep});
    std::string error;
    EXPECT_FALSE(defaults::write(domain, "deep", deep, &error));
    EXPECT_NE(error.find("nested deeper than 512"), std::string::npos) << error;
    EXPECT_FALSE(defaults::write(domain, "text", ns::str("\xff"), &error));
    // Both dates are further than 2^31 seconds from the start of 2001, the point that dates are
    // counted from.
    EXPECT_TRUE(defaults::write(domain, "old", ns::date(-3e9)));  // 1906
    EXPECT_TRUE(defaults::write(domain, "far", ns::date(4e9)));   // 2127
    EXPECT_TRUE(defaults::write(domain, "other", ns::integer(1)));
    // Reads the file itself and not through the defaults, so it shows what was really stored after
    // the two refused writes.
    id onDisk = ns::readPropertyList(defaults::domainPath(domain), &error);
    ASSERT_TRUE(onDisk) << error;
    // The refused keys `deep` and `text` are absent, and the three values written after them are
    // there.
    EXPECT_EQ(ns::describe(onDisk), "{far = <NSDate>, old = <NSDate>, other = 1}");
}

}  // namespace
