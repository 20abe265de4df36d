// The property-list reader and writer: every input is read or refused with a message, and
// anything read writes back, in binary and (where it has one) in XML, and reads again as the
// same value. In memory, so that many inputs run a second; the file path is the one of every
// write (writePropertyList reads its bytes back the same way before it replaces a file).
#include "platform/foundation/plist.h"
#include "fuzz/FuzzDevice.h"
#include "platform/foundation/bplist.h"

namespace {

// The values a value holds, each shared one as often as it is used (as XML repeats it), counted
// up to `limit`.
size_t expanded(const objc::Object* o, size_t limit) {
    size_t n = 1;
    if (auto* a = ns::asArray(o)) {
        for (const id& v : *a)
            if ((n += expanded(v.get(), limit - n)) >= limit) return limit;
    } else if (auto* d = ns::asDictionary(o)) {
        for (const auto& [k, v] : d->entries())
            if ((n += 1 + expanded(v.get(), limit - n)) >= limit) return limit;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::device();
    std::string error;
    id value = ns::parsePropertyList(std::string(reinterpret_cast<const char*>(data), size), &error);
    if (!value) {
        if (error.empty()) fuzz::broken("a refused file has a message");
        return 0;
    }
    std::string binary;
    if (!ns::bplist::encode(value, &binary, &error)) fuzz::broken("what was read writes back", error);
    id back = ns::parsePropertyList(binary, &error);
    if (!back || !ns::equal(back, value, ns::Kinds::Same)) fuzz::broken("what was written reads again the same", error);
    // XML cannot hold every value (a NUL, a far date); what it holds reads again the same. Only
    // for small values: libplist writes large XML slowly, and XML is written for messages only.
    // A small binary file may share values that XML repeats, so the values are counted.
    std::string xml = binary.size() <= 16384 && expanded(value.get(), 4096) < 4096 ? ns::xmlPropertyList(value) : "";
    if (!xml.empty()) {
        id fromXml = ns::parsePropertyList(xml, &error);
        if (!fromXml || !ns::equal(fromXml, value, ns::Kinds::Same))
            fuzz::broken("what XML holds reads again the same", error + "\n" + xml.substr(0, 2000));
    }
    return 0;
}
