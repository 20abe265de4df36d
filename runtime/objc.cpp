/*
 * Keeps the classes, methods, selectors, associated values and instance variables of an
 * Objective-C style runtime, and finds what a send should call. A lookup that misses a class's
 * cache ends in lookupSlow, which runs +initialize, walks the superclass chain under the lock and
 * caches the answer. Adding, redefining or hooking a method ends in methodChanged, which drops the
 * caches of that class and its subclasses. class_addMethod and MSHookMessageEx need the
 * implementation's signature on record first, and a send must match the method's signature. Caches
 * are read without the lock, so a replaced one is kept rather than freed.
 */
#include "runtime/objc.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

namespace objc {

// ---------------------------------------------------------------------------------------------
// Process-wide tables. Classes and selectors live for the life of the process.

struct Runtime {
    // is_transparent, together with std::equal_to<>, lets the maps be searched by a string_view
    // without building a std::string.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };
    std::mutex lock;  // guards classes, methods and cache refills; never held while user code runs
    std::unordered_map<std::string, Class, Hash, std::equal_to<>> classes;  // found by a view of a name
    std::unordered_set<std::string> allocatedNames;                         // class pairs not yet registered
    std::vector<id> classObjects;                                           // owners of every class and metaclass
    std::vector<const ClassObject::Cache*> retiredCaches;                   // a reader may still hold one
    std::atomic<objc_hook_getClass> getClassHook{nullptr};                  // asked for a name not found

    // The signatures of implementations imp() handed over, by address: open addressing over a
    // table kept at most half full (a boot hands over a few hundred).
    struct Signatures {
        struct Slot {
            IMP fn;
            const Signature* sig;
        };
        std::vector<Slot> slots;
        size_t used = 0;

        Slot& slotOf(IMP fn) {
            // The mask works only for a power of two, which 256 and its doublings are. The
            // multiplication spreads the address's bits and the index is taken from bit 32 up,
            // since aligned code addresses have little variety in their lowest bits.
            size_t mask = slots.size() - 1;
            uint64_t h = reinterpret_cast<uintptr_t>(fn) * 0x9E3779B97F4A7C15ull;
            // Ends because the table is at most half full: an unknown address comes to an empty
            // slot, whose null signature is what find() then returns.
            for (size_t i = (h >> 32) & mask;; i = (i + 1) & mask)
                if (slots[i].fn == fn || !slots[i].fn) return slots[i];
        }
        // An empty table is answered here, since slotOf would compute its mask from size 0.
        const Signature* find(IMP fn) { return slots.empty() ? nullptr : slotOf(fn).sig; }
        void add(IMP fn, const Signature* sig) {
            // 256 slots take 128 entries; the 129th gives (128 + 1) * 2 = 258 > 256 and doubles
            // the table to 512.
            if ((used + 1) * 2 > slots.size()) {
                // The new table is in place before the old entries are put back, because slotOf
                // probes `slots` and an entry's position depends on the size.
                std::vector<Slot> old = std::exchange(slots, std::vector<Slot>(slots.empty() ? 256 : slots.size() * 2));
                for (const Slot& s : old)
                    if (s.fn) slotOf(s.fn) = s;
            }
            Slot& s = slotOf(fn);
            // Registering the same address again replaces its signature and must not count twice.
            if (!s.fn) used++;
            s = {fn, sig};
        }
    };
    Signatures signatures;

    // A hook's saved original for a method its class inherited: `slot` holds the implementation
    // `cls`'s superclass gives for `sel`.
    struct InheritedOriginal {
        // Kept and written again whenever the method above changes, so it has to point to storage
        // that lives as long as the hook.
        IMP* slot;
        Class cls;
        SEL sel;
    };
    std::vector<InheritedOriginal> inheritedOriginals;

    // Selectors by name: open addressing over a table of selectors kept at most half full, each
    // selector keeping its name's hash, so that a lookup hashes the name once and looks at one
    // selector. Sized for the home screen's and its extensions' selectors, so that registering
    // them never grows it. A selector and its name are carved together out of blocks that live
    // as long as the process: a new name costs no allocation of its own.
    struct Selectors {
        // Holds 1024 selectors before it grows: the 1025th gives 1025 * 2 = 2050 > 2048.
        std::vector<Selector*> slots = std::vector<Selector*>(2048);  // a power of two
        uint32_t count = 0;
        char* block = nullptr;
        size_t blockLeft = 0;

