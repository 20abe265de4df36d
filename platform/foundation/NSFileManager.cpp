/*
 * Answers questions about files and bundles on the device: a phone path goes through
 * device::resolve to a path on this machine, and stat or lstat there decides the answer. An empty
 * resolved path counts as no such item. Each class function builds its class on its first call by
 * tying lambdas to selectors, then hands back the same class. An attributes request takes one
 * lstat and returns an object that turns its fields into values when asked. Bundles hold a phone
 * path and an identifier; the main bundle's identifier is shared state behind a mutex and has to
 * be set before mainBundle is asked.
 */
#include "platform/foundation/NSFileManager.h"

#include <sys/stat.h>

#include <iterator>
#include <mutex>
#include <string_view>

#include "platform/foundation/device.h"
#include "platform/foundation/plist.h"

using namespace objc;

namespace {

// Uses stat, which follows links, so a symbolic link to a folder counts as a folder.
bool isFolder(const std::string& phonePath) {
    std::string path = device::resolve(phonePath);
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The link case can be met because attributesOf fills the mode with lstat; after a plain stat the
// link's target would show instead. A named pipe matches no case and gives "NSFileTypeUnknown".
const char* fileType(mode_t mode) {
    if (S_ISDIR(mode)) return "NSFileTypeDirectory";
    if (S_ISREG(mode)) return "NSFileTypeRegular";
    if (S_ISLNK(mode)) return "NSFileTypeSymbolicLink";
    if (S_ISSOCK(mode)) return "NSFileTypeSocket";
    if (S_ISCHR(mode)) return "NSFileTypeCharacterSpecial";
    if (S_ISBLK(mode)) return "NSFileTypeBlockSpecial";
    return "NSFileTypeUnknown";
}

// Only the length of this list is used, as the answer to count. A key added to attributeValue
// needs an entry here too, or count falls behind.
constexpr std::string_view kAttributeKeys[] = {"NSFileModificationDate",
                                               "NSFilePosixPermissions",
                                               "NSFileReferenceCount",
                                               "NSFileSize",
                                               "NSFileSystemFileNumber",
                                               "NSFileSystemNumber",
                                               "NSFileType"};

// Makes one value from the stored look, so repeated requests agree even if the file changes in
// between. A key outside the seven gives nil.
id attributeValue(const struct stat& st, std::string_view key) {
    if (key == "NSFileType") return ns::str(fileType(st.st_mode));
    if (key == "NSFileSize") return ns::integer(static_cast<int64_t>(st.st_size));
    if (key == "NSFileModificationDate") {
        constexpr int64_t kReferenceDate = 978307200;  // 2001-01-01 in Unix time
        // The whole seconds are subtracted as integers before the fraction is added, which keeps
        // more of the fraction in the double. A file changed at Unix time 978307260.5 gives 60.5;
        // one from before 2001 gives a negative number.
        return ns::date(static_cast<double>(st.st_mtim.tv_sec - kReferenceDate) + st.st_mtim.tv_nsec * 1e-9);
    }
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits: mode
    // 0100644 gives 0644, which is 420 as a number.
    if (key == "NSFilePosixPermissions") return ns::integer(st.st_mode & 07777);
    if (key == "NSFileReferenceCount") return ns::integer(static_cast<int64_t>(st.st_nlink));
    if (key == "NSFileSystemNumber") return ns::integer(static_cast<int64_t>(st.st_dev));
    if (key == "NSFileSystemFileNumber") return ns::integer(static_cast<int64_t>(st.st_ino));
    return nullptr;
}

// One look's attributes. As the phone's, each value is made when it is asked for: a caller that
// wants a folder's stamp reads three of the seven.
class NSFileAttributes : public NSDictionary {
public:
    struct stat m_stat {};
};

// Answers the dictionary messages from m_stat, because attributesOf fills in that field and no
// dictionary entries.
Class NSFileAttributesClass() {
    static Class c = [] {
        Class k = objc_defineClass<NSFileAttributes>("NSFileAttributes", ns::NSDictionaryClass());
        auto get = [](NSFileAttributes* a, SEL, Object* key) { return attributeValue(a->m_stat, ns::text(key)); };
        class_defineMethod(k, "objectForKey:"_sel, imp(get));
        class_defineMethod(k, "valueForKey:"_sel, imp(get));
        class_defineMethod(k, "count"_sel, imp([](NSFileAttributes*, SEL) {
                               return static_cast<uint64_t>(std::size(kAttributeKeys));
                           }));
        return k;
    }();
    return c;
}

// The item itself, a symbolic link as the link; nil when it cannot be looked at.
id attributesOf(const std::string& phonePath) {
    std::string p = device::resolve(phonePath);
    auto a = std::make_shared<NSFileAttributes>();
    // lstat writes straight into the new object, which is dropped when the look fails. A link
    // whose target is gone still has attributes here, though fileExistsAtPath: answers false for
    // it.
    if (p.empty() || ::lstat(p.c_str(), &a->m_stat) != 0) return nullptr;
    a->setIsa(NSFileAttributesClass());
    return a;
}

// Guards the string in mainIdentifier(): hold it for as long as the returned reference is in use.
std::mutex mainBundleMutex;
std::string& mainIdentifier() {
    static std::string identifier;
    return identifier;
}

// The one place where bundles are built. The identifier may be empty, which bundleIdentifier
// answers as nil.
std::shared_ptr<NSBundle> makeBundle(std::string path, std::string identifier) {
    auto b = std::make_shared<NSBundle>();
    b->setIsa(NSBundleClass());
    b->m_path = std::move(path);
    b->m_identifier = std::move(identifier);
    return b;
}

// "/a/b/" and "/a/b" name the same bundle.
std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The size check leaves the root alone: "/" stays "/" and "//" becomes "/". An empty path
    // stays empty.
    return path;
}

}  // namespace

