/*
 * Reads and edits preference files one key at a time, for the command line and for other code in
 * the program. defaultsCommand checks the arguments before it touches the disk, then reads through
 * readDomainFile and changes keys through parseTypedValue and writeDomainKey. Null has two
 * meanings here: as a result it reports a failure, and as the value given to writeDomainKey it
 * removes the key. Exit status 2 means the command line was wrong, 1 that the device, the domain,
 * the key or the file was.
 */
#include "sim/Defaults.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/plist.h"
#include "sim/PlistJson.h"

namespace fs = std::filesystem;

namespace sim {

// The domain goes into the path as given, so writeDomainKey and defaultsCommand test it with
// isValidDomainName before they call this.
std::string domainFile(const std::string& device, const std::string& domain) {
    return device + "/var/mobile/Library/Preferences/" + domain + ".plist";
}

ns::Dictionary readDomainFile(const std::string& path, bool* present, std::string* error) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        if (present) *present = false;
        return ns::dictionary();
    }
    // Set before the file is parsed, so a file that exists but cannot be read gives null with
    // *present true. The delete command relies on that difference.
    if (present) *present = true;
    std::string why;
    id value = ns::readPropertyList(path, &why);
    if (!value) {
        if (error) *error = why.empty() ? path + ": unreadable" : why;
        return nullptr;
    }
    // A property list may have an array or a single value at its root, and keys can only be looked
    // up in a dictionary.
    auto dict = objc::cast<NSDictionary>(value);
    if (!dict) {
        if (error) *error = path + ": not a dictionary";
        return nullptr;
    }
    return dict;
}

bool writeDomainKey(const std::string& device, const std::string& domain, const std::string& key, const id& value,
                    std::string* error) {
    if (!defaults::isValidDomainName(domain)) {
        if (error) *error = "not a domain name: \"" + domain + "\"";
        return false;
    }
    std::string path = domainFile(device, domain);
    std::error_code ec;
    // This reports no error when the folder is already there, so the first domain written to a
    // device creates it and later writes pass straight through.
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) {
        if (error) *error = fs::path(path).parent_path().string() + ": " + ec.message();
        return false;
    }
    bool changed = false;
    std::string why;
    // Whether the file's content changed is not passed on; callers learn only whether the write
    // succeeded.
    if (defaults::writeKeyToFile(path, key, value, &changed, &why)) return true;
    if (error) *error = why;
    return false;
}

namespace {

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, which bytes above 127 become where
    // char is signed; hence the cast to unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

id parseTypedValue(const std::string& type, const std::string& text, std::string* error) {
    auto fail = [&](const std::string& what) -> id {
        if (error) *error = what;
        return nullptr;
    };
    if (type == "bool") {
        std::string t = lower(text);
        if (t == "true" || t == "yes" || t == "1") return ns::boolean(true);
        if (t == "false" || t == "no" || t == "0") return ns::boolean(false);
        return fail("not a bool: \"" + text + "\" (true, false, yes, no, 1 or 0)");
    }
    if (type == "int") {
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // reject a good number.
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(text.c_str(), &end, 10);
        // The whole text must be used up: "12x" stops at the x and fails. Empty text needs its own
        // test, because there the end pointer already stands on the terminator.
        if (text.empty() || *end || errno == ERANGE) return fail("not an int: \"" + text + "\"");
        return ns::integer(v);
    }
    if (type == "float") {
        errno = 0;
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        // strtod also accepts "inf" and "nan", which isfinite turns away; "1e999" overflows and
        // fails through ERANGE.
        if (text.empty() || *end || errno == ERANGE || !std::isfinite(v)) return fail("not a float: \"" + text + "\"");
        return ns::real(v);
    }
    if (type == "string") return ns::str(text);
    if (type == "json") {
        // The false turns off exceptions, so malformed text comes back as a discarded value to
        // test for.
        nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded()) return fail("not JSON: " + text);
        return fromJson(j, error);
    }
    return fail("unknown type \"" + type + "\" (bool, int, float, string or json)");
}