        static uint32_t hashOf(std::string_view name) {
            size_t h = Hash()(name);
            // Folds the upper half into the lower, so that all of a 64-bit hash counts in the 32
            // bits kept.
            return static_cast<uint32_t>(h ^ (h >> 32));
        }
        static bool named(const Selector* s, std::string_view name) {
            // The prefix alone is not enough: "init" agrees with the first four characters of
            // "initWithFrame:", and only the missing terminator at position 4 tells them apart.
            return std::strncmp(s->name, name.data(), name.size()) == 0 && s->name[name.size()] == '\0';
        }
        // Where the name's selector stands, or the empty slot where it belongs.
        size_t slotOf(std::string_view name, uint32_t hash) const {
            size_t mask = slots.size() - 1;
            size_t i = hash & mask;
            for (; slots[i]; i = (i + 1) & mask)
                if (slots[i]->hash == hash && named(slots[i], name)) break;
            return i;
        }
        Selector* find(std::string_view name, uint32_t hash) const { return slots[slotOf(name, hash)]; }
        Selector* add(std::string_view name, uint32_t hash) {
            if ((count + 1) * 2 > slots.size()) {
                std::vector<Selector*> old = std::exchange(slots, std::vector<Selector*>(slots.size() * 2));
                // Selectors stay where they are in memory and only the pointers to them move, so a
                // SEL already handed out stays valid.
                for (Selector* s : old)
                    if (s) slots[slotOf(s->name, s->hash)] = s;
            }
            constexpr size_t kAlign = alignof(Selector), kBlock = 4096;
            // Rounded up so that the next selector in the block is aligned as well. With a 16-byte
            // selector aligned to 8, "init" takes (16 + 5 + 7) / 8 * 8 = 24 bytes.
            size_t bytes = (sizeof(Selector) + name.size() + 1 + kAlign - 1) / kAlign * kAlign;
            // What is left of the old block is given up. A name too long for 4096 bytes gets a
            // block of its own size.
            if (bytes > blockLeft) {
                blockLeft = std::max(bytes, kBlock);
                block = static_cast<char*>(::operator new(blockLeft));
            }
            char* text = block + sizeof(Selector);
            std::memcpy(text, name.data(), name.size());
            text[name.size()] = '\0';
            // Indexes are handed out in order from 0. The method caches take their starting slot
            // from them, so selectors registered one after another start in neighbouring slots.
            auto* sel = new (block) Selector{text, count++, hash};
            block += bytes;
            blockLeft -= bytes;
            // Searched again here because growing the table moves the empty slot a caller may have
            // seen before.
            slots[slotOf(name, hash)] = sel;
            return sel;
        }
    };
    std::shared_mutex selectorLock;
    Selectors selectors;  // its selectors live as long as the process

    static Runtime& get() {
        static Runtime* r = new Runtime;  // outlives every static destructor that sends
        return *r;
    }

    // One empty slot shared by every class that has nothing cached. It must never be written to,
    // which is why fill() treats it as full.
    static const ClassObject::Cache* emptyCache() {
        static const ClassObject::Cache* c = newCache(0);
        return c;
    }

    static ClassObject::Cache* newCache(uint32_t mask) {
        // Room for mask + 1 entries, the first of them being part of the struct. calloc's zeros
        // make each one empty, since a null selector marks a free slot.
        size_t bytes = sizeof(ClassObject::Cache) + sizeof(ClassObject::Cache::Entry) * mask;
        auto* c = static_cast<ClassObject::Cache*>(std::calloc(1, bytes));
        c->mask = mask;
        return c;
    }

    // Sets up a class and its metaclass as a pair; both callers hold the lock, as the superclass's
    // list of subclasses changes too.
    static void setUp(Class c, Class m, std::string_view name, Class super, Factory f) {
        c->m_name = std::string(name);
        c->m_super = super;
        c->m_factory = f;
        // Own variables are laid out after the inherited ones. The size is copied once, so a
        // superclass must have all its variables before it gets subclasses.
        c->m_ivarSize = super ? super->m_ivarSize : 0;
        c->m_cache.store(emptyCache());
        m->m_name = std::string(name);
        m->m_instanceClass = c;
        // the root metaclass inherits from the root class, as on the platform
        m->m_super = super ? super->isa() : c;
        m->m_cache.store(emptyCache());
        c->setIsa(m);
        // A metaclass is its own class here, so isa() gives a usable class for it too.
        m->setIsa(m);
        if (super) {
            super->m_subclasses.push_back(c);
            super->isa()->m_subclasses.push_back(m);
        } else {
            // Matches the root metaclass's superclass: a change to a root instance method must
            // also drop the caches of class objects, which can inherit it.
            c->m_subclasses.push_back(m);
        }
    }
    static Factory factory(Class k) { return k->m_factory; }
    static std::atomic<int>& initState(Class c) { return c->m_initState; }
    static void addMethod(Class c, SEL sel, IMP fn, const Signature* sig, std::string types) {
        // Each method has its own allocation, so that pointers held by caches and callers survive
        // the growth of the list. Callers check first that the class has no method for the
        // selector.
        c->m_methods.push_back(std::unique_ptr<Method>(new Method{sel, {fn}, sig, std::move(types)}));
    }
    static std::vector<std::unique_ptr<Method>>& methods(Class c) { return c->m_methods; }
    using Associations = Object::Associations;
    static std::atomic<Associations*>& associations(Object* o) { return o->m_associations; }
    static std::vector<std::unique_ptr<Ivar>>& ivars(Class c) { return c->m_ivars; }
    static bool& registered(Class c) { return c->m_registered; }
    static size_t& ivarSize(Class c) { return c->m_ivarSize; }

