// Registration of Foundation's service classes, exceptions, and Key-Value reading on every object.
#include <cstdarg>

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSSortDescriptor.h"
#include "platform/foundation/NSUserDefaults.h"

using namespace objc;

namespace {

// valueForKey: (NSString) -> id: the method named as the key (a number for a scalar result),
// else the instance variable "_key" or "key"; an unknown key raises, as on the platform.
id valueForKey(Object* self, SEL, Object* keyObject) {
    // The text is empty for a key that is not a string; sel is then null and no method is looked
    // up.
    const std::string& key = ns::text(keyObject);
    Class c = object_getClass(self);
    SEL sel = key.empty() ? nullptr : sel_registerName(key);
    if (const Method* m = sel ? c->lookup(sel) : nullptr) {
        const Signature* sig = m->sig;
        // Signatures are compared by address, and the match picks the type argument of send,
        // because the call must use the return type the method was defined with. A method with
        // another signature, say one that takes an argument, falls through to the instance
        // variables.
        if (sig == signatureOf<id>()) return send<id>(self, sel);
        if (sig == signatureOf<bool>()) return ns::boolean(send<bool>(self, sel));
        if (sig == signatureOf<int32_t>()) return ns::integer(send<int32_t>(self, sel));
        if (sig == signatureOf<uint32_t>()) return ns::integer(send<uint32_t>(self, sel));
        if (sig == signatureOf<int64_t>()) return ns::integer(send<int64_t>(self, sel));
        // NSNotFound is INT64_MAX, so it survives this cast unchanged.
        if (sig == signatureOf<uint64_t>()) return ns::integer(static_cast<int64_t>(send<uint64_t>(self, sel)));
        if (sig == signatureOf<double>()) return ns::real(send<double>(self, sel));
        if (sig == signatureOf<float>()) return ns::real(send<float>(self, sel));
    }
    // The underscored name wins when a class has both: for the key "title", "_title" is tried
    // before "title".
    if (const Ivar* iv = class_getInstanceVariable(c, "_" + key)) return object_getIvar(self, iv);
    if (const Ivar* iv = class_getInstanceVariable(c, key)) return object_getIvar(self, iv);
    raise("NSUnknownKeyException", std::string("[<") + class_getName(c) +
                                       "> valueForUndefinedKey:]: this class is not key value " +
                                       "coding-compliant for the key " + key + ".");
}

// NSException: exceptionWithName:reason:userInfo:, raise, name, reason, and the variadic
// raise:format:. Raising throws the runtime's exception type with the name and reason.
class NSException : public Object {
public:
    id m_name, m_reason;
};

// The reason is built and va_end called before raise, which throws and would skip anything after
// it.
void raiseFormat(Object*, SEL, Object* name, Object* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string reason = ns::formatV(ns::text(fmt), ap);
    va_end(ap);
    raise(ns::text(name), reason);
}

void registerExceptions() {
    Class k = objc_defineClass<NSException>("NSException", NSObjectClass());
    class_defineClassMethod(k, "exceptionWithName:reason:userInfo:"_sel,
                            imp([](ClassObject* cls, SEL, Object* name, Object* reason, Object*) -> id {
                                // alloc takes the class that got the message, so a subclass yields
                                // its own kind. The cast below relies on that class deriving from
                                // NSException.
                                id e = send<id>(alloc(cls), "init"_sel);
                                auto* exception = static_cast<NSException*>(e.get());
                                // self() turns the raw argument into an id that the exception can
                                // hold; nil stays nil.
                                exception->m_name = name ? name->self() : id();
                                exception->m_reason = reason ? reason->self() : id();
                                return e;
                            }));
    class_defineClassMethod(k, "raise:format:"_sel, imp(&raiseFormat));
    class_defineMethod(k, "raise"_sel,
                       imp([](NSException* e, SEL) { raise(ns::text(e->m_name), ns::text(e->m_reason)); }));
    class_defineMethod(k, "name"_sel, imp([](NSException* e, SEL) { return e->m_name; }));
    class_defineMethod(k, "reason"_sel, imp([](NSException* e, SEL) { return e->m_reason; }));
}

}  // namespace

void registerFoundationClasses() {
    // The initialiser of a function-local static runs once, even when several threads call, so a
    // repeated call defines nothing twice.
    static const bool done = [] {
        // This version serves the classes that define none of their own. The dictionary's hides
        // it, so that the key "count" gives the entry of that name and not the number of entries.
        class_defineMethod(NSObjectClass(), "valueForKey:"_sel, imp(&valueForKey));
        // A dictionary's values are its keys' objects.
        class_defineMethod(ns::NSDictionaryClass(), "valueForKey:"_sel,
                           imp([](NSDictionary* d, SEL, Object* key) -> id { return d->get(ns::text(key)); }));
        NSUserDefaultsClass();
        NSNotificationClass();
        NSNotificationCenterClass();
        NSFileManagerClass();
        NSBundleClass();
        NSSortDescriptorClass();
        registerExceptions();
        return true;
    }();
    (void)done;
}