Class NSFileManagerClass() {
    static Class c = [] {
        Class k = objc_defineClass<NSFileManager>("NSFileManager", NSObjectClass());
        class_defineClassMethod(k, "defaultManager"_sel, imp([](Object*, SEL) -> id {
                                    // Made at the first message and shared from then on. This body
                                    // runs after the class has been stored in c, so calling
                                    // NSFileManagerClass() here does not re-enter its initialiser.
                                    static id shared = [] {
                                        auto m = std::make_shared<NSFileManager>();
                                        m->setIsa(NSFileManagerClass());
                                        return id(m);
                                    }();
                                    return shared;
                                }));
        class_defineMethod(k, "fileExistsAtPath:"_sel, imp([](NSFileManager*, SEL, Object* path) {
                               std::string p = device::resolve(ns::text(path));
                               struct stat st {};
                               return !p.empty() && ::stat(p.c_str(), &st) == 0;
                           }));
        class_defineMethod(
            k, "attributesOfItemAtPath:error:"_sel,
            imp([](NSFileManager*, SEL, Object* path, const id*) -> id { return attributesOf(ns::text(path)); }));
        return k;
    }();
    return c;
}

// Bundles already handed out keep the identifier they were made with; only later mainBundle
// requests see the new one.
void setMainBundleIdentifier(const std::string& identifier) {
    std::lock_guard<std::mutex> lock(mainBundleMutex);
    mainIdentifier() = identifier;
}

Class NSBundleClass() {
    static Class c = [] {
        Class k = objc_defineClass<NSBundle>("NSBundle", NSObjectClass());
        class_defineClassMethod(k, "bundleWithPath:"_sel, imp([](Object*, SEL, Object* path) -> id {
                                    std::string p = trimmed(ns::text(path));
                                    if (p.empty() || !isFolder(p)) return nullptr;
                                    // Its identifier, when it has an Info.plist that names one.
                                    id info = ns::readPropertyList(device::resolve(p + "/Info.plist"));
                                    // Without a dictionary to read, the bundle is still made, with
                                    // an empty identifier: only a missing folder gives nil.
                                    const NSDictionary* d = ns::asDictionary(info);
                                    return makeBundle(p, d ? ns::text(d->get("CFBundleIdentifier")) : "");
                                }));
        class_defineClassMethod(k, "mainBundle"_sel, imp([](Object*, SEL) -> id {
                                    // The lock covers the copying of the identifier into the new
                                    // bundle. Each request makes a new object, so two main bundles
                                    // are equal in content but not in identity.
                                    std::lock_guard<std::mutex> lock(mainBundleMutex);
                                    // The process's own executable folder is not part of the device.
                                    return makeBundle("/", mainIdentifier());
                                }));
        class_defineMethod(k, "bundlePath"_sel, imp([](NSBundle* b, SEL) -> id { return ns::str(b->m_path); }));
        class_defineMethod(k, "bundleIdentifier"_sel, imp([](NSBundle* b, SEL) -> id {
                               return b->m_identifier.empty() ? id() : id(ns::str(b->m_identifier));
                           }));
        // pathForResource:ofType: (name, type or nil): the phone path of the file, or nil.
        class_defineMethod(k, "pathForResource:ofType:"_sel,
                           imp([](NSBundle* b, SEL, Object* name, Object* type) -> id {
                               std::string n = ns::text(name);
                               // The name has to be a single path component: "a/b" and ".." both
                               // give nil, as does an empty name.
                               if (n.empty() || n.find('/') != std::string::npos || n == "..") return nullptr;
                               std::string t = ns::text(type);
                               if (t.find('/') != std::string::npos) return nullptr;
                               // The type may come with or without its dot: "png" and ".png" both
                               // become ".png". An empty type leaves the name whole, so "icon.png"
                               // can be given as the name alone.
                               if (!t.empty() && t[0] != '.') t = "." + t;
                               // The root's slash is left out so that it is not doubled: "icon"
                               // and "png" give "/icon.png" in the bundle "/", and "/a/b/icon.png"
                               // in "/a/b".
                               std::string phone = (b->m_path == "/" ? "" : b->m_path) + "/" + n + t;
                               std::string real = device::resolve(phone);
                               struct stat st {};
                               if (real.empty() || ::stat(real.c_str(), &st) != 0) return nullptr;
                               // The answer is the phone path, not the resolved one, so it can go
                               // back into messages that resolve paths themselves.
                               return ns::str(phone);
                           }));
        return k;
    }();
    return c;
}