    // The ivar storage of a new instance: zeroed, with an empty cell for every object variable.
    static void giveIvarStorage(Object* obj, Class c) {
        // A class without stored variables leaves the instance's storage null.
        if (!c->m_ivarSize) return;
        auto* bytes =
            static_cast<std::byte*>(::operator new (c->m_ivarSize, std::align_val_t{alignof(std::max_align_t)}));
        std::memset(bytes, 0, c->m_ivarSize);
        // Inherited object variables need their cells as well. Those with a getter are passed
        // over, since they take no room in the storage.
        for (Class k = c; k; k = k->m_super)
            for (auto& iv : k->m_ivars)
                if (iv->isObject && !iv->get) new (bytes + iv->offset) IvarCell();
        obj->m_ivars = bytes;
    }
    static void releaseIvarStorage(Object* obj) {
        std::byte* bytes = obj->m_ivars;
        if (!bytes) return;
        // The walk and its test mirror giveIvarStorage, so each cell made there is destroyed once.
        // It relies on the object still having the class its storage was laid out for.
        for (Class k = obj->m_isa; k; k = k->m_super)
            for (auto& iv : k->m_ivars)
                if (iv->isObject && !iv->get) reinterpret_cast<IvarCell*>(bytes + iv->offset)->~IvarCell();
        ::operator delete (bytes, std::align_val_t{alignof(std::max_align_t)});
    }

    static const Method* findOwn(Class c, SEL sel) {
        // Selectors are unique by name, so comparing pointers compares names.
        for (auto& m : c->m_methods)
            if (m->sel == sel) return m.get();
        return nullptr;
    }

    // For a metaclass the walk ends in the root class itself, so a class object also answers root
    // instance methods: "self" sent to a class is found this way.
    static const Method* findInChain(Class c, SEL sel) {
        for (; c; c = c->m_super)
            if (const Method* m = findOwn(c, sel)) return m;
        return nullptr;
    }

    // Called with the lock held.
    void invalidate(Class c) {
        // New lookups start from the empty table, while a reader that loaded the old one can
        // finish with it. Freeing it here would pull it from under that reader.
        const ClassObject::Cache* old = c->m_cache.exchange(emptyCache(), std::memory_order_acq_rel);
        if (old && old != emptyCache()) retiredCaches.push_back(old);
        for (Class sub : c->m_subclasses) invalidate(sub);
    }

    // Called with the lock held, after `c`'s own method for `sel` was added or replaced: sends
    // and the saved originals of `c`'s subclasses see the change.
    void methodChanged(Class c, SEL sel) {
        // Subclasses are included because they cache inherited methods, and also misses that a
        // newly added method would turn into hits.
        invalidate(c);
        // If B inherits a method from A and was hooked, B's saved original holds A's
        // implementation; when A's is replaced, that copy is brought up to date here.
        for (const InheritedOriginal& o : inheritedOriginals)
            if (o.sel == sel && class_isSubclassOf(o.cls->superclass(), c)) storeInherited(o);
    }

    static void storeInherited(const InheritedOriginal& o) {
        const Method* m = findInChain(o.cls->superclass(), o.sel);
        __atomic_store_n(o.slot, m ? m->imp.load(std::memory_order_acquire) : nullptr, __ATOMIC_RELEASE);
    }

    // Called with the lock held. A table less than half full takes the entry in place; a fuller
    // one is copied into one twice its size, so that a class's tables together hold at most
    // about twice its last one, and a fill copies nothing most of the time.
    const CacheEntry* fill(Class c, SEL sel, const Method* m) {
        // With the first entry the one-slot shared table gives way to one of 8. That takes four
        // entries; for the fifth, (4 + 1) * 2 = 10 > 8, and the entries are copied into a table of
        // 16.
        const ClassObject::Cache* old = c->m_cache.load(std::memory_order_acquire);  // set by setUp
        uint32_t size = old->mask + 1;
        ClassObject::Cache* table = const_cast<ClassObject::Cache*>(old);
        if (old == emptyCache() || (old->used + 1) * 2 > size) {
            uint32_t newSize = size < 8 ? 8 : size;
            while ((old->used + 1) * 2 > newSize) newSize *= 2;
            table = newCache(newSize - 1);
            for (uint32_t i = 0; i < size; i++)
                if (old->entries[i].sel) insert(table, old->entries[i]);
        }
        CacheEntry* entry =
            insert(table, {sel, m, m ? m->imp.load(std::memory_order_acquire) : nullptr, m ? m->sig : nullptr});
        // Published only once it is filled, so that a reader finds either the complete old table
        // or the complete new one.
        if (table != old) {
            c->m_cache.store(table, std::memory_order_release);
            if (old != emptyCache()) retiredCaches.push_back(old);
        }
        return entry;
    }

