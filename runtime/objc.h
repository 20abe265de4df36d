// The object runtime: classes by name, interned selectors, typed message send with a per-class
// method cache, method replacement with a saved original, method addition with a type encoding,
// associated objects, instance variables by name and the exception type.
//
// Objects are owned by std::shared_ptr (`id`); a class is an object too, whose class is its
// metaclass, so class methods are found the way instance methods are.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace objc {

class Object;
class ClassObject;
struct Selector;
struct Method;
struct Signature;

using Class = ClassObject*;
using SEL = const Selector*;
using id = std::shared_ptr<Object>;
using weak_id = std::weak_ptr<Object>;
using IMP = void (*)();

// ---------------------------------------------------------------------------------------------
// Selectors

struct Selector {
    std::string name;
    uint32_t index;  // dense, in order of registration; the method cache hashes it
};

SEL sel_registerName(std::string_view name);
inline const char* sel_getName(SEL s) { return s ? s->name.c_str() : "<null selector>"; }

template <size_t N>
struct SelectorName {
    char text[N];
    constexpr SelectorName(const char (&s)[N]) { std::copy_n(s, N, text); }
};

inline namespace literals {
// "setAlpha:"_sel interns the selector once per spelling.
template <SelectorName S>
SEL operator""_sel() {
    static const SEL s = sel_registerName(S.text);
    return s;
}
}  // namespace literals

// ---------------------------------------------------------------------------------------------
// Exceptions

class Exception : public std::runtime_error {
public:
    Exception(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason), m_name(std::move(name)), m_reason(std::move(reason)) {}
    const std::string& name() const { return m_name; }
    const std::string& reason() const { return m_reason; }

private:
    std::string m_name;
    std::string m_reason;
};

[[noreturn]] void raise(std::string name, std::string reason);

// A send or an addition whose C++ signature differs from the method's: a programming error.
class TypeMismatch : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// ---------------------------------------------------------------------------------------------
// Type encodings. Platform headers specialise Encoding for their structs (CGRect, ...).

template <class T, class = void>
struct Encoding;

template <>
struct Encoding<void> {
    static constexpr const char* value = "v";
};
template <>
struct Encoding<bool> {
    static constexpr const char* value = "B";
};
template <>
struct Encoding<int32_t> {
    static constexpr const char* value = "i";
};
template <>
struct Encoding<uint32_t> {
    static constexpr const char* value = "I";
};
template <>
struct Encoding<int64_t> {
    static constexpr const char* value = "q";
};
template <>
struct Encoding<uint64_t> {
    static constexpr const char* value = "Q";
};
template <>
struct Encoding<float> {
    static constexpr const char* value = "f";
};
template <>
struct Encoding<double> {
    static constexpr const char* value = "d";
};
template <>
struct Encoding<Object*> {
    static constexpr const char* value = "@";
};
template <>
struct Encoding<id> {
    static constexpr const char* value = "@";
};
template <>
struct Encoding<Class> {
    static constexpr const char* value = "#";
};
template <>
struct Encoding<SEL> {
    static constexpr const char* value = ":";
};
template <>
struct Encoding<const void*> {
    static constexpr const char* value = "^v";
};
template <class R, class... A>
struct Encoding<std::function<R(A...)>> {
    static constexpr const char* value = "@?";
};

// ---------------------------------------------------------------------------------------------
// Argument normalisation: every object argument travels as Object*, every object result as id,
// so that a method registered with `UIView*` and a send with `shared_ptr<UIView>` meet.

template <class T>
struct IsSharedObject : std::false_type {};
template <class U>
struct IsSharedObject<std::shared_ptr<U>> : std::is_base_of<Object, U> {};

template <class T>
constexpr bool isObjectPointer =
    std::is_pointer_v<T>&& std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<T>>> &&
    !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, ClassObject>;

