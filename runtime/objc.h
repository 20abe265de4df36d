// The object runtime: classes by name, interned selectors, typed message send with a per-class
// method cache, super sends, method replacement with a saved original, method addition with a
// type encoding, classes made at run time (a class pair, its instance variables and methods),
// associated objects, instance variables by name and the exception type.
//
// Objects are owned by std::shared_ptr (`id`); a class is an object too, whose class is its
// metaclass, so class methods are found the way instance methods are.
//
// The functions with the platform runtime's names have its C linkage and meaning (the extension
// imports nothing else of the runtime, see docs/device.md); the C++ helpers beside them (typed
// sends, typed instance variables, class definition for model classes) are inline or model-only.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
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
    const char* name;  // kept beside the selector, for the life of the process
    uint32_t index;    // dense, in order of registration; the method cache hashes it
    uint32_t hash;     // of the name, as the runtime's table of selectors keeps them
};

extern "C" SEL sel_registerName(const char* name);
inline SEL sel_registerName(const std::string& name) { return sel_registerName(name.c_str()); }
inline const char* sel_getName(SEL s) { return s ? s->name : "<null selector>"; }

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
template <>
struct Encoding<const char*> {
    static constexpr const char* value = "r*";
};
template <>
struct Encoding<const id*> {
    static constexpr const char* value = "r^@";
};
// A weak object reference (an ivar the model keeps weakly); the phone encodes it as an object.
template <>
struct Encoding<weak_id> {
    static constexpr const char* value = "@";
};
// Marks where a variadic method's variable arguments begin; encoded as nothing, as on the phone.
struct VarArgs {};
template <>
struct Encoding<VarArgs> {
    static constexpr const char* value = "";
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
    std::string m_encoding;                                     // made once, when the signature is interned
    const std::string& encoding() const { return m_encoding; }  // result, "@:", then the arguments
};

template <class R, class... A>
std::string encodingOf() {
    return std::string(Encoding<R>::value) + "@:" + (std::string(Encoding<A>::value) + ... + "");
}

// Model only: the identity of a C++ signature, for the check of each send (a device header
// checks nothing and has none).
extern "C" const Signature* objc_internSignature(const char* typeName, std::string (*encode)());

template <class R, class... A>
[[gnu::always_inline]] inline const Signature* signatureOf() {
    static const Signature* const sig = objc_internSignature(typeid(R(*)(A...)).name(), &encodingOf<R, A...>);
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

    // The storage of the instance variables that classes made at run time added (null when its
    // class chain added none); laid out by the runtime, read through an Ivar's offset.
    std::byte* ivarStorage() const { return m_ivars; }

private:
    friend struct Runtime;
    struct Associations;
    Class m_isa = nullptr;
    std::atomic<Associations*> m_associations{nullptr};
    std::byte* m_ivars = nullptr;
};

using Factory = id (*)();

template <class T>
id makeInstance() {
    return std::make_shared<T>();
}

// An instance variable. One a class made at run time added lives in the instance's ivar
// storage at `offset`: an object or block variable ("@...") as a cell holding a strong, weak or
// block value, any other as its bytes. A model class's variable is computed from its C++ members.
struct Ivar {
    std::string name;
    std::string types;
    ptrdiff_t offset = 0;
    size_t size = 0;
    bool isObject = false;
    id (*get)(Object*) = nullptr;  // a model class's computed variable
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
    bool m_registered = true;  // false from objc_allocateClassPair to objc_registerClassPair
    size_t m_ivarSize = 0;     // the ivar storage its instances need, its superclasses' included
    std::vector<Class> m_subclasses;
    std::vector<std::unique_ptr<Method>> m_methods;
    std::vector<std::unique_ptr<Ivar>> m_ivars;
    std::atomic<const Cache*> m_cache{nullptr};
    std::atomic<int> m_initState{0};  // 0 not yet, 1 running, 2 done

public:
    const Method* lookup(SEL sel);  // cached; null when no class in the chain has it
    const CacheEntry* lookupEntry(SEL sel);
    const CacheEntry* cachedEntry(SEL sel) const;
};

