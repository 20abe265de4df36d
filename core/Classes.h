// The extension's own classes, made as the platform's runtime makes a class at run time: a class
// pair under a host superclass named by a string, instance variables for their state, methods
// added with their type encodings, super sends to the host's implementations.
#pragma once

#include <bit>

#include "core/Host.h"

namespace cairn {

// objc_allocateClassPair under the superclass of that name (null when it or the name is
// missing or taken); the caller adds to it and registers it.
inline objc::Class allocateClass(const char* superclass, const char* name) {
    return objc::objc_allocateClassPair(objc::objc_getClass(superclass), name, 0);
}

// An instance variable of the C++ type's size, alignment and encoding.
template <class T>
bool addIvar(objc::Class cls, const char* name) {
    return objc::class_addIvar(cls, name, sizeof(T), static_cast<uint8_t>(std::countr_zero(alignof(T))),
                               objc::Encoding<T>::value);
}

// The variable `Name` of the class `Class`, looked up once (after the class is registered).
template <objc::SelectorName Class, objc::SelectorName Name>
const objc::Ivar* ivar() {
    static const objc::Ivar* const v = objc::class_getInstanceVariable(objc::objc_getClass(Class.text), Name.text);
    return v;
}

// Accessors of a property kept in a variable: an object held strongly, one held weakly (nil once
// it is gone), or a value of type T.
template <objc::SelectorName Class, objc::SelectorName Name>
objc::Imp objectGetter() {
    return objc::imp([](objc::Object* self, objc::SEL) { return objc::object_getIvar(self, ivar<Class, Name>()); });
}
template <objc::SelectorName Class, objc::SelectorName Name>
objc::Imp strongSetter() {
    return objc::imp([](objc::Object* self, objc::SEL, objc::Object* value) {
        objc::object_setIvar(self, ivar<Class, Name>(), value ? value->self() : objc::id());
    });
}
template <objc::SelectorName Class, objc::SelectorName Name>
objc::Imp weakSetter() {
    return objc::imp([](objc::Object* self, objc::SEL, objc::Object* value) {
        objc::setIvarValue(self, ivar<Class, Name>(), value ? objc::weak_id(value->self()) : objc::weak_id());
    });
}
template <class T, objc::SelectorName Class, objc::SelectorName Name>
objc::Imp valueGetter() {
    return objc::imp([](objc::Object* self, objc::SEL) { return objc::ivarValue<T>(self, ivar<Class, Name>()); });
}
template <class T, objc::SelectorName Class, objc::SelectorName Name>
objc::Imp valueSetter() {
    return objc::imp(
        [](objc::Object* self, objc::SEL, T value) { objc::setIvarValue(self, ivar<Class, Name>(), value); });
}

// The superclass's implementation of a method of `cls` (the extension's class that defines it).
template <class R = void, class... A>
R superSend(objc::Class cls, objc::Object* self, objc::SEL sel, A&&... args) {
    objc::objc_super super{self, objc::class_getSuperclass(cls)};
    return objc::objc_msgSendSuper<R>(&super, sel, std::forward<A>(args)...);
}

}  // namespace cairn