template <class T>
struct NormalArg {
    using D = std::decay_t<T>;
    using type = std::conditional_t<IsSharedObject<D>::value || isObjectPointer<D> || std::is_same_v<D, std::nullptr_t>,
                                    Object*, std::conditional_t<std::is_enum_v<D>, int64_t, D>>;
};
template <class T>
using Arg = typename NormalArg<T>::type;

template <class T>
struct NormalResult {
    using D = std::decay_t<T>;
    using type = std::conditional_t<IsSharedObject<D>::value || isObjectPointer<D>, id, D>;
};
template <class T>
using Result = typename NormalResult<T>::type;

// A C++ signature's identity: one Signature object per signature in the process, interned by the
// runtime under the type's mangled name, so that libraries built apart agree and the check on
// every send is one comparison of pointers.
struct Signature {
    std::string (*m_encode)();
    std::string encoding() const { return m_encode(); }  // result, "@:", then the arguments
};

template <class R, class... A>
std::string encodingOf() {
    return std::string(Encoding<R>::value) + "@:" + (std::string(Encoding<A>::value) + ... + "");
}

const Signature* internSignature(const char* typeName, std::string (*encode)());

template <class R, class... A>
[[gnu::always_inline]] inline const Signature* signatureOf() {
    static const Signature* const sig = internSignature(typeid(R(*)(A...)).name(), &encodingOf<R, A...>);
    return sig;
}

// ---------------------------------------------------------------------------------------------
// Objects

class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    Class isa() const { return m_isa; }
    void setIsa(Class c) { m_isa = c; }

    id self() { return shared_from_this(); }
    template <class T>
    std::shared_ptr<T> selfAs() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

private:
    friend void objc_setAssociatedObject(Object*, const void*, id);
    friend id objc_getAssociatedObject(Object*, const void*);
    struct Associations;
    Class m_isa = nullptr;
    std::atomic<Associations*> m_associations{nullptr};
};

using Factory = id (*)();

template <class T>
id makeInstance() {
    return std::make_shared<T>();
}

struct Ivar {
    std::string name;
    id (*get)(Object*);
};

struct CacheEntry {
    SEL sel;
    const Method* method;  // null for a selector the chain lacks
    IMP imp;               // the method's implementation when the entry was filled
    const Signature* sig;
};

class ClassObject : public Object {
public:
    const std::string& name() const { return m_name; }
    Class superclass() const { return m_super; }
    bool isMetaClass() const { return m_instanceClass != nullptr; }
    Class metaClass() const { return isMetaClass() ? nullptr : isa(); }
    Class instanceClass() const { return m_instanceClass; }

    struct Cache;

private:
    friend struct Runtime;
    std::string m_name;
    Class m_super = nullptr;
    Class m_instanceClass = nullptr;  // set on a metaclass
    Factory m_factory = nullptr;
    std::vector<Class> m_subclasses;
    std::vector<std::unique_ptr<Method>> m_methods;
    std::vector<Ivar> m_ivars;
    std::atomic<const Cache*> m_cache{nullptr};
    std::atomic<int> m_initState{0};  // 0 not yet, 1 running, 2 done

public:
    const Method* lookup(SEL sel);  // cached; null when no class in the chain has it
    const CacheEntry* lookupEntry(SEL sel);
};

struct Method {
    SEL sel;
    std::atomic<IMP> imp;
    const Signature* sig;
};

struct ClassObject::Cache {
    using Entry = CacheEntry;
    uint32_t mask;
    uint32_t used;
    Entry entries[1];  // mask + 1 entries
};

// Hot path: one atomic load of the table, then a probe. A replacement or an addition empties the
// tables of the class and its subclasses, so a cached implementation is never stale.
const CacheEntry* lookupSlow(Class, SEL);

[[gnu::always_inline]] inline const CacheEntry* ClassObject::lookupEntry(SEL sel) {
    const Cache* c = m_cache.load(std::memory_order_acquire);
    for (uint32_t i = sel->index & c->mask;; i = (i + 1) & c->mask) {
        const Cache::Entry& e = c->entries[i];
        if (e.sel == sel) return &e;
        if (!e.sel) break;
    }
    return lookupSlow(this, sel);
}