    // Readers may be probing `table`: the entry's other fields are written before its selector.
    static CacheEntry* insert(ClassObject::Cache* table, const CacheEntry& entry) {
        for (uint32_t i = entry.sel->index & table->mask;; i = (i + 1) & table->mask) {
            CacheEntry& e = table->entries[i];
            // Two threads can miss the same selector and fill it one after the other; the second
            // gets the first one's entry.
            if (e.sel == entry.sel) return &e;
            if (!e.sel) {
                e.method = entry.method;
                e.imp = entry.imp;
                e.sig = entry.sig;
                // The release store comes last: a reader that sees the selector with an acquiring
                // load also sees the fields written before it.
                __atomic_store_n(&e.sel, entry.sel, __ATOMIC_RELEASE);
                table->used++;
                return &e;
            }
        }
    }
};

// Gives one selector per name for the whole process, which is what lets the rest of the runtime
// compare selectors by address. The name must not be null.
SEL sel_registerName(const char* cname) {
    std::string_view name(cname);
    uint32_t hash = Runtime::Selectors::hashOf(name);
    Runtime& rt = Runtime::get();
    {
        // Names already known need only the shared lock. Its block ends before the exclusive lock
        // is taken, because a thread waiting for that one while holding the shared one would wait
        // for itself.
        std::shared_lock read(rt.selectorLock);
        if (Selector* found = rt.selectors.find(name, hash)) return found;
    }
    std::unique_lock write(rt.selectorLock);
    // Another thread's, when it registered the name in between.
    if (Selector* found = rt.selectors.find(name, hash)) return found;
    return rt.selectors.add(name, hash);
}

// Makes one signature per type name and returns the same pointer from then on, so that signatures
// can be compared by address on each send.
const Signature* objc_internSignature(const char* typeName, std::string (*encode)()) {
    static std::mutex lock;
    static auto* table =
        new std::unordered_map<std::string, std::unique_ptr<Signature>, Runtime::Hash, std::equal_to<>>;
    std::lock_guard g(lock);
    auto it = table->find(std::string_view(typeName));
    // encode runs only for a new name and with the lock held, so it must not intern a signature
    // itself.
    if (it == table->end()) it = table->emplace(typeName, new Signature{encode()}).first;
    return it->second.get();
}

void raise(std::string name, std::string reason) { throw Exception(std::move(name), std::move(reason)); }

// ---------------------------------------------------------------------------------------------
// Associations

struct Object::Associations {
    // One of the two is set: an assigned value goes into `weak`, all other policies use `strong`.
    struct Value {
        id strong;
        weak_id weak;  // an assigned value
    };
    using Entry = std::pair<const void*, Value>;

    std::mutex lock;
    // Most objects carry one or two values: those are kept here, with no allocation of their own
    // (a list allocated for the first value was a measurable part of boot). The others follow.
    std::array<Entry, 2> first;
    uint8_t firstCount = 0;
    std::vector<Entry> more;

