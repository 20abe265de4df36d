#include "platform/foundation/NSFileManager.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/foundation/device.h"
#include "platform/foundation/plist.h"

using namespace objc;

namespace {

bool isFolder(const std::string& phonePath) {
    std::string path = device::resolve(phonePath);
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::mutex mainBundleMutex;
std::string& mainIdentifier() {
    static std::string identifier;
    return identifier;
}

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
    return path;
}

}  // namespace

Class NSFileManagerClass() {
    static Class c = [] {
        Class k = objc_defineClass<NSFileManager>("NSFileManager", NSObjectClass());
        class_defineClassMethod(k, "defaultManager"_sel, imp([](Object*, SEL) -> id {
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
        return k;
    }();
    return c;
}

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
                                    const NSDictionary* d = ns::asDictionary(info);
                                    return makeBundle(p, d ? ns::text(d->get("CFBundleIdentifier")) : "");
                                }));
        class_defineClassMethod(k, "mainBundle"_sel, imp([](Object*, SEL) -> id {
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
                               if (n.empty() || n.find('/') != std::string::npos || n == "..") return nullptr;
                               std::string t = ns::text(type);
                               if (t.find('/') != std::string::npos) return nullptr;
                               if (!t.empty() && t[0] != '.') t = "." + t;
                               std::string phone = (b->m_path == "/" ? "" : b->m_path) + "/" + n + t;
                               std::string real = device::resolve(phone);
                               struct stat st {};
                               if (real.empty() || ::stat(real.c_str(), &st) != 0) return nullptr;
                               return ns::str(phone);
                           }));
        return k;
    }();
    return c;
}