inline const Method* ClassObject::lookup(SEL sel) { return lookupEntry(sel)->method; }

// ---------------------------------------------------------------------------------------------
// Classes

// Registers a class. The superclass must be registered first; null makes a root class.
Class objc_defineClass(std::string_view name, Class superclass, Factory factory = nullptr);
template <class T>
Class objc_defineClass(std::string_view name, Class superclass) {
    return objc_defineClass(name, superclass, &makeInstance<T>);
}
Class objc_defineClass(std::string_view name, std::string_view superclass, Factory factory = nullptr);
template <class T>
Class objc_defineClass(std::string_view name, std::string_view superclass) {
    return objc_defineClass(name, superclass, &makeInstance<T>);
}

Class objc_getClass(std::string_view name);  // null for a class the process lacks
Class object_getClass(const Object* obj);
inline Class class_getSuperclass(Class c) { return c ? c->superclass() : nullptr; }
inline const char* class_getName(Class c) { return c ? c->name().c_str() : "nil"; }
bool class_isSubclassOf(Class c, Class ancestor);  // reflexive
bool class_respondsToSelector(Class c, SEL sel);
std::vector<Class> objc_copyClassList();

// A new instance of the class, made by the nearest factory in its chain, not yet initialised.
id class_createInstance(Class c);

// Kind tests that read as the platform's, false against a null class.
bool isKindOfClass(const Object* obj, Class c);
inline bool isKindOfClass(const id& obj, Class c) { return isKindOfClass(obj.get(), c); }
bool isMemberOfClass(const Object* obj, Class c);
inline bool isMemberOfClass(const id& obj, Class c) { return isMemberOfClass(obj.get(), c); }
bool respondsToSelector(const Object* obj, SEL sel);
inline bool respondsToSelector(const id& obj, SEL sel) { return respondsToSelector(obj.get(), sel); }

// ---------------------------------------------------------------------------------------------
// Implementations

struct Imp {
    IMP fn = nullptr;
    const Signature* sig = nullptr;
};

namespace detail {

template <class T>
decltype(auto) fromArg(Arg<T> a) {
    using D = std::decay_t<T>;
    if constexpr (IsSharedObject<D>::value) {
        using U = typename D::element_type;
        if (!a) return D();
        return D(std::dynamic_pointer_cast<U>(a->shared_from_this()));
    } else if constexpr (isObjectPointer<D>) {
        return dynamic_cast<D>(a);
    } else if constexpr (std::is_enum_v<D>) {
        return static_cast<D>(a);
    } else {
        return a;
    }
}

template <class R>
Result<R> toResult(R&& r) {
    using D = std::decay_t<R>;
    if constexpr (isObjectPointer<D>) {
        return r ? r->shared_from_this() : id();
    } else {
        return Result<R>(std::forward<R>(r));
    }
}

template <class L, class Sig>
struct Thunk;

template <class L, class R, class T, class... A>
struct Thunk<L, R (L::*)(T*, SEL, A...) const> {
    static Result<R> call(Object* self, SEL cmd, Arg<A>... args) {
        auto* typed = static_cast<T*>(self);
        if constexpr (std::is_void_v<R>) {
            L{}(typed, cmd, fromArg<A>(args)...);
        } else {
            return toResult<R>(L{}(typed, cmd, fromArg<A>(args)...));
        }
    }
    static Imp make() { return Imp{reinterpret_cast<IMP>(&call), signatureOf<Result<R>, Arg<A>...>()}; }
};

}  // namespace detail

// An implementation from a function already written against normalised types.
template <class R, class... A>
Imp imp(R (*fn)(Object*, SEL, A...)) {
    static_assert((std::is_same_v<A, Arg<A>> && ...), "arguments must be normalised (objects as Object*)");
    static_assert(std::is_same_v<R, Result<R>>, "object results must be id");
    return Imp{reinterpret_cast<IMP>(fn), signatureOf<R, A...>()};
}