struct Method {
    SEL sel;
    std::atomic<IMP> imp;
    const Signature* sig;
    std::string types;  // the type encoding it was added with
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

// The entry cached for the selector, or null when the table has none yet. A table with room
// takes new entries in place: an entry's selector is stored last, so a reader that finds it
// finds the rest of the entry too.
[[gnu::always_inline]] inline const CacheEntry* ClassObject::cachedEntry(SEL sel) const {
    const Cache* c = m_cache.load(std::memory_order_acquire);
    for (uint32_t i = sel->index & c->mask;; i = (i + 1) & c->mask) {
        const Cache::Entry& e = c->entries[i];
        SEL s = __atomic_load_n(&e.sel, __ATOMIC_ACQUIRE);
        if (s == sel) return &e;
        if (!s) return nullptr;
    }
}

[[gnu::always_inline]] inline const CacheEntry* ClassObject::lookupEntry(SEL sel) {
    if (const CacheEntry* e = cachedEntry(sel)) return e;
    return lookupSlow(this, sel);
}

inline const Method* ClassObject::lookup(SEL sel) { return lookupEntry(sel)->method; }

// ---------------------------------------------------------------------------------------------
// Classes

// Model only: registers a class written in C++, whose instances the factory makes. The
// superclass must be registered first; null makes a root class.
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

extern "C" Class objc_getClass(const char* name);  // null for a class the process lacks
// Called by objc_getClass for a name no registered class has, before it answers null: a hook
// that makes the class of that name answers true with the class in `outClass`; for any other
// name it asks the hook it replaced (null for none). Hooks are called without the runtime's lock.
using objc_hook_getClass = bool (*)(const char* name, Class* outClass);
extern "C" void objc_setHook_getClass(objc_hook_getClass newValue, objc_hook_getClass* outOldValue);
inline Class objc_getClass(const std::string& name) { return objc_getClass(name.c_str()); }
extern "C" Class object_getClass(const Object* obj);  // of a class: its metaclass
inline Class class_getSuperclass(Class c) { return c ? c->superclass() : nullptr; }
inline const char* class_getName(Class c) { return c ? c->name().c_str() : "nil"; }
inline bool class_isMetaClass(Class c) { return c && c->isMetaClass(); }
bool class_isSubclassOf(Class c, Class ancestor);  // reflexive
extern "C" bool class_respondsToSelector(Class c, SEL sel);
std::vector<Class> objc_copyClassList();

// A class made at run time, as the platform's runtime makes one: allocate the pair (the class
// and its metaclass) under a superclass, add instance variables and methods, register the pair.
// Null when a class of that name exists. Until it is registered, objc_getClass does not find it
// and instance variables can be added; afterwards they cannot. `extraBytes` must be 0.
extern "C" Class objc_allocateClassPair(Class superclass, const char* name, size_t extraBytes);
extern "C" void objc_registerClassPair(Class cls);

// A new instance of the class, made by the nearest factory in its chain, not yet initialised.
id class_createInstance(Class c);

// Model only: kind tests for model code, false against a null class. (The extension sends
// isKindOfClass: and respondsToSelector: as a phone's code does.)
bool isKindOfClass(const Object* obj, Class c);
inline bool isKindOfClass(const id& obj, Class c) { return isKindOfClass(obj.get(), c); }
bool isMemberOfClass(const Object* obj, Class c);
inline bool isMemberOfClass(const id& obj, Class c) { return isMemberOfClass(obj.get(), c); }
bool respondsToSelector(const Object* obj, SEL sel);
inline bool respondsToSelector(const id& obj, SEL sel) { return respondsToSelector(obj.get(), sel); }

// ---------------------------------------------------------------------------------------------
// Implementations

// Model only: tells the runtime the C++ signature of an implementation handed over as an IMP,
// so that the calls taking one (class_addMethod, MSHookMessageEx) can check it, and the sends to
// it after them. Answers `fn`. (A device header's `imp` is a cast.)
extern "C" IMP objc_registerImplementation(IMP fn, const Signature* sig);

// An implementation and its C++ signature, as imp() makes it. It goes to the runtime's calls as
// the IMP they take.
struct Imp {
    IMP fn = nullptr;
    const Signature* sig = nullptr;
    operator IMP() const { return objc_registerImplementation(fn, sig); }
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
            L{}(typed, cmd, fromArg<A>(std::move(args))...);
        } else {
            return toResult<R>(L{}(typed, cmd, fromArg<A>(std::move(args))...));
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

// A variadic method's implementation: a C function taking the fixed arguments, then `...`
// (stringWithFormat:). It is sent with sendVariadic.
template <class R, class... A>
Imp imp(R (*fn)(Object*, SEL, A..., ...)) {
    static_assert((std::is_same_v<A, Arg<A>> && ...), "arguments must be normalised (objects as Object*)");
    static_assert(std::is_same_v<R, Result<R>>, "object results must be id");
    return Imp{reinterpret_cast<IMP>(fn), signatureOf<R, A..., VarArgs>()};
}

// An implementation from a captureless lambda taking (T* self, SEL cmd, args...).
template <class L, class = decltype(&L::operator())>
Imp imp(L) {
    static_assert(std::is_empty_v<L>, "implementations capture nothing");
    return detail::Thunk<L, decltype(&L::operator())>::make();
}

// Adds a method as `class_addMethod` does: false when the class itself already has one (a class
// method is added to the metaclass, object_getClass(cls)). `types` is checked against the C++
// signature imp() gave the implementation (digits ignored); a difference throws TypeMismatch,
// as does an implementation of no known signature.
extern "C" bool class_addMethod(Class c, SEL sel, IMP imp, const char* types);
// Model only: adds or replaces the class's own method, with the encoding the C++ signature gives.
void class_defineMethod(Class c, SEL sel, Imp imp);
inline void class_defineClassMethod(Class c, SEL sel, Imp imp) {
    if (c) class_defineMethod(c->metaClass(), sel, imp);
}

extern "C" const Method* class_getInstanceMethod(Class c, SEL sel);
extern "C" const Method* class_getClassMethod(Class c, SEL sel);
const Method* class_getOwnMethod(Class c, SEL sel);  // model only: the class's own, not inherited
// The class's own methods in the order they were added, as a malloc'd array the caller frees
// (null when it has none).
extern "C" const Method** class_copyMethodList(Class c, unsigned* outCount);
// The implementation a send of the selector to an instance runs; null for none (the phone
// answers its forwarding entry).
extern "C" IMP class_getMethodImplementation(Class c, SEL sel);
inline SEL method_getName(const Method* m) { return m ? m->sel : nullptr; }
inline IMP method_getImplementation(const Method* m) { return m ? m->imp.load(std::memory_order_acquire) : nullptr; }
inline const char* method_getTypeEncoding(const Method* m) { return m ? m->types.c_str() : nullptr; }

// ---------------------------------------------------------------------------------------------
// Saved originals and replacement

// Replaces the method as the hooking library does. The class's own method is swapped and its
// previous implementation stored in `original`; an inherited one gets an override in this class,
// and `original` holds the implementation the superclass gives, kept current when that changes
// later (the hooking library's generated trampoline looks it up at each call), so it must live as
// long as the process. A null class or a method nowhere in the chain leaves `original` as it is
// and changes nothing. A replacement whose signature differs from the method's, or is unknown,
// throws TypeMismatch.
extern "C" void MSHookMessageEx(Class c, SEL sel, IMP replacement, IMP* original);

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

// The slot a replacement calls its host's implementation through: a typed IMP variable,
// Original<void(bool)> for a method taking one BOOL. Empty until MSHookMessageEx fills it; calling
// an empty one does nothing. Constant-initialised, so load-time code that runs before the
// library's ordinary static initialisers can use it.
template <class Sig>
class Original;

template <class R, class... A>
class Original<R(A...)> {
public:
    constexpr Original() = default;
    explicit operator bool() const { return load(); }
    constexpr IMP* slot() { return &m_imp; }

    template <class... P>
    Result<R> operator()(Object* self, SEL cmd, P&&... args) const {
        IMP fn = load();
        if (!fn || !self) return Result<R>();
        return reinterpret_cast<Result<R> (*)(Object*, SEL, Arg<A>...)>(fn)(
            self, cmd, detail::normaliseArg(std::forward<P>(args))...);
    }

    // Whether `F`, a replacement's function type, takes and gives what this slot passes on.
    template <class F>
    static constexpr bool fits = std::is_same_v<F, Result<R>(Object*, SEL, Arg<A>...)>;

private:
    // The runtime rewrites an inherited method's slot when the superclass's implementation changes.
    IMP load() const { return __atomic_load_n(&m_imp, __ATOMIC_ACQUIRE); }
    IMP m_imp = nullptr;
};

// Hooking with a typed slot: `MSHookMessageEx(cls, sel, imp(fn), &original)`.
template <class Sig>
void MSHookMessageEx(Class c, SEL sel, IMP replacement, Original<Sig>* original) {
    MSHookMessageEx(c, sel, replacement, original ? original->slot() : nullptr);
}

// ---------------------------------------------------------------------------------------------
// Message send

// The slow path of a send to `cls`'s chain (the receiver's class, or where a super send starts):
// looks the selector up, caches it and returns its implementation. A selector the chain lacks
// raises NSInvalidArgumentException; a method of another C++ signature throws TypeMismatch.
extern "C" IMP objc_msgLookup(Object* self, Class cls, SEL sel, const Signature* wanted);

namespace detail {
[[noreturn]] void unrecognized(const Object* self, SEL sel);
[[noreturn]] void mismatch(const Object* self, SEL sel, const Method* m, const Signature* wanted);

// One probe of the class's table; the slow path on a miss or another signature.
[[gnu::always_inline]] inline IMP lookupImp(Object* self, Class cls, SEL sel, const Signature* wanted) {
    const CacheEntry* e = cls->cachedEntry(sel);
    if (e && e->sig == wanted) [[likely]]
        return e->imp;
    return objc_msgLookup(self, cls, sel, wanted);
}

template <class R, class... A>
[[gnu::always_inline]] inline Result<R> sendNormal(Object* self, SEL sel, A... args) {
    if (!self) return Result<R>();
    IMP fn = lookupImp(self, self->isa(), sel, signatureOf<Result<R>, A...>());
    // Each argument is passed on once: moved, not copied (no extra count of a shared object).
    return reinterpret_cast<Result<R> (*)(Object*, SEL, A...)>(fn)(self, sel, std::move(args)...);
}

template <class T>
Object* receiver(const T& r) {
    if constexpr (IsSharedObject<T>::value)
        return r.get();
    else  // the platform has no const objects; a const pointer is a read-only habit of C++ code
        return const_cast<Object*>(static_cast<const Object*>(r));
}

template <class R>
R castResult(id r) {
    if constexpr (IsSharedObject<R>::value && !std::is_same_v<R, id>)
        return std::dynamic_pointer_cast<typename R::element_type>(r);
    else
        return r;
}
}  // namespace detail

// send<R>(receiver, sel, args...): the message, typed by the C++ types of its result and
// arguments, as the phone's code casts objc_msgSend. A null receiver answers zero or null. For
// model code R may be a shared_ptr of a model type, and the result is cast down (null when it
// is of another kind).
template <class R = void, class Recv, class... P>
R send(const Recv& self, SEL sel, P&&... args) {
    Object* obj = detail::receiver(self);
    if constexpr (std::is_void_v<R>) {
        detail::sendNormal<void, Arg<P>...>(obj, sel, detail::normaliseArg(std::forward<P>(args))...);
    } else if constexpr (IsSharedObject<R>::value) {
        return detail::castResult<R>(
            detail::sendNormal<id, Arg<P>...>(obj, sel, detail::normaliseArg(std::forward<P>(args))...));
    } else {
        return detail::sendNormal<R, Arg<P>...>(obj, sel, detail::normaliseArg(std::forward<P>(args))...);
    }
}

// A message to a variadic method (stringWithFormat:, raise:format:): its first `Fixed`
// arguments are the ones it declares, the rest travel as C variable arguments (objects as
// Object*, as the phone passes them).
template <class R, size_t Fixed, class Recv, class... P>
R sendVariadic(const Recv& self, SEL sel, P&&... args) {
    static_assert(Fixed <= sizeof...(P), "fewer arguments than the method declares");
    Object* obj = detail::receiver(self);
    if (!obj) return R();
    auto all = std::make_tuple(detail::normaliseArg(std::forward<P>(args))...);
    using All = decltype(all);
    return [&]<size_t... F, size_t... V>(std::index_sequence<F...>, std::index_sequence<V...>)->R {
        using Fn = Result<R> (*)(Object*, SEL, std::tuple_element_t<F, All>..., ...);
        const Signature* wanted = signatureOf<Result<R>, std::tuple_element_t<F, All>..., VarArgs>();
        Fn fn = reinterpret_cast<Fn>(detail::lookupImp(obj, obj->isa(), sel, wanted));
        if constexpr (std::is_void_v<R>)
            fn(obj, sel, std::get<F>(all)..., std::get<Fixed + V>(all)...);
        else if constexpr (IsSharedObject<R>::value)
            return detail::castResult<R>(fn(obj, sel, std::get<F>(all)..., std::get<Fixed + V>(all)...));
        else
            return fn(obj, sel, std::get<F>(all)..., std::get<Fixed + V>(all)...);
    }
    (std::make_index_sequence<Fixed>{}, std::make_index_sequence<sizeof...(P) - Fixed>{});
}

// A super send, as objc_msgSendSuper: the receiver's method as `super_class` and its
// superclasses implement it.
struct objc_super {
    Object* receiver;
    Class super_class;
};

template <class R = void, class... P>
R objc_msgSendSuper(const objc_super* super, SEL sel, P&&... args) {
    Object* obj = super ? super->receiver : nullptr;
    if (!obj || !super->super_class) return R();
    const Signature* wanted = signatureOf<Result<R>, Arg<P>...>();
    auto fn = reinterpret_cast<Result<R> (*)(Object*, SEL, Arg<P>...)>(
        detail::lookupImp(obj, super->super_class, sel, wanted));
    if constexpr (std::is_void_v<R>)
        fn(obj, sel, detail::normaliseArg(std::forward<P>(args))...);
    else if constexpr (IsSharedObject<R>::value)
        return detail::castResult<R>(fn(obj, sel, detail::normaliseArg(std::forward<P>(args))...));
    else
        return fn(obj, sel, detail::normaliseArg(std::forward<P>(args))...);
}

// Model only: the superclass's implementation, for overrides written in C++ model classes
// (`from` is the class the override belongs to); nothing when the superclasses lack it.
template <class R = void, class... P>
R sendSuper(Object* self, Class from, SEL sel, P&&... args) {
    Class super = from ? from->superclass() : nullptr;
    if (!self || !super || !super->lookup(sel)) return R();
    objc_super s{self, super};
    return objc_msgSendSuper<R>(&s, sel, std::forward<P>(args)...);
}

// alloc and init through the runtime, so replacements of either are seen.
inline id alloc(Class c) { return send<id>(c, "alloc"_sel); }
inline id make(Class c) { return send<id>(c, "new"_sel); }  // [[c alloc] init]

// ---------------------------------------------------------------------------------------------
// Associated objects: safe to replace from one thread while another reads (a reader holds the
// old value or the new one). The policy is the platform's; an assigned value is held weakly
// here (the phone holds a pointer that dangles once the value is gone).

enum objc_AssociationPolicy : uintptr_t {
    OBJC_ASSOCIATION_ASSIGN = 0,
    OBJC_ASSOCIATION_RETAIN_NONATOMIC = 1,
    OBJC_ASSOCIATION_COPY_NONATOMIC = 3,
    OBJC_ASSOCIATION_RETAIN = 01401,
    OBJC_ASSOCIATION_COPY = 01403,
};

extern "C" void objc_setAssociatedObject(Object* obj, const void* key, id value,
                                         objc_AssociationPolicy policy = OBJC_ASSOCIATION_RETAIN_NONATOMIC);
extern "C" id objc_getAssociatedObject(Object* obj, const void* key);

// ---------------------------------------------------------------------------------------------
// Instance variables

// Adds an instance variable to a class made by objc_allocateClassPair before it is registered:
// `size` bytes aligned to 2^`alignment`, of type `types` ("@" an object, "@?" a block, "B",
// "i", "d"...). False for a registered class, a metaclass, or a name the class has already. An
// object or block variable is a cell of the model's own size, whatever `size` says.
extern "C" bool class_addIvar(Class cls, const char* name, size_t size, uint8_t alignment, const char* types);
// By name, in the class or its superclasses; null when none has it.
extern "C" const Ivar* class_getInstanceVariable(Class cls, const char* name);
inline const Ivar* class_getInstanceVariable(Class cls, const std::string& name) {
    return class_getInstanceVariable(cls, name.c_str());
}
inline const char* ivar_getName(const Ivar* v) { return v ? v->name.c_str() : nullptr; }
inline const char* ivar_getTypeEncoding(const Ivar* v) { return v ? v->types.c_str() : nullptr; }
inline ptrdiff_t ivar_getOffset(const Ivar* v) { return v ? v->offset : 0; }
// An object variable's value (a weak one's while its object lives), nil for a scalar one. Set
// stores a strong reference, as object_setIvarWithStrongDefault does.
extern "C" id object_getIvar(Object* obj, const Ivar* ivar);
extern "C" void object_setIvar(Object* obj, const Ivar* ivar, id value);

// Model only: a model class shows a C++ member as an instance variable by name.
void class_exposeIvar(Class c, const char* name, id (*get)(Object*));

// An object or block variable's cell, kept at the variable's offset: a strong object, a weak one
// or a block, one at a time. A block keeps its type's interned identity, the same in every library,
// so that a block read as another type is told apart without the C++ runtime's type information.
class IvarCell {
public:
    IvarCell() = default;

    id object() const { return m_strong ? m_strong : m_weak.lock(); }
    weak_id weak() const { return m_weak; }
    template <class F>
    F block() const {
        return m_blockType == typeOf(static_cast<const F*>(nullptr)) ? *static_cast<const F*>(m_block.get()) : F();
    }

    void store(id value) { replace(IvarCell(std::move(value), {}, {}, nullptr)); }
    void store(weak_id value) { replace(IvarCell({}, std::move(value), {}, nullptr)); }
    template <class F>
    void store(F value) {
        const Signature* type = typeOf(&value);
        replace(IvarCell({}, {}, std::make_shared<F>(std::move(value)), type));
    }

private:
    IvarCell(id strong, weak_id weak, std::shared_ptr<void> block, const Signature* type)
        : m_strong(std::move(strong)), m_weak(std::move(weak)), m_block(std::move(block)), m_blockType(type) {}

    template <class R, class... A>
    static const Signature* typeOf(const std::function<R(A...)>*) {
        return signatureOf<R, A...>();
    }
    // The old value is released after the store: its destructor may send.
    void replace(IvarCell next) {
        IvarCell old = std::move(*this);
        *this = std::move(next);
    }

    id m_strong;
    weak_id m_weak;
    std::shared_ptr<void> m_block;
    const Signature* m_blockType = nullptr;
};

// Model only: throws TypeMismatch for a variable read or written as another type than its
// encoding's (a device header checks nothing, and the extension makes no exception of the model).
extern "C" [[noreturn]] void objc_ivarMismatch(const Ivar* v, const char* wanted);

namespace detail {
// An object or block variable is a cell; any other is its bytes.
template <class T>
constexpr bool isObjectEncoded = Encoding<T>::value[0] == '@';
}  // namespace detail

// Typed instance variables, as the phone's code reads and writes an ivar at its offset:
// ivarValue<bool>(self, ivar). An object variable holds an id (strong), a weak_id (weak) or a
// block (a std::function); reading an id from a weak one gives its object or nil, reading a
// block as another type an empty one. A type other than the variable's throws TypeMismatch.
template <class T>
T ivarValue(Object* obj, const Ivar* v) {
    if (!obj || !v || !obj->ivarStorage()) return T();
    if (std::string_view(Encoding<T>::value) != v->types) objc_ivarMismatch(v, Encoding<T>::value);
    std::byte* at = obj->ivarStorage() + v->offset;
    if constexpr (detail::isObjectEncoded<T>) {
        static_assert(!std::is_same_v<T, Object*>, "an object variable is an id or a weak_id");
        const IvarCell& cell = *reinterpret_cast<const IvarCell*>(at);
        if constexpr (std::is_same_v<T, id>)
            return cell.object();
        else if constexpr (std::is_same_v<T, weak_id>)
            return cell.weak();
        else
            return cell.block<T>();
    } else {
        static_assert(std::is_trivially_copyable_v<T>);
        T value;
        std::memcpy(&value, at, sizeof(T));
        return value;
    }
}

template <class T>
void setIvarValue(Object* obj, const Ivar* v, T value) {
    if (!obj || !v || !obj->ivarStorage()) return;
    if (std::string_view(Encoding<T>::value) != v->types) objc_ivarMismatch(v, Encoding<T>::value);
    std::byte* at = obj->ivarStorage() + v->offset;
    if constexpr (detail::isObjectEncoded<T>) {
        static_assert(!std::is_same_v<T, Object*>, "an object variable is an id or a weak_id");
        reinterpret_cast<IvarCell*>(at)->store(std::move(value));
    } else {
        std::memcpy(at, &value, sizeof(T));
    }
}

// Model only: the root class, registered when the runtime loads.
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
