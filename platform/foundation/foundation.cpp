// Registration of Foundation's service classes, and Key-Value reading on every object.
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSSortDescriptor.h"
#include "platform/foundation/NSUserDefaults.h"

using namespace objc;

namespace {

// valueForKey: (NSString) -> id: the method named as the key (a number for a scalar result),
// else the instance variable "_key" or "key"; an unknown key raises, as on the platform.
id valueForKey(Object* self, SEL, Object* keyObject) {
    const std::string& key = ns::text(keyObject);
    Class c = object_getClass(self);
    SEL sel = key.empty() ? nullptr : sel_registerName(key);
    if (const Method* m = sel ? c->lookup(sel) : nullptr) {
        const Signature* sig = m->sig;
        if (sig == signatureOf<id>()) return send<id>(self, sel);
        if (sig == signatureOf<bool>()) return ns::boolean(send<bool>(self, sel));
        if (sig == signatureOf<int32_t>()) return ns::integer(send<int32_t>(self, sel));
        if (sig == signatureOf<uint32_t>()) return ns::integer(send<uint32_t>(self, sel));
        if (sig == signatureOf<int64_t>()) return ns::integer(send<int64_t>(self, sel));
        if (sig == signatureOf<uint64_t>()) return ns::integer(static_cast<int64_t>(send<uint64_t>(self, sel)));
        if (sig == signatureOf<double>()) return ns::real(send<double>(self, sel));
        if (sig == signatureOf<float>()) return ns::real(send<float>(self, sel));
    }
    if (const Ivar* iv = class_getInstanceVariable(c, "_" + key)) return object_getIvar(self, iv);
    if (const Ivar* iv = class_getInstanceVariable(c, key)) return object_getIvar(self, iv);
    raise("NSUnknownKeyException", std::string("[<") + class_getName(c) +
                                       "> valueForUndefinedKey:]: this class is not key value " +
                                       "coding-compliant for the key " + key + ".");
}

}  // namespace

void registerFoundationClasses() {
    static const bool done = [] {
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
        return true;
    }();
    (void)done;
}
