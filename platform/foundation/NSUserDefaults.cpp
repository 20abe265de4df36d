#include "platform/foundation/NSUserDefaults.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/device.h"
#include "platform/foundation/plist.h"

using namespace objc;

namespace defaults {

namespace {

const char* const kPreferences = "/var/mobile/Library/Preferences";

struct Domain {
    explicit Domain(std::string p) : path(std::move(p)) {}
    const std::string path;
    std::atomic<bool> stale{true};       // set when a notice says the file changed; read again then
    std::atomic<bool> unwatched{false};  // no watch could be set up: every read reads the file
    std::mutex mutex;                    // one reload or write of this domain at a time

    // The domain's contents, replaced whole. Readers keep the last one they saw per thread and
    // take the lock only when the version has moved on.
    void setSnapshot(std::shared_ptr<const NSDictionary> s) {
        std::lock_guard<std::mutex> lock(m_snapshotMutex);
        m_snapshot = std::move(s);
        m_version.fetch_add(1, std::memory_order_release);
    }
    const NSDictionary* cachedSnapshot();
    std::shared_ptr<const NSDictionary> snapshot() {
        std::lock_guard<std::mutex> lock(m_snapshotMutex);
        return m_snapshot;
    }

private:
    std::mutex m_snapshotMutex;
    std::shared_ptr<const NSDictionary> m_snapshot = ns::dictionary();
    std::atomic<uint64_t> m_version{0};
};

const NSDictionary* Domain::cachedSnapshot() {
    struct Entry {
        const Domain* domain = nullptr;
        uint64_t version = 0;
        std::shared_ptr<const NSDictionary> snapshot;
    };
    struct Cache {
        std::array<Entry, 8> entries;
        size_t nextSlot = 0;
    };
    thread_local Cache cache;
    uint64_t v = m_version.load(std::memory_order_acquire);
    Entry* entry = nullptr;
    for (auto& e : cache.entries)
        if (e.domain == this) {
            entry = &e;
            break;
        }
    if (entry && entry->version == v) return entry->snapshot.get();
    if (!entry) {
        entry = &cache.entries[cache.nextSlot];
        cache.nextSlot = (cache.nextSlot + 1) % cache.entries.size();
    }
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    entry->domain = this;
    entry->version = m_version.load(std::memory_order_relaxed);
    entry->snapshot = m_snapshot;
    return entry->snapshot.get();
}

// The domains of one device root. Never changed once published: a new domain publishes a copy,
// so that readers look up without a lock. Old copies stay alive (they are small and few).
struct Registry {
    using Domains = std::unordered_map<std::string, std::shared_ptr<Domain>>;
    // The entry a reader found last: reads come in runs on one domain, and comparing its name
    // costs less than hashing it. Never copied with the registry; entries of a published
    // registry stay where they are.
    struct LastFound {
        LastFound() = default;
        LastFound(const LastFound&) {}
        LastFound& operator=(const LastFound&) { return *this; }
        mutable std::atomic<const Domains::value_type*> entry{nullptr};
    };

    unsigned generation = 0;
    std::string folder;  // the Preferences folder on this machine
    int watch = -1;      // inotify watch of the folder, -1 when it could not be watched
    Domains domains;
    LastFound last;

