#include "runtime/objc.h"

#include <gtest/gtest.h>

#include <thread>

using namespace objc;

namespace {

struct Counter : Object {
    int m_value = 0;
};

Class counterClass() {
    static Class c = [] {
        Class k = objc_defineClass<Counter>("TestCounter", NSObjectClass());
        class_defineMethod(k, "value"_sel, imp([](Counter* self, SEL) { return self->m_value; }));
        class_defineMethod(k, "add:"_sel, imp([](Counter* self, SEL, int32_t n) { self->m_value += n; }));
        return k;
    }();
    return c;
}

Class subCounterClass() {
    static Class c = objc_defineClass("TestSubCounter", counterClass());
    return c;
}

}  // namespace

TEST(Runtime, ClassesByNameAndKindTests) {
    Class k = counterClass();
    Class sub = subCounterClass();
    EXPECT_EQ(objc_getClass("TestCounter"), k);
    EXPECT_EQ(objc_getClass("NoSuchClass"), nullptr);
    id obj = make(sub);
    ASSERT_TRUE(obj);
    EXPECT_TRUE(isKindOfClass(obj, k));
    EXPECT_TRUE(isKindOfClass(obj, NSObjectClass()));
    EXPECT_FALSE(isMemberOfClass(obj, k));
    EXPECT_TRUE(isMemberOfClass(obj, sub));
    EXPECT_FALSE(isKindOfClass(obj, objc_getClass("NoSuchClass")));
    EXPECT_TRUE(send<bool>(obj, "isKindOfClass:"_sel, k));
    EXPECT_TRUE(send<bool>(obj, "respondsToSelector:"_sel, "add:"_sel));
    EXPECT_FALSE(send<bool>(obj, "respondsToSelector:"_sel, "subtract:"_sel));
    EXPECT_TRUE(dynamic_cast<Counter*>(obj.get()));
}

TEST(Runtime, SendIsTypedAndNilAnswersZero) {
    id obj = make(counterClass());
    send(obj, "add:"_sel, int32_t{5});
    EXPECT_EQ(send<int32_t>(obj, "value"_sel), 5);
    EXPECT_THROW(send(obj, "add:"_sel, 5.0), TypeMismatch);
    EXPECT_THROW(send(obj, "nothing"_sel), Exception);
    id none;
    EXPECT_EQ(send<int32_t>(none, "value"_sel), 0);
    EXPECT_EQ(send<id>(none, "anything"_sel), nullptr);
    send(none, "add:"_sel, int32_t{1});
}

TEST(Runtime, ReplacementSavesTheOriginalAndInheritedMethodsCallSuper) {
    Class base = objc_defineClass<Counter>("HookBase", NSObjectClass());
    class_defineMethod(base, "value"_sel, imp([](Counter* self, SEL) { return self->m_value; }));
    Class sub = objc_defineClass("HookSub", base);

    static Original<int32_t()> baseOriginal;
    MSHookMessageEx(base, "value"_sel, imp([](Object* self, SEL cmd) { return baseOriginal(self, cmd) + 100; }),
                    &baseOriginal);
    ASSERT_TRUE(baseOriginal);

    static Original<int32_t()> subOriginal;
    MSHookMessageEx(sub, "value"_sel, imp([](Object* self, SEL cmd) { return subOriginal(self, cmd) * 2; }),
                    &subOriginal);
    ASSERT_TRUE(subOriginal);

    id b = make(base);
    id s = make(sub);
    static_cast<Counter*>(s.get())->m_value = 1;
    EXPECT_EQ(send<int32_t>(b, "value"_sel), 100);
    EXPECT_EQ(send<int32_t>(s, "value"_sel), 202);  // (1 + 100) * 2: the override reaches the hooked base

    static Original<void()> missing;
    MSHookMessageEx(base, "noSuchMethod"_sel, imp([](Object*, SEL) {}), &missing);
    EXPECT_FALSE(missing);
    MSHookMessageEx(objc_getClass("NoSuchClass"), "value"_sel, imp([](Object*, SEL) { return 0; }), &missing);
    EXPECT_FALSE(missing);
}

