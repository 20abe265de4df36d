#include "platform/foundation/plist.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

#include "platform/foundation/NSUserDefaults.h"

namespace ns {

namespace {

struct NodeDeleter {
    void operator()(plist_t n) const {
        if (n) plist_free(n);
    }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Containers read from disk are immutable, so that a cached value cannot be changed by a reader.
id fromNode(plist_t node, int depth, std::string* error) {
    if (depth > 512) {
        if (error) *error = "nested too deeply";
        return nullptr;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_DICT: {
            std::map<std::string, id> entries;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                if (!value) {
                    std::free(key);
                    break;
                }
                std::string k = key ? key : "";
                std::free(key);
                id v = fromNode(value, depth + 1, error);
                if (!v) {
                    std::free(it);
                    return nullptr;
                }
                entries[k] = std::move(v);
            }
            std::free(it);
            return dictionary(std::move(entries));
        }
        case PLIST_ARRAY: {
            std::vector<id> items;
            uint32_t n = plist_array_get_size(node);
            items.reserve(n);
            for (uint32_t i = 0; i < n; i++) {
                id v = fromNode(plist_array_get_item(node, i), depth + 1, error);
                if (!v) return nullptr;
                items.push_back(std::move(v));
            }
            return array(std::move(items));
        }
        case PLIST_STRING: {
            uint64_t len = 0;
            const char* s = plist_get_string_ptr(node, &len);
            return str(std::string(s ? s : "", s ? len : 0));
        }
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return boolean(b != 0);
        }
        case PLIST_UINT: {
            // Negative integers travel as their two's complement.
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return integer(static_cast<int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return real(d);
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return date(static_cast<double>(sec) + usec / 1e6);
        }
        case PLIST_DATA: {
            uint64_t len = 0;
            const char* p = plist_get_data_ptr(node, &len);
            std::vector<uint8_t> bytes(p, p + len);
            return data(std::move(bytes));
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return integer(static_cast<int64_t>(u));
        }
        default:
            if (error) *error = "a value of an unknown kind";
            return nullptr;
    }
}

plist_t toNode(const objc::Object* o, int depth, std::string* error) {
    auto fail = [&](const std::string& why) -> plist_t {
        if (error && error->empty()) *error = why;
        return nullptr;
    };
    if (!o) return fail("nil cannot be stored in a property list");
    if (depth > 512) return fail("nested too deeply");
    if (auto* s = asString(o)) return plist_new_string(s->text().c_str());
    if (auto* n = asNumber(o)) {
        switch (n->kind()) {
            case NSNumber::Kind::Bool:
                return plist_new_bool(n->boolValue() ? 1 : 0);
            case NSNumber::Kind::Integer:
                return plist_new_uint(static_cast<uint64_t>(n->integerValue()));
            case NSNumber::Kind::Real:
                return plist_new_real(n->doubleValue());
        }
    }
    if (auto* d = asDictionary(o)) {
        plist_t dict = plist_new_dict();
        for (auto& [k, v] : d->entries()) {
            plist_t child = toNode(v.get(), depth + 1, error);
            if (!child) {
                plist_free(dict);
                return fail("a value that is not a property list under \"" + k + "\"");
            }
            plist_dict_set_item(dict, k.c_str(), child);
        }
        return dict;
    }
    if (auto* a = asArray(o)) {
        plist_t arr = plist_new_array();
        for (auto& v : a->items()) {
            plist_t child = toNode(v.get(), depth + 1, error);
            if (!child) {
                plist_free(arr);
                return nullptr;
            }
            plist_array_append_item(arr, child);
        }
        return arr;
    }
    if (auto* d = dynamic_cast<const NSData*>(o))
        return plist_new_data(reinterpret_cast<const char*>(d->bytes().data()), d->bytes().size());
    if (auto* d = dynamic_cast<const NSDate*>(o)) {
        double t = d->timeIntervalSinceReferenceDate();
        if (!std::isfinite(t) || std::fabs(t) > std::numeric_limits<int32_t>::max()) return fail("a date out of range");
        double sec = std::floor(t);
        return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(std::lround((t - sec) * 1e6)));
    }
    return fail(std::string("an object of class ") + objc::class_getName(o->isa()) + " is not a property-list value");
}

bool isBinary(const std::string& bytes) { return bytes.size() >= 8 && bytes.compare(0, 6, "bplist") == 0; }

std::string systemError() { return std::strerror(errno); }

}  // namespace

id parsePropertyList(const std::string& bytes, std::string* error) {
    if (bytes.empty()) {
        if (error) *error = "empty";
        return nullptr;
    }
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        if (error) *error = "too large";
        return nullptr;
    }
    plist_t raw = nullptr;
    auto len = static_cast<uint32_t>(bytes.size());
    if (isBinary(bytes))
        plist_from_bin(bytes.data(), len, &raw);
    else
        plist_from_xml(bytes.data(), len, &raw);
    Node node(raw);
    if (!node) {
        if (error) *error = isBinary(bytes) ? "not a valid binary property list" : "not a valid property list";
        return nullptr;
    }
    std::string why;
    id value = fromNode(node.get(), 0, &why);
    if (!value && error) *error = "malformed: " + why;
    return value;
}

id readPropertyList(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read property list " + path + ": " + systemError();
        return nullptr;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) {
        if (error) *error = "cannot read property list " + path + ": " + systemError();
        return nullptr;
    }
    std::string why;
    id value = parsePropertyList(buf.str(), &why);
    if (!value && error) *error = "cannot read property list " + path + ": " + why;
    return value;
}

bool writePropertyList(const std::string& path, const id& value, std::string* error, bool binary) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot write property list " + path + ": " + why;
        return false;
    };
    if (path.empty()) return fail("no path");
    std::string why;
    Node node(toNode(value.get(), 0, &why));
    if (!node) return fail(why);

    char* out = nullptr;
    uint32_t len = 0;
    if (binary)
        plist_to_bin(node.get(), &out, &len);
    else
        plist_to_xml(node.get(), &out, &len);
    if (!out) return fail("the value could not be encoded");
    std::string bytes(out, len);
    if (binary)
        plist_to_bin_free(out);
    else
        plist_to_xml_free(out);

    // A temporary file beside the target, then a rename: readers see the old file or the new one.
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "/." + name + ".XXXXXX";
    std::vector<char> templ(temp.begin(), temp.end());
    templ.push_back('\0');
    int fd = ::mkstemp(templ.data());
    if (fd < 0) return fail(systemError());
    temp = templ.data();
    ::fchmod(fd, 0644);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string e = systemError();
            ::close(fd);
            ::unlink(temp.c_str());
            return fail(e);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // No fsync: the rename alone keeps readers from ever seeing a partial file, and the device
    // folder does not need to outlive a crash of this machine.
    if (::close(fd) != 0) {
        std::string e = systemError();
        ::unlink(temp.c_str());
        return fail(e);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        std::string e = systemError();
        ::unlink(temp.c_str());
        return fail(e);
    }
    defaults::noteFileWritten(path);
    return true;
}

std::string xmlPropertyList(const id& value) {
    std::string why;
    Node node(toNode(value.get(), 0, &why));
    if (!node) return "";
    char* out = nullptr;
    uint32_t len = 0;
    plist_to_xml(node.get(), &out, &len);
    if (!out) return "";
    std::string s(out, len);
    plist_to_xml_free(out);
    return s;
}

}  // namespace ns
