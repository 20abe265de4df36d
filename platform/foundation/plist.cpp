/*
 * Turns property-list bytes into values and back, and replaces files on disk without readers
 * seeing half of one. Binary and XML input both end in bplist::decode, XML after libplist has
 * rewritten it as binary, so one decoder applies the limits to both. A write encodes the value,
 * parses the result and compares it with the original, and after that takes the file's lock and
 * renames a temporary file over the old one. Clean-up of leftover temporary files goes through the
 * same lock, and a per-thread list of held paths lets a writer run under its caller's lock.
 */
#include "platform/foundation/plist.h"

#include <dirent.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/bplist.h"

namespace ns {

namespace {

// plist_t is a void pointer, so a unique_ptr<void> with this deleter can own a tree and free it on
// whichever path parseXml or encode returns.
struct NodeDeleter {
    void operator()(plist_t n) const {
        if (n) plist_free(n);
    }
};
using Node = std::unique_ptr<void, NodeDeleter>;

std::string systemError() { return std::strerror(errno); }

// Shorter input compares unequal and is taken for XML. The version digits after the six letters
// are left to bplist::decode.
bool isBinary(const std::string& bytes) { return bytes.compare(0, 6, "bplist") == 0; }

// libplist builds XML with recursion and reads it into a tree it then writes as binary for
// bplist::decode: bound the nesting before it sees the text.
bool xmlNestingWithinLimit(const std::string& xml) {
    // Counts the arrays and dicts open at this point: with kMaxNesting at 512, the 512th level
    // passes and the 513th returns false.
    int depth = 0;
    for (size_t i = xml.find('<'); i != std::string::npos; i = xml.find('<', i + 1)) {
        // For "<dict>" the name starts at i + 1, for "</dict>" at i + 2, and that difference tells
        // a closing tag.
        size_t name = i + 1 + (i + 1 < xml.size() && xml[i + 1] == '/');
        bool closing = name == i + 2;
        size_t end = name;
        while (end < xml.size() && std::isalpha(static_cast<unsigned char>(xml[end]))) end++;
        std::string tag = xml.substr(name, end - name);
        if (tag != "array" && tag != "dict") continue;
        size_t close = xml.find('>', end);
        // A self-closing "<array/>" has no closing tag to lower depth again, so it must not raise
        // it.
        bool empty = close != std::string::npos && xml[close - 1] == '/';
        if (closing)
            depth--;
        else if (!empty && ++depth > kMaxNesting)
            return false;
    }
    return true;
}

// Expects a non-null error, unlike the public functions; parsePropertyList passes its own string.
id parseXml(const std::string& xml, std::string* error) {
    auto fail = [&](const std::string& why) -> id {
        *error = why;
        return nullptr;
    };
    if (!isUTF8(xml)) return fail("not valid UTF-8");
    if (!xmlNestingWithinLimit(xml)) return fail("nested deeper than " + std::to_string(kMaxNesting));
    plist_t raw = nullptr;
    // The cast loses nothing: parsePropertyList has already refused anything above kMaxBytes, 64
    // MB.
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &raw);
    Node node(raw);
    if (!node) return fail("not a valid property list");
    char* out = nullptr;
    uint32_t len = 0;
    plist_to_bin(node.get(), &out, &len);
    if (!out) return fail("not a valid property list");
    std::string bytes(out, len);
    plist_to_bin_free(out);
    std::string why;
    id value = bplist::decode(bytes, &why);
    if (!value) return fail("malformed: " + why);
    return value;
}

// libplist writes XML dates through the C calendar, which holds only so many years.
bool datesFitXml(const objc::Object* o) {
    // 2^31 seconds are about 68 years, so dates from roughly 1933 to 2069 pass. A NaN date fails
    // the comparison and is refused as well.
    if (auto* d = dynamic_cast<const NSDate*>(o)) return std::fabs(d->timeIntervalSinceReferenceDate()) < 0x1p31;
    if (auto* a = asArray(o)) {
        for (const id& v : *a)
            if (!datesFitXml(v.get())) return false;
    } else if (auto* dict = asDictionary(o)) {
        for (const auto& [k, v] : dict->entries())
            if (!datesFitXml(v.get())) return false;
    }
    return true;
}

// Needs non-null bytes and error. After a failure on the XML path *bytes can still hold the binary
// form, so callers must go by the result.
bool encode(const id& value, bool binary, std::string* bytes, std::string* error) {
    if (!bplist::encode(value, bytes, error)) return false;
    if (binary) return true;
    // Written as binary first, so that XML holds what binary would; depth is bounded by now.
    if (!datesFitXml(value.get())) {
        *error = "a date too far from 2001 for XML";
        return false;
    }
    plist_t raw = nullptr;
    plist_from_bin(bytes->data(), static_cast<uint32_t>(bytes->size()), &raw);
    Node node(raw);
    char* out = nullptr;
    uint32_t len = 0;
    if (node) plist_to_xml(node.get(), &out, &len);
    // Null both when libplist could not read the binary form and when it could not write XML.
    if (!out) {
        *error = "the value has no XML form";
        return false;
    }
    bytes->assign(out, len);
    plist_to_xml_free(out);
    return true;
}

// Writes the bytes to a new temporary file beside path and renames it over path; the caller
// holds the file's lock, so that a clean-up passes its temporary file by.
bool replaceFile(const std::string& path, const std::string& bytes, std::string* error) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary file shares the folder because rename cannot cross file systems. For
    // "a/b.plist" the pattern is "a/.b.plist.XXXXXX", and mkostemp overwrites the six X in temp
    // itself, so temp then names the real file.
    std::string temp = folder + "/." + name + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = systemError();
        return false;
    }
    // The reason arrives as finished text, so the unlink here cannot change the errno it was made
    // from.
    auto fail = [&](const std::string& why) {
        ::unlink(temp.c_str());
        *error = why;
        return false;
    };
    ::fchmod(fd, 0644);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so p and left advance by what it took; an
        // interrupted call is repeated.
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return fail(systemError());
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // No fsync: the rename alone keeps readers from ever seeing a partial file, and the device
    // folder does not need to outlive a crash of this machine.
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) return fail(systemError());
    return true;
}