TEST(Runtime, AddMethodChecksTheTypeEncoding) {
    Class k = objc_defineClass<Counter>("AddTarget", NSObjectClass());
    EXPECT_TRUE(class_addMethod(k, "flag:"_sel, imp([](Object*, SEL, bool) {}), "v@:B"));
    EXPECT_FALSE(class_addMethod(k, "flag:"_sel, imp([](Object*, SEL, bool) {}), "v@:B"));
    EXPECT_THROW(class_addMethod(k, "other:"_sel, imp([](Object*, SEL, bool) {}), "v@:i"), TypeMismatch);
    EXPECT_TRUE(class_addMethod(k, "five:"_sel, imp([](Object*, SEL, bool, bool, bool, bool, bool) {}), "v@:BBBBB"));
    EXPECT_TRUE(class_addMethod(k, "thing"_sel, imp([](Object* self, SEL) -> id { return self->self(); }), "@@:"));
    EXPECT_FALSE(class_addMethod(nullptr, "thing"_sel, imp([](Object*, SEL) {}), "v@:"));
}

TEST(Runtime, ClassMethodsAndInitialize) {
    static int initialized = 0;
    Class k = objc_defineClass<Counter>("InitTarget", NSObjectClass());
    class_defineClassMethod(k, "initialize"_sel, imp([](ClassObject* cls, SEL) {
                                if (cls == objc_getClass("InitTarget")) initialized++;
                            }));
    class_defineClassMethod(k, "answer"_sel, imp([](ClassObject*, SEL) { return int32_t{42}; }));
    EXPECT_EQ(initialized, 0);
    EXPECT_EQ(send<int32_t>(k, "answer"_sel), 42);
    EXPECT_EQ(initialized, 1);
    make(k);
    EXPECT_EQ(initialized, 1);
    EXPECT_TRUE(class_respondsToSelector(k->isa(), "alloc"_sel));
}

TEST(Runtime, AssociatedObjectsLiveWithTheirObject) {
    static char key;
    weak_id watched;
    {
        id owner = make(counterClass());
        id value = make(counterClass());
        watched = value;
        objc_setAssociatedObject(owner.get(), &key, value);
        value.reset();
        EXPECT_FALSE(watched.expired());
        EXPECT_EQ(objc_getAssociatedObject(owner.get(), &key), watched.lock());
    }
    EXPECT_TRUE(watched.expired());
}

TEST(Runtime, AssociatedObjectReplacedWhileRead) {
    static char key;
    id owner = make(counterClass());
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; i++) {
            id v = make(counterClass());
            static_cast<Counter*>(v.get())->m_value = 7;
            objc_setAssociatedObject(owner.get(), &key, v);
        }
        stop = true;
    });
    long seen = 0;
    while (!stop) {
        id v = objc_getAssociatedObject(owner.get(), &key);
        if (v) {
            ASSERT_EQ(static_cast<Counter*>(v.get())->m_value, 7);
            seen++;
        }
    }
    writer.join();
    EXPECT_GE(seen, 0);
}

TEST(Runtime, InstanceVariablesByName) {
    Class k = objc_defineClass<Counter>("IvarTarget", NSObjectClass());
    class_addIvar(k, "_self", [](Object* o) -> id { return o->self(); });
    Class sub = objc_defineClass("IvarSub", k);
    id obj = make(sub);
    const Ivar* iv = class_getInstanceVariable(sub, "_self");
    ASSERT_TRUE(iv);
    EXPECT_EQ(object_getIvar(obj.get(), iv), obj);
    EXPECT_EQ(class_getInstanceVariable(sub, "_other"), nullptr);
}

TEST(Runtime, ExceptionCarriesNameAndReason) {
    try {
        raise("NSGenericException", "reason text");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSGenericException");
        EXPECT_EQ(e.reason(), "reason text");
    }
}