// An implementation from a captureless lambda taking (T* self, SEL cmd, args...).
template <class L, class = decltype(&L::operator())>
Imp imp(L) {
    static_assert(std::is_empty_v<L>, "implementations capture nothing");
    return detail::Thunk<L, decltype(&L::operator())>::make();
}

// Adds a method as `class_addMethod` does: false when the class itself already has one. `types`
// is checked against the C++ signature (digits ignored); a difference throws TypeMismatch.
bool class_addMethod(Class c, SEL sel, Imp imp, const char* types);
inline bool class_addClassMethod(Class c, SEL sel, Imp imp, const char* types) {
    return c && class_addMethod(c->metaClass(), sel, imp, types);
}
// Adds or replaces the class's own method, with the encoding the C++ signature gives.
void class_defineMethod(Class c, SEL sel, Imp imp);
inline void class_defineClassMethod(Class c, SEL sel, Imp imp) {
    if (c) class_defineMethod(c->metaClass(), sel, imp);
}

const Method* class_getInstanceMethod(Class c, SEL sel);
const Method* class_getClassMethod(Class c, SEL sel);
const Method* class_getOwnMethod(Class c, SEL sel);  // only the class's own, not inherited

// ---------------------------------------------------------------------------------------------
// Saved originals and replacement

class OriginalSlot {
public:
    explicit operator bool() const { return m_imp.load(std::memory_order_acquire) || m_super; }
    const Signature* signature() const { return m_sig(); }

protected:
    // Constant-initialised, so a slot is usable by load-time code that runs before the
    // library's ordinary static initialisers.
    constexpr explicit OriginalSlot(const Signature* (*sig)()) : m_sig(sig) {}
    IMP resolve(SEL cmd) const;

private:
    friend void MSHookMessageEx(Class, SEL, Imp, OriginalSlot*);
    const Signature* (*m_sig)();
    std::atomic<IMP> m_imp{nullptr};
    std::atomic<Class> m_super{nullptr};  // set when the hooked class only inherited the method
};

namespace detail {
// An argument as it travels: objects as Object*, enums as int64_t, the rest as they are.
template <class P>
Arg<P> normaliseArg(P&& p) {
    using D = std::decay_t<P>;
    if constexpr (IsSharedObject<D>::value)
        return static_cast<Object*>(p.get());
    else if constexpr (std::is_same_v<D, std::nullptr_t>)
        return static_cast<Object*>(nullptr);
    else if constexpr (isObjectPointer<D>)
        return const_cast<Object*>(static_cast<const Object*>(p));
    else if constexpr (std::is_enum_v<D>)
        return static_cast<int64_t>(p);
    else
        return std::forward<P>(p);
}
}  // namespace detail

// The slot a replacement calls its host's implementation through: Original<void(bool)> for a
// method taking one BOOL. Empty until a replacement fills it; calling an empty one does nothing.
template <class Sig>
class Original;

template <class R, class... A>
class Original<R(A...)> : public OriginalSlot {
public:
    constexpr Original() : OriginalSlot(&signatureOf<Result<R>, Arg<A>...>) {}
    template <class... P>
    Result<R> operator()(Object* self, SEL cmd, P&&... args) const {
        IMP fn = resolve(cmd);
        if (!fn || !self) return Result<R>();
        return reinterpret_cast<Result<R> (*)(Object*, SEL, Arg<A>...)>(fn)(
            self, cmd, detail::normaliseArg(std::forward<P>(args))...);
    }
};

// Replaces the method as the hooking library does. The class's own method is swapped and its
// previous implementation stored in the slot; an inherited one gets an override in this class
// whose original calls the inherited implementation at the time of the call. A null class or a
// method nowhere in the chain leaves the slot empty and changes nothing. A replacement whose
// signature differs from the method's throws TypeMismatch.
void MSHookMessageEx(Class c, SEL sel, Imp replacement, OriginalSlot* original);

// ---------------------------------------------------------------------------------------------
// Message send