    Domain* find(const std::string& name) const {
        const Domains::value_type* e = last.entry.load(std::memory_order_acquire);
        if (e && e->first == name) return e->second.get();
        auto it = domains.find(name);
        if (it == domains.end()) return nullptr;
        last.entry.store(&*it, std::memory_order_release);
        return it->second.get();
    }
};

std::mutex registryMutex;
std::atomic<const Registry*> current{nullptr};
std::vector<std::shared_ptr<Registry>>& allRegistries() {
    static auto* all = new std::vector<std::shared_ptr<Registry>>;
    return *all;
}
std::atomic<bool> watchLost{false};  // the folder went away; watch it again at the next read

// The change notices of the Preferences folders, taken in by the thread that reads or writes a
// domain, at that read or write (on the main thread, at the turn's first read; see
// takeInNotices): what another program has written by then is seen, however busy the machine
// is. Nothing reads them on a thread of its own, which would take a notice off the
// queue and leave a reader to find the queue empty before the notice is handled.
int notifyFd() {
    static const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return fd;
}
// One taker of notices at a time: a thread that finds the queue empty knows that every notice
// queued before it looked has been handled.
std::mutex noticesMutex;

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    for (size_t i = 1; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

void markAllStale(const Registry* r) {
    if (!r) return;
    for (auto& [name, d] : r->domains) d->stale.store(true, std::memory_order_release);
}

// Sets up the folder's watch; the caller holds registryMutex.
void watchFolder(Registry& r) {
    int fd = notifyFd();
    if (fd < 0 || r.folder.empty()) return;
    makeFolders(r.folder);  // the phone always has it; without it there is nothing to watch
    r.watch = inotify_add_watch(fd, r.folder.c_str(),
                                IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_MODIFY |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
}

Domain* findDomain(const std::string& name) {
    const Registry* r = current.load(std::memory_order_acquire);
    if (r && r->generation == device::rootGeneration() && !watchLost.load(std::memory_order_relaxed)) {
        if (Domain* d = r->find(name)) return d;
    }
    std::lock_guard<std::mutex> lock(registryMutex);
    r = current.load(std::memory_order_acquire);
    unsigned gen = device::rootGeneration();
    auto next = std::make_shared<Registry>();
    if (r && r->generation == gen && !watchLost.load()) {
        auto it = r->domains.find(name);
        if (it != r->domains.end()) return it->second.get();
        *next = *r;
    } else {
        // A new root, or the folder was removed: watch (again) before any file is read.
        watchLost.store(false);
        next->generation = gen;
        next->folder = device::resolve(kPreferences);
        if (r && r->generation == gen) next->domains = r->domains;
        watchFolder(*next);
        markAllStale(next.get());
        for (auto& [n, d] : next->domains) d->unwatched.store(next->watch < 0);
    }
    std::string path = isValidDomainName(name) && !next->folder.empty() ? next->folder + "/" + name + ".plist" : "";
    auto domain = std::make_shared<Domain>(path);
    domain->unwatched.store(next->watch < 0);
    next->domains.emplace(name, domain);
    allRegistries().push_back(next);
    current.store(next.get(), std::memory_order_release);
    return domain.get();
}

void handleEvent(const inotify_event* e, const Registry* r) {
    if (!r) return;
    if (e->mask & IN_Q_OVERFLOW) {
        markAllStale(r);
        return;
    }
    if (e->wd != r->watch) return;
    if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        watchLost.store(true);
        markAllStale(r);
        return;
    }
    if (e->len == 0) return;
    std::string name(e->name);
    const std::string suffix = ".plist";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return;
    auto it = r->domains.find(name.substr(0, name.size() - suffix.size()));
    if (it != r->domains.end()) it->second->stale.store(true, std::memory_order_release);
}

// Reads the file again; the caller holds the domain's mutex.
void reloadLocked(Domain& d) {
    d.stale.store(false, std::memory_order_release);  // a change from now on marks it again
    if (d.path.empty()) return;
    std::string error;
    id value = ns::readPropertyList(d.path, &error);
    if (!value) {
        struct stat st {};
        // A missing file is an empty domain; a half-written or broken one keeps what was read
        // before (the writer's closing of the file marks the domain again).
        if (::stat(d.path.c_str(), &st) != 0 && errno == ENOENT) d.setSnapshot(ns::dictionary());
        return;
    }
    auto dict = objc::cast<NSDictionary>(value);
    if (dict) d.setSnapshot(std::const_pointer_cast<const NSDictionary>(dict));
}

// The notices before a read or a write. On the main thread they are taken in once per turn of
// the main run loop, not at every look: a turn reads and writes settings dozens of times and each
// look is a system call that nearly always finds nothing, while a change another program makes
// arrives at its own pace anyway, so one that lands during a turn is seen from the next. Outside
// any turn and on other threads every read and write looks.
std::atomic<uint64_t> noticesTurn{0};  // the main-thread turn whose notices were taken in

void takeInNotices() {
    uint64_t turn = runloop::currentTurn();
    if (turn == 0) return synchronize();
    if (noticesTurn.load(std::memory_order_relaxed) == turn) return;
    synchronize();
    noticesTurn.store(turn, std::memory_order_relaxed);
}

void refresh(Domain& d) {
    if (d.stale.load(std::memory_order_acquire) || d.unwatched.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.stale.load(std::memory_order_acquire) || d.unwatched.load(std::memory_order_relaxed)) reloadLocked(d);
    }
}

}  // namespace

bool isValidDomainName(const std::string& domain) {
    return !domain.empty() && domain[0] != '.' && domain.find('/') == std::string::npos &&
           domain.find('\0') == std::string::npos;
}

std::string domainPath(const std::string& domain) {
    if (!isValidDomainName(domain)) return "";
    std::string folder = device::resolve(kPreferences);
    return folder.empty() ? "" : folder + "/" + domain + ".plist";
}

id read(const std::string& domain, const std::string& key) {
    Domain* d = findDomain(domain);  // first: a new device folder is watched before it is read
    takeInNotices();
    refresh(*d);
    return d->cachedSnapshot()->get(key);
}

ns::Dictionary readDomain(const std::string& domain) {
    Domain* d = findDomain(domain);
    takeInNotices();
    refresh(*d);
    return std::const_pointer_cast<NSDictionary>(d->snapshot());
}

bool write(const std::string& domain, const std::string& key, const id& value, std::string* error) {
    auto fail = [&](const std::string& why) {
        std::string message = "defaults: cannot write \"" + key + "\" in domain \"" + domain + "\": " + why;
        std::fprintf(stderr, "%s\n", message.c_str());
        if (error) *error = message;
        return false;
    };
    Domain* d = findDomain(domain);
    if (d->path.empty()) return fail(isValidDomainName(domain) ? "no device folder" : "not a valid domain name");
    // The notices as reads take them in: on the main thread once per turn. A main-thread turn so
    // sees another program's changes as they stood when it began, plus its own writes.
    takeInNotices();
    std::lock_guard<std::mutex> lock(d->mutex);

    // Nothing to do when memory, unchanged by any notice taken in, holds the value already:
    // writers that repeat a value (one-time flags written on every pass) cost a lookup. Within a
    // turn that skips a write another program's change has made stale, as if that change came
    // just after it; a write that changes the value reads the file under its lock below and
    // keeps the other program's other keys.
    if (!d->stale.load(std::memory_order_acquire) && !d->unwatched.load(std::memory_order_acquire)) {
        id current = d->snapshot()->get(key);
        if (ns::equal(current, value, ns::Kinds::Same)) return true;
    }

    size_t slash = d->path.rfind('/');
    if (!makeFolders(d->path.substr(0, slash)))
        return fail(std::string("cannot make its folder: ") + std::strerror(errno));
    bool changed = false;  // unchanged on disk: memory takes the file in all the same
    std::string why;
    if (!writeKeyToFile(d->path, key, value, &changed, &why)) return fail(why);
    // Memory follows the disk: the next read takes the file as just written.
    reloadLocked(*d);
    return true;
}

bool writeKeyToFile(const std::string& path, const std::string& key, const id& value, bool* changed,
                    std::string* error) {
    *changed = false;
    ns::FileLock lock(path);
    if (!lock.held()) {
        *error = lock.error();
        return false;
    }
    // The file as it stands now, since another program may have changed it since it was read.
    id onDisk = ns::readPropertyList(path, error);
    bool exists = true;
    if (!onDisk) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
            exists = false;
        else
            return false;
    }
    const NSDictionary* old = ns::asDictionary(onDisk);
    if (exists && !old) {
        *error = "the file " + path + " does not hold a dictionary";
        return false;
    }
    if (exists && ns::equal(old->get(key), value, ns::Kinds::Same)) return true;
    std::map<std::string, id> entries = old ? old->entries() : std::map<std::string, id>{};
    if (value)
        entries[key] = value;
    else
        entries.erase(key);
    if (!ns::writePropertyList(path, ns::dictionary(std::move(entries)), error)) return false;
    *changed = true;
    return true;
}