    // The pointer is good only until the next add or erase and only under the lock.
    Entry* find(const void* key) {
        for (uint8_t i = 0; i < firstCount; i++)
            if (first[i].first == key) return &first[i];
        for (Entry& e : more)
            if (e.first == key) return &e;
        return nullptr;
    }
    void add(const void* key, Value value) {
        // `more` is used only while `first` is full. erase keeps this true by taking the last
        // value from `more` as long as it has any.
        if (firstCount < first.size())
            first[firstCount++] = Entry(key, std::move(value));
        else
            more.emplace_back(key, std::move(value));
    }
    // The order of the values is nobody's concern: the last one fills the gap.
    void erase(Entry* e) {
        // With A and B in `first` and C in `more`, erasing A moves C into A's place and empties
        // `more`.
        Entry& last = more.empty() ? first[firstCount - 1] : more.back();
        if (e != &last) *e = std::move(last);
        if (more.empty()) {
            // Overwritten because an array element can't be removed; this leaves neither key nor
            // reference behind.
            last = Entry();
            firstCount--;
        } else {
            more.pop_back();
        }
    }
};

Object::~Object() {
    Runtime::releaseIvarStorage(this);
    delete m_associations.load(std::memory_order_acquire);
}

// Stores, replaces or, with a null value, removes the value under a key. Keys are compared by
// address, so what they point to is never read.
void objc_setAssociatedObject(Object* obj, const void* key, id value, objc_AssociationPolicy policy) {
    if (!obj) return;
    // Copied before the lock is taken, because "copy" is a send and may run code that uses
    // associations itself.
    if (value && (policy == OBJC_ASSOCIATION_COPY || policy == OBJC_ASSOCIATION_COPY_NONATOMIC))
        value = send<id>(value, "copy"_sel);
    using Associations = Runtime::Associations;
    Associations::Value stored;
    if (policy == OBJC_ASSOCIATION_ASSIGN)
        stored.weak = value;
    else
        stored.strong = value;
    std::atomic<Associations*>& held = Runtime::associations(obj);
    Associations* a = held.load(std::memory_order_acquire);
    if (!a) {
        auto* fresh = new Associations;
        // Two threads may both make a table for the same object. The loser's exchange loads the
        // winner's into `a`, and its own, still empty, is deleted.
        if (held.compare_exchange_strong(a, fresh, std::memory_order_acq_rel))
            a = fresh;
        else
            delete fresh;
    }
    Associations::Value old;  // released after the lock, since its destructor may run arbitrary code
    {
        std::lock_guard g(a->lock);
        if (Associations::Entry* e = a->find(key)) {
            // Moved out before the entry is overwritten or erased, so that neither step releases
            // the old value under the lock.
            old = std::move(e->second);
            if (value)
                e->second = std::move(stored);
            else
                a->erase(e);
        } else if (value) {
            a->add(key, std::move(stored));
        }
    }
}

id objc_getAssociatedObject(Object* obj, const void* key) {
    if (!obj) return nullptr;
    Runtime::Associations* a = Runtime::associations(obj).load(std::memory_order_acquire);
    if (!a) return nullptr;
    std::lock_guard g(a->lock);
    Runtime::Associations::Entry* e = a->find(key);
    if (!e) return nullptr;
    // The reference is taken while the lock is held, so another thread replacing the value can't
    // destroy it first. An assigned object that has died gives null.
    return e->second.strong ? e->second.strong : e->second.weak.lock();
}

// ---------------------------------------------------------------------------------------------
// Classes

namespace {
// Registers the class at once, with the lock held by the caller. Class pointers are plain
// everywhere else, so the two owners put in classObjects are what keep the pair alive.
Class defineLocked(Runtime& rt, std::string_view name, Class super, Factory factory) {
    auto cls = std::make_shared<ClassObject>();
    auto meta = std::make_shared<ClassObject>();
    Class c = cls.get();
    Class m = meta.get();
    Runtime::setUp(c, m, name, super, factory);
    rt.classObjects.push_back(cls);
    rt.classObjects.push_back(meta);
    rt.classes.emplace(std::string(name), c);
    return c;
}
}  // namespace

Class objc_defineClass(std::string_view name, Class superclass, Factory factory) {
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    auto it = rt.classes.find(name);
    if (it != rt.classes.end()) return it->second;  // registered once; a second definition is the first
    return defineLocked(rt, name, superclass, factory);
}

Class objc_defineClass(std::string_view name, std::string_view superclass, Factory factory) {
    // Looked up before the lock is taken: objc_getClass locks for itself and may call the hook.
    Class super = objc_getClass(std::string(superclass));
    if (!super)
        throw std::logic_error("superclass " + std::string(superclass) + " of " + std::string(name) +
                               " is not registered");
    return objc_defineClass(name, super, factory);
}

Class objc_getClass(const char* name) {
    if (!name) return nullptr;
    Runtime& rt = Runtime::get();
    {
        std::lock_guard g(rt.lock);
        auto it = rt.classes.find(std::string_view(name));
        if (it != rt.classes.end()) return it->second;
    }
    // Reached with the lock released, so the hook may define classes or look up others. What it
    // wrote counts only if it returned true.
    Class made = nullptr;
    objc_hook_getClass hook = rt.getClassHook.load(std::memory_order_acquire);
    return hook && hook(name, &made) ? made : nullptr;
}

void objc_setHook_getClass(objc_hook_getClass newValue, objc_hook_getClass* outOldValue) {
    // Null is refused, so a hook can be replaced but not cleared this way.
    if (!newValue || !outOldValue) return;
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    // The old one is handed over before the new one can be called, so that it can pass names on.
    *outOldValue = rt.getClassHook.load(std::memory_order_acquire);
    rt.getClassHook.store(newValue, std::memory_order_release);
}

Class objc_allocateClassPair(Class superclass, const char* name, size_t extraBytes) {
    // An unregistered superclass is refused because it could still gain variables after its size
    // was copied into the new class.
    if (!name || extraBytes != 0 || (superclass && (superclass->isMetaClass() || !Runtime::registered(superclass))))
        return nullptr;
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    // The name is reserved until registration, so a second pair of the same name is refused
    // although objc_getClass doesn't find the first yet.
    if (rt.classes.count(std::string_view(name)) || !rt.allocatedNames.insert(name).second) return nullptr;
    auto cls = std::make_shared<ClassObject>();
    auto meta = std::make_shared<ClassObject>();
    // Without a factory of its own, the class gets its instances from the nearest ancestor that
    // has one; with no such ancestor, it can't be instantiated.
    Runtime::setUp(cls.get(), meta.get(), name, superclass, nullptr);
    // Opens the span in which class_addIvar accepts the class; objc_registerClassPair closes it.
    Runtime::registered(cls.get()) = false;
    rt.classObjects.push_back(cls);
    rt.classObjects.push_back(meta);
    return cls.get();
}

void objc_registerClassPair(Class cls) {
    if (!cls || cls->isMetaClass()) return;
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    if (Runtime::registered(cls)) return;
    Runtime::registered(cls) = true;
    rt.allocatedNames.erase(cls->name());
    rt.classes.emplace(cls->name(), cls);
}

std::vector<Class> objc_copyClassList() {
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    std::vector<Class> out;
    // Metaclasses and pairs not yet registered aren't in this table, and the order is that of a
    // hash map.
    for (auto& [n, c] : rt.classes) out.push_back(c);
    return out;
}

Class object_getClass(const Object* obj) { return obj ? obj->isa() : nullptr; }

bool class_isSubclassOf(Class c, Class ancestor) {
    if (!ancestor) return false;
    // A class counts as a subclass of itself.
    for (; c; c = c->superclass())
        if (c == ancestor) return true;
    return false;
}

bool isKindOfClass(const Object* obj, Class c) { return obj && class_isSubclassOf(obj->isa(), c); }
bool isMemberOfClass(const Object* obj, Class c) { return obj && c && obj->isa() == c; }
bool class_respondsToSelector(Class c, SEL sel) { return c && c->lookup(sel) != nullptr; }
bool respondsToSelector(const Object* obj, SEL sel) { return obj && class_respondsToSelector(obj->isa(), sel); }

id class_createInstance(Class c) {
    if (!c) return nullptr;
    // Metaclasses have no instances to make here, so one gives null like a class without any
    // factory.
    Class k = c->isMetaClass() ? nullptr : c;
    for (; k; k = k->superclass()) {
        if (Factory f = Runtime::factory(k)) {
            // The C++ object is of the ancestor's type while its class is set to `c`: a class made
            // at run time over UIView gets a UIView object that answers the new class's methods.
            // Variables are laid out for `c` as well.
            id obj = f();
            obj->setIsa(c);
            Runtime::giveIvarStorage(obj.get(), c);
            return obj;
        }
    }
    return nullptr;
}

// Sends +initialize, superclasses first, on the first message a class or its instances get.
static void initializeClass(Class c) {
    // The state goes from 0 to 1 while +initialize runs and to 2 after it. Leaving on 1 lets the
    // method send to its own class without starting over.
    if (!c || Runtime::initState(c).load(std::memory_order_acquire) != 0) return;
    initializeClass(c->superclass());
    int expected = 0;
    // Of several threads arriving together, one makes the change from 0 to 1 and runs the method.
    if (!Runtime::initState(c).compare_exchange_strong(expected, 1)) return;
    static const SEL initialize = sel_registerName("initialize");
    // Searched up the chain, so a class without its own +initialize runs the inherited one again,
    // with itself as the receiver.
    if (const Method* m = Runtime::findInChain(c->isa(), initialize))
        reinterpret_cast<void (*)(Object*, SEL)>(m->imp.load())(c, initialize);
    Runtime::initState(c).store(2, std::memory_order_release);
}

const CacheEntry* lookupSlow(Class c, SEL sel) {
    // Done before locking, as it runs user code that may add methods; the walk below then finds
    // them. A metaclass stands for its class here, so class messages set it off too.
    initializeClass(c->isMetaClass() ? c->instanceClass() : c);
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    const Method* m = Runtime::findInChain(c, sel);
    return rt.fill(c, sel, m);  // a miss is cached too: optional methods are asked often
}

IMP objc_msgLookup(Object* self, Class cls, SEL sel, const Signature* wanted) {
    const CacheEntry* e = cls->lookupEntry(sel);
    // Comparing one pointer covers both checks: a cached miss has a null signature and so can't
    // equal the wanted one. The two calls below throw and don't return.
    if (e->sig == wanted) return e->imp;
    if (!e->method) detail::unrecognized(self, sel);
    detail::mismatch(self, sel, e->method, wanted);
}

IMP class_getMethodImplementation(Class c, SEL sel) {
    const CacheEntry* e = c ? c->lookupEntry(sel) : nullptr;
    // Nothing found gives null, not a function that forwards the message.
    return e && e->method ? e->imp : nullptr;
}

const Method** class_copyMethodList(Class c, unsigned* outCount) {
    // Set first, so that the early returns leave a count that fits the null list.
    if (outCount) *outCount = 0;
    if (!c) return nullptr;
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    auto& own = Runtime::methods(c);
    if (own.empty()) return nullptr;
    // The caller releases the array with free(). The methods in it belong to the class, and
    // inherited ones aren't listed.
    auto* list = static_cast<const Method**>(std::malloc(sizeof(const Method*) * own.size()));
    for (size_t i = 0; i < own.size(); i++) list[i] = own[i].get();
    if (outCount) *outCount = static_cast<unsigned>(own.size());
    return list;
}

const Method* class_getInstanceMethod(Class c, SEL sel) { return c ? c->lookup(sel) : nullptr; }
// A class method is an instance method of the metaclass.
const Method* class_getClassMethod(Class c, SEL sel) { return c ? c->isa()->lookup(sel) : nullptr; }
const Method* class_getOwnMethod(Class c, SEL sel) {
    if (!c) return nullptr;
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    return Runtime::findOwn(c, sel);
}

// Whether `types`, with its digits (frame offsets) left out, is `encoding`.
static bool sameEncoding(const char* types, const std::string& encoding) {
    size_t i = 0;
    for (const char* p = types; *p; p++) {
        // "v24@0:8@16" is compared as "v@:@".
        if (*p >= '0' && *p <= '9') continue;
        if (i == encoding.size() || encoding[i] != *p) return false;
        i++;
    }
    return i == encoding.size();
}

IMP objc_registerImplementation(IMP fn, const Signature* sig) {
    if (!fn || !sig) return fn;
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    // Must happen before the address goes to class_addMethod or MSHookMessageEx, which know it
    // only by this record.
    rt.signatures.add(fn, sig);
    return fn;
}

[[noreturn]] static void unknownImplementation(const char* call, Class c, SEL sel) {
    throw TypeMismatch(std::string(call) + " " + class_getName(c) + " " + sel_getName(sel) +
                       ": the implementation's signature is unknown (make it with imp())");
}

bool class_addMethod(Class c, SEL sel, IMP fn, const char* types) {
    if (!c || !fn) return false;
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    const Signature* sig = rt.signatures.find(fn);
    if (!sig) unknownImplementation("class_addMethod", c, sel);
    // Checked before looking for an existing method, so a wrong encoding throws even where the
    // call would otherwise return false.
    if (types && !sameEncoding(types, sig->encoding()))
        throw TypeMismatch(std::string("class_addMethod ") + class_getName(c) + " " + sel_getName(sel) +
                           ": type encoding \"" + types + "\" does not match the implementation's \"" +
                           sig->encoding() + "\"");
    // Only the class's own methods count; an inherited one is overridden.
    if (Runtime::findOwn(c, sel)) return false;
    Runtime::addMethod(c, sel, fn, sig, types ? types : sig->encoding());
    rt.methodChanged(c, sel);
    return true;
}

// Unlike class_addMethod, replaces a method the class already has, even by one with another
// signature.
void class_defineMethod(Class c, SEL sel, Imp imp) {
    if (!c || !imp.fn) return;
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    if (auto* own = const_cast<Method*>(Runtime::findOwn(c, sel))) {
        // The Method itself stays in place, so pointers to it remain valid. Cached entries hold
        // copies of its fields, which is why methodChanged follows in this case too.
        own->imp.store(imp.fn, std::memory_order_release);
        own->sig = imp.sig;
        own->types = imp.sig->encoding();
    } else {
        Runtime::addMethod(c, sel, imp.fn, imp.sig, imp.sig->encoding());
    }
    rt.methodChanged(c, sel);
}

// ---------------------------------------------------------------------------------------------
// Replacement

void MSHookMessageEx(Class c, SEL sel, IMP replacement, IMP* original) {
    if (!c || !replacement) return;
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    // One walk up the chain finds the method and whether the class has it itself.
    const Method* found = nullptr;
    Class owner = c;
    for (; owner; owner = owner->superclass())
        if ((found = Runtime::findOwn(owner, sel))) break;
    // With no such method, nothing is hooked and *original keeps the value it had.
    if (!found) return;
    const Signature* sig = rt.signatures.find(replacement);
    if (!sig) unknownImplementation("MSHookMessageEx", c, sel);
    // A replacement must have the very signature of the method, because callers go on sending with
    // the old one.
    if (sig != found->sig)
        throw TypeMismatch(std::string("MSHookMessageEx ") + class_getName(c) + " " + sel_getName(sel) +
                           ": method is \"" + found->sig->encoding() + "\", replacement is \"" + sig->encoding() +
                           "\"");
    if (owner == c) {
        auto* own = const_cast<Method*>(found);
        IMP previous = own->imp.exchange(replacement, std::memory_order_acq_rel);
        // Written before methodChanged drops the caches and with the lock still held, so a send
        // through a cache can't reach the replacement before it has its original to call. If a
        // class is hooked twice, the second original is the first replacement.
        if (original) __atomic_store_n(original, previous, __ATOMIC_RELEASE);
    } else {
        // The replacement becomes the class's own method, so the superclass and its other
        // subclasses keep theirs.
        Runtime::addMethod(c, sel, replacement, sig, found->types);
        if (original) {
            // A copy of the inherited implementation would go stale when the superclass's method
            // is hooked later, so the slot is remembered and refreshed.
            rt.inheritedOriginals.push_back({original, c, sel});
            Runtime::storeInherited(rt.inheritedOriginals.back());
        }
    }
    rt.methodChanged(c, sel);
}

// ---------------------------------------------------------------------------------------------
// Send errors

namespace detail {
// Gives the usual form, such as -[UIView setFrame:] for an instance or +[UIView alloc] for a
// class.
static std::string describe(const Object* self, SEL sel) {
    Class c = self->isa();
    bool meta = c->isMetaClass();
    return std::string(meta ? "+[" : "-[") + c->name() + " " + sel_getName(sel) + "]";
}

void unrecognized(const Object* self, SEL sel) {
    raise("NSInvalidArgumentException", describe(self, sel) + ": unrecognized selector sent to " +
                                            (self->isa()->isMetaClass() ? "class" : "instance"));
}

void mismatch(const Object* self, SEL sel, const Method* m, const Signature* wanted) {
    throw TypeMismatch(describe(self, sel) + " is \"" + m->sig->encoding() + "\" but was sent as \"" +
                       wanted->encoding() + "\"");
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Instance variables

namespace {
// Starts at the class itself, so the nearest variable of that name wins. The caller holds the
// lock.
const Ivar* findIvarLocked(Class c, std::string_view name) {
    for (; c; c = c->superclass())
        for (auto& iv : Runtime::ivars(c))
            if (iv->name == name) return iv.get();
    return nullptr;
}
}  // namespace

bool class_addIvar(Class cls, const char* name, size_t size, uint8_t alignment, const char* types) {
    if (!cls || !name || !types || cls->isMetaClass() || alignment > 6) return false;
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    // Registration freezes the layout, since instances and subclasses rely on the size from then
    // on. An inherited name is refused as well.
    if (Runtime::registered(cls) || findIvarLocked(cls, name)) return false;
    auto iv = std::make_unique<Ivar>();
    iv->name = name;
    iv->types = types;
    iv->isObject = types[0] == '@';
    // An object variable is held in a cell, so the caller's size and alignment are ignored for it.
    iv->size = iv->isObject ? sizeof(IvarCell) : size;
    size_t align = iv->isObject ? alignof(IvarCell) : size_t{1} << alignment;
    size_t& total = Runtime::ivarSize(cls);
    // Rounds up to the next multiple of the alignment, which is given as a power of two: with 4
    // bytes used and alignment 3, that is 8 bytes, the offset is (4 + 7) / 8 * 8 = 8.
    iv->offset = static_cast<ptrdiff_t>((total + align - 1) / align * align);
    total = static_cast<size_t>(iv->offset) + iv->size;
    Runtime::ivars(cls).push_back(std::move(iv));
    return true;
}

void class_exposeIvar(Class c, const char* name, id (*get)(Object*)) {
    if (!c || !name) return;
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    // Has offset and size 0 because its value comes from the getter; it can be read with
    // object_getIvar, while object_setIvar ignores it.
    Runtime::ivars(c).push_back(std::make_unique<Ivar>(Ivar{name, "@", 0, 0, true, get}));
}

const Ivar* class_getInstanceVariable(Class c, const char* name) {
    if (!name) return nullptr;
    Runtime& rt = Runtime::get();
    std::lock_guard g(rt.lock);
    return findIvarLocked(c, name);
}

void objc_ivarMismatch(const Ivar* v, const char* wanted) {
    throw TypeMismatch("instance variable " + v->name + " is \"" + v->types + "\" but was used as \"" + wanted + "\"");
}

id object_getIvar(Object* obj, const Ivar* ivar) {
    // Variables of other types give null here instead of having their bytes read as an object.
    if (!obj || !ivar || !ivar->isObject) return nullptr;
    if (ivar->get) return ivar->get(obj);
    return ivarValue<id>(obj, ivar);
}

void object_setIvar(Object* obj, const Ivar* ivar, id value) {
    // Each of these cases is ignored silently, so a caller gets no sign that nothing was stored.
    if (!obj || !ivar || !ivar->isObject || ivar->get || !obj->ivarStorage()) return;
    reinterpret_cast<IvarCell*>(obj->ivarStorage() + ivar->offset)->store(std::move(value));
}

// ---------------------------------------------------------------------------------------------
// The root class

static Class registerNSObject() {
    // The cast picks the overload that takes a Class; a root class has no superclass to name.
    Class c = objc_defineClass<Object>("NSObject", static_cast<Class>(nullptr));
    Class meta = c->isa();
    // Does nothing, but gives the search for +initialize an end for classes that define none.
    class_defineMethod(meta, "initialize"_sel, imp([](ClassObject*, SEL) {}));
    class_defineMethod(meta, "allocWithZone:"_sel,
                       imp([](ClassObject* cls, SEL, Object*) -> id { return class_createInstance(cls); }));
    // Sent on rather than created directly, so that a class overriding allocWithZone: is also
    // asked on alloc.
    class_defineMethod(meta, "alloc"_sel,
                       imp([](ClassObject* cls, SEL) -> id { return send<id>(cls, "allocWithZone:"_sel, nullptr); }));
    class_defineMethod(meta, "new"_sel,
                       imp([](ClassObject* cls, SEL) -> id { return send<id>(alloc(cls), "init"_sel); }));
    // Without this, "class" sent to a class would fall through to the root's instance method and
    // give the metaclass.
    class_defineMethod(meta, "class"_sel, imp([](ClassObject* cls, SEL) -> Class { return cls; }));
    class_defineMethod(c, "init"_sel, imp([](Object* self, SEL) -> id { return self->self(); }));
    class_defineMethod(c, "class"_sel, imp([](Object* self, SEL) -> Class { return self->isa(); }));
    class_defineMethod(c, "self"_sel, imp([](Object* self, SEL) -> id { return self->self(); }));
    class_defineMethod(c, "isKindOfClass:"_sel, imp([](Object* self, SEL, Class k) { return isKindOfClass(self, k); }));
    class_defineMethod(c, "isMemberOfClass:"_sel,
                       imp([](Object* self, SEL, Class k) { return isMemberOfClass(self, k); }));
    class_defineMethod(c, "respondsToSelector:"_sel,
                       imp([](Object* self, SEL, SEL s) { return respondsToSelector(self, s); }));
    // Equality is identity and "hash" is the address, so the two agree; a class that redefines one
    // has to redefine the other.
    class_defineMethod(c, "isEqual:"_sel, imp([](Object* self, SEL, Object* other) { return self == other; }));
    class_defineMethod(c, "hash"_sel,
                       imp([](Object* self, SEL) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(self)); }));
    return c;
}

Class NSObjectClass() {
    // Registered on first use, so static initialisers elsewhere may ask for the root class before
    // this file's own have run.
    static Class c = registerNSObject();
    return c;
}

// The root class exists as soon as the runtime is loaded.
[[maybe_unused]] static const Class kNSObject = NSObjectClass();

}  // namespace objc