namespace detail {
[[noreturn]] void unrecognized(const Object* self, SEL sel);
[[noreturn]] void mismatch(const Object* self, SEL sel, const Method* m, const Signature* wanted);

template <class R, class... A>
[[gnu::always_inline]] inline Result<R> sendNormal(Object* self, SEL sel, A... args) {
    if (!self) return Result<R>();
    const CacheEntry* e = self->isa()->lookupEntry(sel);
    if (e->sig != signatureOf<Result<R>, A...>()) [[unlikely]] {
        if (!e->method) unrecognized(self, sel);
        mismatch(self, sel, e->method, signatureOf<Result<R>, A...>());
    }
    return reinterpret_cast<Result<R> (*)(Object*, SEL, A...)>(e->imp)(self, sel, args...);
}

template <class T>
Object* receiver(const T& r) {
    if constexpr (IsSharedObject<T>::value)
        return r.get();
    else  // the platform has no const objects; a const pointer is a read-only habit of C++ code
        return const_cast<Object*>(static_cast<const Object*>(r));
}
}  // namespace detail

// send<R>(receiver, sel, args...): the message, typed by the C++ types of its result and
// arguments. A null receiver answers zero or null. R may be a shared_ptr of a model type, in
// which case the result is cast down (null when it is of another kind).
template <class R = void, class Recv, class... P>
R send(const Recv& self, SEL sel, P&&... args) {
    Object* obj = detail::receiver(self);
    if constexpr (std::is_void_v<R>) {
        detail::sendNormal<void, Arg<P>...>(obj, sel, detail::normaliseArg(std::forward<P>(args))...);
    } else if constexpr (IsSharedObject<R>::value && !std::is_same_v<R, id>) {
        id r = detail::sendNormal<id, Arg<P>...>(obj, sel, detail::normaliseArg(std::forward<P>(args))...);
        return std::dynamic_pointer_cast<typename R::element_type>(r);
    } else {
        return detail::sendNormal<R, Arg<P>...>(obj, sel, detail::normaliseArg(std::forward<P>(args))...);
    }
}

// send to the superclass's implementation, for overrides written in C++ model classes.
template <class R = void, class... P>
R sendSuper(Object* self, Class from, SEL sel, P&&... args) {
    const Method* m = from && from->superclass() ? from->superclass()->lookup(sel) : nullptr;
    if (!self || !m) return R();
    using Fn = Result<R> (*)(Object*, SEL, Arg<P>...);
    if (m->sig != signatureOf<Result<R>, Arg<P>...>())
        detail::mismatch(self, sel, m, signatureOf<Result<R>, Arg<P>...>());
    if constexpr (std::is_void_v<R>) {
        reinterpret_cast<Fn>(m->imp.load())(self, sel, detail::normaliseArg(std::forward<P>(args))...);
    } else {
        return reinterpret_cast<Fn>(m->imp.load())(self, sel, detail::normaliseArg(std::forward<P>(args))...);
    }
}

// alloc and init through the runtime, so replacements of either are seen.
id alloc(Class c);
id make(Class c);  // [[c alloc] init]

// ---------------------------------------------------------------------------------------------
// Associated objects: strong, non-atomic in the platform's sense, but safe to replace from one
// thread while another reads (a reader holds the old value or the new one).

void objc_setAssociatedObject(Object* obj, const void* key, id value);
id objc_getAssociatedObject(Object* obj, const void* key);

// ---------------------------------------------------------------------------------------------
// Instance variables by name

void class_addIvar(Class c, std::string_view name, id (*get)(Object*));
const Ivar* class_getInstanceVariable(Class c, std::string_view name);
inline id object_getIvar(Object* obj, const Ivar* ivar) { return obj && ivar ? ivar->get(obj) : id(); }

// The root class. Registered when the runtime loads.
Class NSObjectClass();

// Downcast helpers for model code.
template <class T>
std::shared_ptr<T> cast(const id& o) {
    return std::dynamic_pointer_cast<T>(o);
}
template <class T, class U>
T* as(U* o) {
    return dynamic_cast<T*>(o);
}

}  // namespace objc