// The lock lives in a file of its own because replaceFile swaps the data file for a new one: a
// lock on the old file would not keep out a writer that opens the new. "a/b.plist" gives
// "a/.b.plist.lock".
std::string lockPathFor(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "/." + name + ".lock";
}

// The files whose locks this thread holds, so that a writer under a caller's lock does not wait
// for itself.
thread_local std::vector<std::string> heldByThisThread;

}  // namespace

id parsePropertyList(const std::string& bytes, std::string* error) {
    std::string why;
    id value;
    if (bytes.empty())
        why = "empty";
    else if (bytes.size() > kMaxBytes)
        why = "larger than " + std::to_string(kMaxBytes >> 20) + " MB";
    else if (isBinary(bytes))
        value = bplist::decode(bytes, &why), why = value ? "" : "not a valid binary property list: " + why;
    else
        value = parseXml(bytes, &why);
    if (!value && error) *error = why;
    return value;
}

id readPropertyList(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> id {
        if (error) *error = "cannot read property list " + path + ": " + why;
        return nullptr;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(systemError());
    std::string bytes;
    struct stat st {};
    // A file known to be too large is refused before any of it is read. The loop still checks the
    // bytes gathered, as a file can grow meanwhile or fstat can fail.
    bool tooLarge = ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > kMaxBytes;
    char buf[64 * 1024];
    for (;;) {
        if (tooLarge || bytes.size() > kMaxBytes) {
            ::close(fd);
            return fail("larger than " + std::to_string(kMaxBytes >> 20) + " MB");
        }
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Taken before close, which may overwrite errno.
            std::string why = systemError();
            ::close(fd);
            return fail(why);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    std::string why;
    id value = parsePropertyList(bytes, &why);
    if (!value) return fail(why);
    return value;
}

bool writePropertyList(const std::string& path, const id& value, std::string* error, bool binary) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot write property list " + path + ": " + why;
        return false;
    };
    if (path.empty()) return fail("no path");
    std::string bytes, why;
    if (!encode(value, binary, &bytes, &why)) return fail(why);
    // What is about to replace the file must read back as the value.
    id back = parsePropertyList(bytes, &why);
    if (!back || !equal(back, value, Kinds::Same))
        return fail("it would not read back as written" + (why.empty() ? "" : " (" + why + ")"));
    // Encoding and checking are done by now, so the lock covers just the replacement. When the
    // calling thread already holds it, this one nests and does not wait.
    FileLock lock(path);
    if (!lock.held()) return fail(lock.error());
    if (!replaceFile(path, bytes, &why)) return fail(why);
    // Reached after a successful rename, with the lock still held.
    defaults::noteFileWritten(path);
    return true;
}