void synchronize() {
    int fd = notifyFd();
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(noticesMutex);
    alignas(inotify_event) char buf[16 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        const Registry* r = current.load(std::memory_order_acquire);
        for (ssize_t off = 0; off < n;) {
            auto* e = reinterpret_cast<const inotify_event*>(buf + off);
            handleEvent(e, r);
            off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

void noteFileWritten(const std::string& path) {
    const Registry* r = current.load(std::memory_order_acquire);
    if (!r) return;
    for (auto& [name, d] : r->domains)
        if (d->path == path) d->stale.store(true, std::memory_order_release);
}

}  // namespace defaults

Class NSUserDefaultsClass() {
    static Class c = [] {
        Class k = objc_defineClass<NSUserDefaults>("NSUserDefaults", NSObjectClass());
        class_defineClassMethod(k, "standardUserDefaults"_sel, imp([](Object*, SEL) -> id {
                                    static id shared = [] {
                                        auto d = std::make_shared<NSUserDefaults>();
                                        d->setIsa(NSUserDefaultsClass());
                                        return id(d);
                                    }();
                                    return shared;
                                }));
        class_defineMethod(k, "objectForKey:inDomain:"_sel, imp([](NSUserDefaults*, SEL, Object* key, Object* domain) {
                               return defaults::read(ns::text(domain), ns::text(key));
                           }));
        class_defineMethod(k, "setObject:forKey:inDomain:"_sel,
                           imp([](NSUserDefaults*, SEL, Object* value, Object* key, Object* domain) {
                               defaults::write(ns::text(domain), ns::text(key), value ? value->self() : id());
                           }));
        class_defineMethod(k, "removeObjectForKey:inDomain:"_sel,
                           imp([](NSUserDefaults*, SEL, Object* key, Object* domain) {
                               defaults::write(ns::text(domain), ns::text(key), id());
                           }));
        class_defineMethod(k, "synchronize"_sel, imp([](NSUserDefaults*, SEL) {
                               defaults::synchronize();
                               return true;
                           }));
        return k;
    }();
    return c;
}