namespace {

const char* kUsage =
    "usage: cairn-sim --device DIR defaults read DOMAIN [KEY]\n"
    "       cairn-sim --device DIR defaults write DOMAIN KEY [-bool|-int|-float|-string|-json] VALUE\n"
    "       cairn-sim --device DIR defaults delete DOMAIN [KEY]\n";

int usage(const std::string& message) {
    std::cerr << "cairn-sim: defaults: " << message << "\n" << kUsage;
    return 2;
}

// A value that does not read as its type: the message names what it takes, no usage needed.
int badValue(const std::string& message) {
    std::cerr << "cairn-sim: defaults: " << message << "\n";
    return 2;
}

int failure(const std::string& message) {
    std::cerr << "cairn-sim: defaults: " << message << "\n";
    return 1;
}

}  // namespace

int defaultsCommand(const std::string& device, const std::vector<std::string>& args) {
    if (args.size() < 2) return usage("missing command or domain");
    // Runs before the other checks because their messages repeat the arguments. The bad one is
    // printed through dump with kReplace, since dump's default handler throws on invalid UTF-8.
    for (const std::string& a : args)
        if (!ns::isUTF8(a)) return usage("not valid UTF-8 text: " + toJson(ns::str(a)).dump(-1, ' ', false, kReplace));
    const std::string& verb = args[0];
    const std::string& domain = args[1];
    if (verb != "read" && verb != "write" && verb != "delete") return usage("unknown command \"" + verb + "\"");
    if (!defaults::isValidDomainName(domain)) return usage("not a domain name: \"" + domain + "\"");
    if (device.empty()) return usage("no device: give --device DIR");
    std::error_code ec;
    if (!fs::is_directory(device, ec)) return failure("no device folder at " + device);
    std::string path = domainFile(device, domain);

    if (verb == "read") {
        if (args.size() > 3) return usage("read takes a domain and at most one key");
        bool present = false;
        std::string error;
        ns::Dictionary dict = readDomainFile(path, &present, &error);
        // Null is tested before `present`, so an unreadable file reports its own error. A missing
        // file yields an empty dictionary, which only `present` tells from an empty domain.
        if (!dict) return failure(error);
        if (!present) return failure("domain " + domain + " does not exist");
        if (args.size() == 2) {
            std::cout << toJson(dict).dump(-1, ' ', false, kReplace) << "\n";
            return 0;
        }
        id value = dict->get(args[2]);
        if (!value) return failure("the key " + args[2] + " does not exist in " + domain);
        std::cout << toJson(value).dump(-1, ' ', false, kReplace) << "\n";
        return 0;
    }

    if (verb == "write") {
        if (args.size() < 4) return usage("write takes a domain, a key and a value");
        const std::string& key = args[2];
        std::string type = "string";
        std::string text;
        // With four arguments the last is the value even if it starts with a dash: `write D K -5`
        // stores the string "-5". With five, the fourth must be a type: `write D K -int 5` stores
        // the integer 5.
        if (args.size() == 4) {
            text = args[3];
        } else if (args.size() == 5 && args[3].size() > 1 && args[3][0] == '-') {
            type = args[3].substr(1);
            text = args[4];
        } else {
            return usage("write takes one value, with an optional type before it");
        }
        std::string error;
        id value = parseTypedValue(type, text, &error);
        if (!value) return badValue(error);
        if (!writeDomainKey(device, domain, key, value, &error)) return failure(error);
        return 0;
    }

    // delete
    if (args.size() > 3) return usage("delete takes a domain and at most one key");
    bool present = false;
    std::string error;
    ns::Dictionary dict = readDomainFile(path, &present, &error);
    // A null dictionary is let through at this point, so a whole domain can be deleted even when
    // its file does not parse. Deleting a single key needs the contents, and tests for null
    // further down.
    if (!present) return failure("domain " + domain + " does not exist");
    if (args.size() == 2) {
        ns::FileLock lock(path);  // not under a writer's feet
        if (!lock.held()) return failure(path + ": " + lock.error());
        // remove answers false without an error when the file is already gone, for example deleted
        // by another process since it was read; that case gets the "not removed" text.
        if (!fs::remove(path, ec) || ec) return failure(path + ": " + (ec ? ec.message() : "not removed"));
        return 0;
    }
    if (!dict) return failure(error);
    // Looked up first so that an absent key is reported and gives status 1.
    if (!dict->get(args[2])) return failure("the key " + args[2] + " does not exist in " + domain);
    if (!writeDomainKey(device, domain, args[2], nullptr, &error)) return failure(error);
    return 0;
}

}  // namespace sim