FileLock::FileLock(const std::string& path, Wait wait) : m_path(path) {
    // Paths are matched as text, so nested holders must spell the path alike: flock through a
    // second descriptor would wait for the first. A nested lock opens nothing and leaves the
    // release to the outer one.
    if (std::find(heldByThisThread.begin(), heldByThisThread.end(), path) != heldByThisThread.end()) {
        m_held = m_nested = true;
        return;
    }
    std::string lockPath = lockPathFor(path);
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and with it the
    // lock; O_NOFOLLOW makes the open fail on a symbolic link.
    m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (m_fd < 0) {
        m_error = "cannot open its lock " + lockPath + ": " + systemError();
        return;
    }
    int result;
    do {
        result = ::flock(m_fd, LOCK_EX | (wait == Wait::No ? LOCK_NB : 0));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        m_error = errno == EWOULDBLOCK ? "held by another writer" : "cannot lock " + lockPath + ": " + systemError();
        return;
    }
    m_held = true;
    heldByThisThread.push_back(path);
}

FileLock::~FileLock() {
    // The list is per thread, so a lock must be destroyed on the thread that took it.
    if (m_held && !m_nested)
        heldByThisThread.erase(std::find(heldByThisThread.begin(), heldByThisThread.end(), m_path));
    if (m_fd >= 0) ::close(m_fd);  // releases the lock
}

void removeLeftoverTemporaryFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    // Names are collected first because taking a lock below can create a ".NAME.lock" file in the
    // folder being listed.
    std::vector<std::string> leftovers;
    while (dirent* e = ::readdir(dir)) {
        // ".NAME.XXXXXX", as replaceFile names them.
        std::string name = e->d_name;
        size_t n = name.size();
        // Nine is the shortest match, as in ".a.Xy12Zq": two dots, one letter of name and six of
        // suffix. A lock file does not match, since its last six characters include the dot of
        // ".lock".
        if (n < 9 || name[0] != '.' || name[n - 7] != '.' || !std::all_of(name.end() - 6, name.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c));
            }))
            continue;
        leftovers.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : leftovers) {
        // Drops the leading dot and the seven characters of the suffix: ".a.Xy12Zq" gives "a".
        std::string file = folder + "/" + name.substr(1, name.size() - 8);
        // Every writer holds the lock while its temporary file exists: one seen before the lock
        // is had is no writer's any more.
        FileLock lock(file, FileLock::Wait::No);
        if (!lock.held()) continue;
        if (::unlink((folder + "/" + name).c_str()) == 0)
            std::fprintf(stderr, "removed %s/%s, left by a writer that was stopped\n", folder.c_str(), name.c_str());
    }
}

std::string xmlPropertyList(const id& value) {
    std::string bytes, why;
    if (!encode(value, false, &bytes, &why)) return "";
    // The same check as before a write: text that does not parse back to an equal value is
    // withheld.
    id back = parsePropertyList(bytes, &why);
    return back && equal(back, value, Kinds::Same) ? bytes : "";
}

}  // namespace ns
