/*
 * Exercises the Objective-C style runtime through its public calls: classes are defined by name,
 * given methods as lambdas wrapped in imp, instantiated with make and driven with send. Classes
 * are looked up by name across the whole process, so the tests share two lazily built counter
 * classes or define names of their own. Those two shared classes stay unhooked and unextended,
 * because other tests count on their plain answers. A hook that calls its original keeps it in a
 * static Original, since a lambda without captures cannot reach an automatic local.
 */
#include "runtime/objc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

using namespace objc;

namespace {

// The C++ object behind the test classes. m_value starts at 0, and the expected numbers below
// build on that, such as 100 from a fresh object whose hook adds 100.
struct Counter : Object {
    int m_value = 0;
};

// The static local runs its initializer once, even when threads race to it, so the name is defined
// a single time and callers get the same Class.
Class counterClass() {
    static Class c = [] {
        Class k = objc_defineClass<Counter>("TestCounter", NSObjectClass());
        // The lambda's own signature fixes the types a send must use: value answers int, which
        // send<int32_t> matches, and add: takes an int32_t.
        class_defineMethod(k, "value"_sel, imp([](Counter* self, SEL) { return self->m_value; }));
        class_defineMethod(k, "add:"_sel, imp([](Counter* self, SEL, int32_t n) { self->m_value += n; }));
        return k;
    }();
    return c;
}

// Adds no methods and names no C++ type. Whatever it answers comes from the superclass, and the
// method list test relies on its own list being empty.
Class subCounterClass() {
    static Class c = objc_defineClass("TestSubCounter", counterClass());
    return c;
}

}  // namespace

TEST(Runtime, ClassesByNameAndKindTests) {
    Class k = counterClass();
    Class sub = subCounterClass();
    // The lookup succeeds because counterClass() has already run above; until its first call the
    // name is not defined.
    EXPECT_EQ(objc_getClass("TestCounter"), k);
    EXPECT_EQ(objc_getClass("NoSuchClass"), nullptr);
    id obj = make(sub);
    ASSERT_TRUE(obj);
    EXPECT_TRUE(isKindOfClass(obj, k));
    EXPECT_TRUE(isKindOfClass(obj, NSObjectClass()));
    EXPECT_FALSE(isMemberOfClass(obj, k));
    EXPECT_TRUE(isMemberOfClass(obj, sub));
    // The unknown name gives a null Class, and the kind test must answer false for it rather than
    // fail.
    EXPECT_FALSE(isKindOfClass(obj, objc_getClass("NoSuchClass")));
    EXPECT_TRUE(send<bool>(obj, "isKindOfClass:"_sel, k));
    EXPECT_TRUE(send<bool>(obj, "respondsToSelector:"_sel, "add:"_sel));
    EXPECT_FALSE(send<bool>(obj, "respondsToSelector:"_sel, "subtract:"_sel));
    // The subclass was defined without a C++ type, so its instances must still be built as the
    // superclass's Counter for the casts in the methods to hold.
    EXPECT_TRUE(dynamic_cast<Counter*>(obj.get()));
}

TEST(Runtime, SendIsTypedAndNilAnswersZero) {
    id obj = make(counterClass());
    send(obj, "add:"_sel, int32_t{5});
    EXPECT_EQ(send<int32_t>(obj, "value"_sel), 5);
    // Argument types are compared, not converted: 5.0 is a double where add: takes int32_t, so the
    // send throws. This is why integer arguments are written as int32_t{5}.
    EXPECT_THROW(send(obj, "add:"_sel, 5.0), TypeMismatch);
    EXPECT_THROW(send(obj, "nothing"_sel), Exception);
    // A nil receiver answers the zero of the requested type, or does nothing for void. No method
    // is needed, so a selector that would throw on a live object passes here.
    id none;
    EXPECT_EQ(send<int32_t>(none, "value"_sel), 0);
    EXPECT_EQ(send<id>(none, "anything"_sel), nullptr);
    send(none, "add:"_sel, int32_t{1});
}

TEST(Runtime, ReplacementSavesTheOriginalAndInheritedMethodsCallSuper) {
    Class base = objc_defineClass<Counter>("HookBase", NSObjectClass());
    class_defineMethod(base, "value"_sel, imp([](Counter* self, SEL) { return self->m_value; }));
    Class sub = objc_defineClass("HookSub", base);

    // The hook writes the previous implementation here and the lambda calls it with the same self
    // and cmd. It has to outlive the hook, which stays on the class after the test body ends.
    static Original<int32_t()> baseOriginal;
    MSHookMessageEx(base, "value"_sel, imp([](Object* self, SEL cmd) { return baseOriginal(self, cmd) + 100; }),
                    &baseOriginal);
    ASSERT_TRUE(baseOriginal);

    static Original<int32_t()> subOriginal;
    // HookSub has no value method of its own, so its original leads to whatever HookBase answers,
    // hook included, and the base method itself stays unchanged.
    MSHookMessageEx(sub, "value"_sel, imp([](Object* self, SEL cmd) { return subOriginal(self, cmd) * 2; }),
                    &subOriginal);
    ASSERT_TRUE(subOriginal);

    id b = make(base);
    id s = make(sub);
    // Only s is given a value. The base instance keeps 0 and answers 0 + 100.
    static_cast<Counter*>(s.get())->m_value = 1;
    EXPECT_EQ(send<int32_t>(b, "value"_sel), 100);
    EXPECT_EQ(send<int32_t>(s, "value"_sel), 202);  // (1 + 100) * 2: the override reaches the hooked base

    static Original<void()> missing;
    // Hooking a selector the class does not answer leaves the original empty, and so does hooking
    // a null class below. Neither case throws, so a caller has to test the Original before using
    // it.
    MSHookMessageEx(base, "noSuchMethod"_sel, imp([](Object*, SEL) {}), &missing);
    EXPECT_FALSE(missing);
    MSHookMessageEx(objc_getClass("NoSuchClass"), "value"_sel, imp([](Object*, SEL) { return 0; }), &missing);
    EXPECT_FALSE(missing);
}

TEST(Runtime, AddMethodChecksTheTypeEncoding) {
    Class k = objc_defineClass<Counter>("AddTarget", NSObjectClass());
    // In the encoding v is the void result, @ the receiver, : the selector and B a bool argument.
    // It has to agree with the signature carried by imp.
    EXPECT_TRUE(class_addMethod(k, "flag:"_sel, imp([](Object*, SEL, bool) {}), "v@:B"));
    // A second add under the same selector is refused with false, and the first method stays.
    // Replacing one takes a hook.
    EXPECT_FALSE(class_addMethod(k, "flag:"_sel, imp([](Object*, SEL, bool) {}), "v@:B"));
    // Here the encoding says int while the lambda takes bool. That disagreement throws, unlike the
    // duplicate, which only returns false.
    EXPECT_THROW(class_addMethod(k, "other:"_sel, imp([](Object*, SEL, bool) {}), "v@:i"), TypeMismatch);
    EXPECT_TRUE(class_addMethod(k, "five:"_sel, imp([](Object*, SEL, bool, bool, bool, bool, bool) {}), "v@:BBBBB"));
    EXPECT_TRUE(class_addMethod(k, "thing"_sel, imp([](Object* self, SEL) -> id { return self->self(); }), "@@:"));
    EXPECT_FALSE(class_addMethod(nullptr, "thing"_sel, imp([](Object*, SEL) {}), "v@:"));
    // A bare function pointer carries no signature the sends could be checked against.
    void (*bare)(Object*, SEL) = [](Object*, SEL) {};
    EXPECT_THROW(class_addMethod(k, "bare"_sel, reinterpret_cast<IMP>(bare), "v@:"), TypeMismatch);
    EXPECT_THROW(MSHookMessageEx(k, "flag:"_sel, reinterpret_cast<IMP>(bare), nullptr), TypeMismatch);
    // This implementation does carry a signature, but it takes int32_t where the existing flag:
    // takes bool, so the hook is refused instead of changing what callers must pass.
    EXPECT_THROW(MSHookMessageEx(k, "flag:"_sel, imp([](Object*, SEL, int32_t) {}), nullptr), TypeMismatch);
}

// The original of a method the hooked class only inherited is what the superclass gives at the
// time of the call: a later replacement or override above it is seen, as the hooking library's
// trampoline sees it.
TEST(Runtime, AnInheritedOriginalFollowsLaterChangesAbove) {
    Class base = objc_defineClass<Counter>("FollowBase", NSObjectClass());
    class_defineMethod(base, "value"_sel, imp([](Counter* self, SEL) { return self->m_value; }));
    Class middle = objc_defineClass("FollowMiddle", base);
    Class leaf = objc_defineClass("FollowLeaf", middle);

    static Original<int32_t()> leafOriginal;
    // Neither FollowLeaf nor FollowMiddle defines value, so the original climbs to FollowBase: 3 *
    // 2 = 6.
    MSHookMessageEx(leaf, "value"_sel, imp([](Object* self, SEL cmd) { return leafOriginal(self, cmd) * 2; }),
                    &leafOriginal);
    id l = make(leaf);
    static_cast<Counter*>(l.get())->m_value = 3;
    EXPECT_EQ(send<int32_t>(l, "value"_sel), 6);

    static Original<int32_t()> baseOriginal;
    MSHookMessageEx(base, "value"_sel, imp([](Object* self, SEL cmd) { return baseOriginal(self, cmd) + 10; }),
                    &baseOriginal);
    // The base hook was installed after the leaf's, yet it is seen: (3 + 10) * 2 = 26. An original
    // captured as a fixed pointer would still give 6.
    EXPECT_EQ(send<int32_t>(l, "value"_sel), 26);
    // FollowMiddle now answers 100 without calling its superclass, so the leaf gives 100 * 2 = 200
    // and the base's + 10 no longer takes part.
    EXPECT_TRUE(class_addMethod(middle, "value"_sel, imp([](Object*, SEL) { return int32_t{100}; }), "i@:"));
    EXPECT_EQ(send<int32_t>(l, "value"_sel), 200);
    EXPECT_EQ(send<int32_t>(make(base), "value"_sel), 10) << "the base's own hook is untouched";
}

TEST(Runtime, ClassMethodsAndInitialize) {
    static int initialized = 0;
    Class k = objc_defineClass<Counter>("InitTarget", NSObjectClass());
    // A subclass that inherits initialize can run it with itself as cls, so the comparison counts
    // only the run for InitTarget.
    class_defineClassMethod(k, "initialize"_sel, imp([](ClassObject* cls, SEL) {
                                if (cls == objc_getClass("InitTarget")) initialized++;
                            }));
    class_defineClassMethod(k, "answer"_sel, imp([](ClassObject*, SEL) { return int32_t{42}; }));
    // Defining the class and its methods must not count as using it. The first message, sent just
    // below, is what runs initialize, and creating an instance afterwards does not run it again.
    EXPECT_EQ(initialized, 0);
    EXPECT_EQ(send<int32_t>(k, "answer"_sel), 42);
    EXPECT_EQ(initialized, 1);
    make(k);
    EXPECT_EQ(initialized, 1);
    // Class methods live on the metaclass, which is the isa of the class, so that is where alloc
    // is looked for.
    EXPECT_TRUE(class_respondsToSelector(k->isa(), "alloc"_sel));
}

TEST(Runtime, AssociatedObjectsLiveWithTheirObject) {
    // The key is the address of this variable, not its content. Being static keeps that address
    // unique and valid for as long as the association exists.
    static char key;
    weak_id watched;
    {
        id owner = make(counterClass());
        id value = make(counterClass());
        watched = value;
        objc_setAssociatedObject(owner.get(), &key, value);
        // Drops the last strong reference held by the test, leaving the association as the sole
        // owner. The weak reference then shows whether the association really retains.
        value.reset();
        EXPECT_FALSE(watched.expired());
        EXPECT_EQ(objc_getAssociatedObject(owner.get(), &key), watched.lock());
    }
    EXPECT_TRUE(watched.expired());
}

// Values set, replaced and cleared in any order under several keys each read back as last set,
// and every value cleared or left at the object's end is released.
TEST(Runtime, AssociatedObjectsUnderManyKeys) {
    // Five elements give five distinct addresses, hence five separate keys on one object.
    static char keys[5];
    // Weak references, so recording a value here does not keep it alive and expiry can be checked
    // later.
    std::vector<weak_id> watched;
    {
        id owner = make(counterClass());
        // A model of what each key should hold, updated in step with the object. It holds strong
        // references too, so a value is free to go only once both the model and the object have
        // let go of it.
        std::map<int, id> expected;
        // Changes one key, then reads back all five, so that a change which disturbs another key
        // is caught at the step that caused it. An empty id clears the key.
        auto set = [&](int k, bool withValue) {
            id value = withValue ? make(counterClass()) : id();
            if (value) watched.push_back(value);
            objc_setAssociatedObject(owner.get(), &keys[k], value);
            if (value)
                expected[k] = value;
            else
                expected.erase(k);
            for (int i = 0; i < 5; i++) {
                auto it = expected.find(i);
                // A failed ASSERT_EQ returns from this lambda only; the loop over the steps
                // carries on.
                ASSERT_EQ(objc_getAssociatedObject(owner.get(), &keys[i]), it == expected.end() ? id() : it->second)
                    << "key " << i << " after setting key " << k;
            }
        };
        // The order covers replacing a key (3), clearing and refilling (0, 1, 2) and emptying the
        // object completely: after the second {0, false} nothing is set, and the last step leaves
        // key 2 alone.
        const std::vector<std::pair<int, bool>> steps = {
            {0, true},  {1, true}, {2, true},  {3, true},  {1, false}, {0, false}, {4, true},  {3, true},
            {2, false}, {0, true}, {4, false}, {3, false}, {1, true},  {1, false}, {0, false}, {2, true},
        };
        for (auto [k, withValue] : steps) set(k, withValue);
        ASSERT_EQ(expected.size(), 1u);
        for (const weak_id& w : watched) {
            // The value under key 2 is the one survivor of the nine created. Others must have
            // expired while the owner is still alive, not merely when it is destroyed.
            if (w.lock() != expected[2]) {
                EXPECT_TRUE(w.expired()) << "a replaced or cleared value is released";
            }
        }
    }
    // Owner and model are both gone here, so the value left under key 2 must have been released as
    // well.
    for (const weak_id& w : watched) EXPECT_TRUE(w.expired());
}

// One thread keeps replacing an association while another reads it. A read must give nil or a
// complete, retained object, never one that the writer has just released.
TEST(Runtime, AssociatedObjectReplacedWhileRead) {
    static char key;
    id owner = make(counterClass());
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; i++) {
            id v = make(counterClass());
            // Set before the object is associated, so 7 is the only value a reader can rightly
            // find.
            static_cast<Counter*>(v.get())->m_value = 7;
            objc_setAssociatedObject(owner.get(), &key, v);
        }
        stop = true;
    });
    long seen = 0;
    while (!stop) {
        // v holds its own strong reference, which keeps the object alive through the check even if
        // the writer replaces it in the meantime.
        id v = objc_getAssociatedObject(owner.get(), &key);
        if (v) {
            ASSERT_EQ(static_cast<Counter*>(v.get())->m_value, 7);
            seen++;
        }
    }
    writer.join();
    // No minimum is asked for, because the writer may finish before the reader gets a single
    // value.
    EXPECT_GE(seen, 0);
}

// First sends from several threads fill one class's cache while the others send through it, and
// a replacement halfway empties it: every send answers its own method, then the replacement.
TEST(Runtime, ConcurrentSendsStayRightAsTheCacheFillsAndEmpties) {
    constexpr int kMethods = 300;
    Class k = objc_defineClass("ManySelectors", counterClass());
    std::vector<SEL> sels;
    for (int i = 0; i < kMethods; i++) {
        sels.push_back(sel_registerName(("m" + std::to_string(i)).c_str()));
        // One lambda serves all 300 selectors and works out its answer from the selector's name:
        // for m42 it skips the m and returns 42.
        class_defineMethod(k, sels.back(),
                           imp([](Object*, SEL cmd) { return int32_t(std::atoi(sel_getName(cmd) + 1)); }));
    }
    id obj = make(k);
    static Original<int32_t()> original;
    std::atomic<bool> replaced{false};
    std::atomic<int> wrong{0};
    auto sendAll = [&](int thread) {
        for (int round = 0; round < 20; round++)
            for (int n = 0; n < kMethods; n++) {
                // 7 shares no factor with 300, so a round visits every index once. Thread 1 in
                // round 0 starts 31, 38, 45.
                int i = (n * 7 + thread * 31 + round) % kMethods;  // each thread in its own order
                // Read before the send, and paired with the release store made after the hook. If
                // it is true the hook is in place, so m5 must answer 1005.
                bool after = replaced.load(std::memory_order_acquire);
                int32_t got = send<int32_t>(obj, sels[i]);
                int32_t want = i == 5 && after ? 1005 : i;
                // If the flag was still false, the hook may have landed between the load and the
                // send, so 5 and 1005 are both right for m5. Once the flag was seen as true, a
                // plain 5 is an error.
                if (got != want && !(i == 5 && !after && got == 1005)) wrong++;
            }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) threads.emplace_back(sendAll, t);
    // Gives the threads time to begin filling the cache, so the replacement is likely to arrive in
    // the middle of their sends.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Another thread can enter the new method before this call returns, so original has to be
    // filled by the time the replacement can be reached.
    MSHookMessageEx(k, sels[5], imp([](Object* self, SEL cmd) { return original(self, cmd) + 1000; }), &original);
    replaced.store(true, std::memory_order_release);
    // This thread joins in as number 4. It sends after the store, so it expects 1005 from m5
    // throughout.
    sendAll(4);
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int i = 0; i < kMethods; i++) EXPECT_EQ(send<int32_t>(obj, sels[i]), i == 5 ? 1005 : i) << i;
}

TEST(Runtime, InstanceVariablesByName) {
    Class k = objc_defineClass<Counter>("IvarTarget", NSObjectClass());
    // Ties a variable name to a getter on the C++ object instead of to added storage. Here the
    // getter returns the object itself, so reading the variable must give obj.
    class_exposeIvar(k, "_self", [](Object* o) -> id { return o->self(); });
    Class sub = objc_defineClass("IvarSub", k);
    id obj = make(sub);
    // The variable was exposed on the superclass, so the lookup has to climb from IvarSub to find
    // it.
    const Ivar* iv = class_getInstanceVariable(sub, "_self");
    ASSERT_TRUE(iv);
    EXPECT_EQ(object_getIvar(obj.get(), iv), obj);
    EXPECT_EQ(class_getInstanceVariable(sub, "_other"), nullptr);
}

// A class made at run time under a model class, as an extension makes its own: its state in
// added instance variables, its methods added with type encodings, super sends to the model
// class's implementation.
TEST(Runtime, AClassPairUnderAModelClass) {
    Class base = counterClass();
    Class k = objc_allocateClassPair(base, "PairCounter", 0);
    ASSERT_TRUE(k);
    EXPECT_EQ(objc_allocateClassPair(base, "PairCounter", 0), nullptr) << "the name is taken until registered";
    EXPECT_EQ(objc_allocateClassPair(base, "TestCounter", 0), nullptr);
    // The fourth argument is the alignment as a power of two: 3 means 8 bytes for an object or a
    // double, 0 means a single byte for the bool.
    EXPECT_TRUE(class_addIvar(k, "_label", sizeof(id), 3, "@"));
    EXPECT_TRUE(class_addIvar(k, "_flag", sizeof(bool), 0, "B"));
    EXPECT_TRUE(class_addIvar(k, "_scale", sizeof(double), 3, "d"));
    // A name already used for a variable of the class is refused, and the metaclass, passed just
    // below, takes no variables at all.
    EXPECT_FALSE(class_addIvar(k, "_flag", sizeof(bool), 0, "B"));
    EXPECT_FALSE(class_addIvar(object_getClass(k), "_meta", sizeof(bool), 0, "B"));
    EXPECT_TRUE(class_addMethod(k, "add:"_sel, imp([](Object* self, SEL cmd, int32_t n) {
                                    // The lookup starts at the superclass of the receiver's class,
                                    // TestCounter for a PairCounter instance. add: with 2
                                    // therefore reaches the model's method as 20.
                                    objc_super super{self, class_getSuperclass(object_getClass(self))};
                                    objc_msgSendSuper(&super, cmd, n * 10);
                                }),
                                "v@:i"));
    EXPECT_EQ(objc_getClass("PairCounter"), nullptr) << "found only once registered";
    // Variables have to be added before this call. It makes the name findable and closes the
    // instance layout.
    objc_registerClassPair(k);
    EXPECT_EQ(objc_getClass("PairCounter"), k);
    EXPECT_FALSE(class_addIvar(k, "_late", sizeof(bool), 0, "B")) << "a registered class takes no more variables";

    id obj = make(k);
    send(obj, "add:"_sel, int32_t{2});
    EXPECT_EQ(send<int32_t>(obj, "value"_sel), 20);

    const Ivar* label = class_getInstanceVariable(k, "_label");
    const Ivar* flag = class_getInstanceVariable(k, "_flag");
    const Ivar* scale = class_getInstanceVariable(k, "_scale");
    ASSERT_TRUE(label && flag && scale);
    EXPECT_STREQ(ivar_getTypeEncoding(flag), "B");
    // Added variables start out as nil, false and 0.0 without any initializer.
    EXPECT_EQ(object_getIvar(obj.get(), label), nullptr);
    EXPECT_FALSE(ivarValue<bool>(obj.get(), flag));
    EXPECT_EQ(ivarValue<double>(obj.get(), scale), 0.0);
    setIvarValue(obj.get(), flag, true);
    setIvarValue(obj.get(), scale, 0.8);
    EXPECT_TRUE(ivarValue<bool>(obj.get(), flag));
    EXPECT_EQ(ivarValue<double>(obj.get(), scale), 0.8);
    // Reads are checked against the declared encoding, so a bool variable asked for as int32_t
    // throws instead of reading neighbouring bytes.
    EXPECT_THROW(ivarValue<int32_t>(obj.get(), flag), TypeMismatch);

    // A subclass of the pair keeps its superclass's variables.
    Class sub = objc_allocateClassPair(k, "PairSub", 0);
    ASSERT_TRUE(class_addIvar(sub, "_more", sizeof(int32_t), 2, "i"));
    objc_registerClassPair(sub);
    id s = make(sub);
    setIvarValue(s.get(), class_getInstanceVariable(sub, "_more"), int32_t{7});
    setIvarValue(s.get(), class_getInstanceVariable(sub, "_flag"), true);
    EXPECT_EQ(ivarValue<int32_t>(s.get(), class_getInstanceVariable(sub, "_more")), 7);
    // flag was looked up on PairCounter and is used on a PairSub instance. It reads the value set
    // through the subclass's own lookup, so both refer to the same storage.
    EXPECT_TRUE(ivarValue<bool>(s.get(), flag));
}

// A class made on demand: the hook runs only for a name nobody has registered, makes the class
// there, and passes other names on to the hook it replaced.
namespace {
// Each hook keeps the one it replaced, and null means there was none. Installation fills these in,
// and the hooks check them before passing a name on.
objc_hook_getClass g_beforeOther = nullptr, g_beforeLate = nullptr;
int g_asked = 0;

// Answers true with the class in *out, or false when neither it nor the hooks before it know the
// name. The count goes up for passed-on names too.
bool makeLateCounter(const char* name, Class* out) {
    g_asked++;
    if (std::string_view(name) == "LateCounter") {
        // Static because a name can be allocated only once: a second objc_allocateClassPair for it
        // would return null.
        static Class k = [] {
            Class c = objc_allocateClassPair(counterClass(), "LateCounter", 0);
            objc_registerClassPair(c);
            return c;
        }();
        *out = k;
        return true;
    }
    return g_beforeLate && g_beforeLate(name, out);
}

// Answers with a class registered under a different name, TestSubCounter, so the class handed back
// need not bear the name that was asked for.
bool makeOtherCounter(const char* name, Class* out) {
    if (std::string_view(name) == "OtherCounter") {
        *out = subCounterClass();
        return true;
    }
    return g_beforeOther && g_beforeOther(name, out);
}
}  // namespace

TEST(Runtime, AGetClassHookMakesAClassWhenItsNameIsFirstAskedFor) {
    Class known = counterClass();
    // The later installation is asked first, so a lookup goes to makeLateCounter, then
    // makeOtherCounter, then whatever was there before. Swapping these lines would reverse the
    // chain and break the check that follows.
    objc_setHook_getClass(&makeOtherCounter, &g_beforeOther);
    objc_setHook_getClass(&makeLateCounter, &g_beforeLate);
    EXPECT_EQ(g_beforeLate, &makeOtherCounter) << "the replaced hook is handed back";

    EXPECT_EQ(objc_getClass("TestCounter"), known);
    EXPECT_EQ(g_asked, 0) << "a registered class is found without the hook";
    Class late = objc_getClass("LateCounter");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(class_getSuperclass(late), known);
    EXPECT_EQ(objc_getClass("LateCounter"), late);
    // Two lookups of LateCounter cost one call of the hook, since the second finds the registered
    // class. This must be checked before the next lookups, which raise the count again.
    EXPECT_EQ(g_asked, 1) << "once made, the class is registered";
    EXPECT_EQ(objc_getClass("OtherCounter"), subCounterClass()) << "passed on to the replaced hook";
    EXPECT_EQ(objc_getClass("NoSuchClass"), nullptr);
    EXPECT_EQ(send<int32_t>(make(late), "value"_sel), 0);
}

// A name is one selector, whichever thread registers it first and however many names come after
// it (far more than a home screen has, so that the table grows while threads register).
TEST(Runtime, SelectorsAreOnePerNameFromEveryThread) {
    constexpr int kNames = 5000, kThreads = 4;
    // Registered ahead of the threads, so its index must be lower than all of theirs, and its
    // pointer must still be valid after the table has grown.
    SEL before = sel_registerName("testSelectorBefore:");
    // Sized in full beforehand. Each thread writes only to its own row, so the results need no
    // lock.
    std::vector<std::vector<SEL>> seen(kThreads, std::vector<SEL>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNames; i++) {
                // 7 shares no factor with 5000, so every thread registers every name, from a
                // different start: thread 1 begins with 1013, 1020, 1027.
                int n = (i * 7 + t * 1013) % kNames;  // each thread in its own order
                seen[t][n] = sel_registerName("testSelector" + std::to_string(n) + ":with:");
            }
        });
    for (auto& th : threads) th.join();
    std::vector<uint32_t> indexes;
    for (int n = 0; n < kNames; n++) {
        // Selectors are compared by pointer, so two threads getting different pointers for one
        // name would make method lookups miss.
        for (int t = 1; t < kThreads; t++) ASSERT_EQ(seen[t][n], seen[0][n]) << n;
        EXPECT_STREQ(sel_getName(seen[0][n]), ("testSelector" + std::to_string(n) + ":with:").c_str());
        EXPECT_EQ(sel_registerName(sel_getName(seen[0][n])), seen[0][n]);
        indexes.push_back(seen[0][n]->index);
    }
    // Sorting brings equal indexes next to each other, which is what adjacent_find needs to spot a
    // duplicate. It also puts the lowest first for the comparison with before.
    std::sort(indexes.begin(), indexes.end());
    EXPECT_EQ(std::adjacent_find(indexes.begin(), indexes.end()), indexes.end()) << "each selector its own index";
    EXPECT_GT(indexes.front(), before->index);
    EXPECT_EQ(sel_registerName("testSelectorBefore:"), before);
    // The literal suffix and the registration call must give the same selector for the same name.
    EXPECT_EQ(sel_registerName(std::string("init")), "init"_sel);
}

// Object variables hold strongly, weakly or a block, and let go of their values with the instance.
TEST(Runtime, ObjectInstanceVariablesOwnTheirValuesAsDeclared) {
    Class k = objc_allocateClassPair(NSObjectClass(), "IvarOwner", 0);
    // _strong and _weak are declared alike. What sets them apart is the type stored later: an id
    // is retained, a weak_id is not. The @? encoding marks a block.
    class_addIvar(k, "_strong", sizeof(id), 3, "@");
    class_addIvar(k, "_weak", sizeof(id), 3, "@");
    class_addIvar(k, "_block", sizeof(void*), 3, "@?");
    objc_registerClassPair(k);
    const Ivar* strong = class_getInstanceVariable(k, "_strong");
    const Ivar* weak = class_getInstanceVariable(k, "_weak");
    const Ivar* block = class_getInstanceVariable(k, "_block");

    weak_id held, watched;
    int calls = 0;
    {
        id owner = make(k);
        id value = make(counterClass());
        held = value;
        object_setIvar(owner.get(), strong, value);
        id other = make(counterClass());
        watched = other;
        // Stored as a weak_id, so this variable does not keep other alive, and resetting the local
        // below releases the object.
        setIvarValue(owner.get(), weak, weak_id(other));
        EXPECT_EQ(object_getIvar(owner.get(), weak), other);
        other.reset();
        EXPECT_EQ(object_getIvar(owner.get(), weak), nullptr) << "a weak variable reads nil once its object is gone";
        value.reset();
        EXPECT_FALSE(held.expired());
        EXPECT_EQ(object_getIvar(owner.get(), strong), held.lock());

        setIvarValue(owner.get(), block, std::function<void()>([&calls] { calls++; }));
        ivarValue<std::function<void()>>(owner.get(), block)();
        EXPECT_EQ(calls, 1);
        // Asking for an object where the encoding says block throws. Asking for a block with
        // another signature, as in the next check, gives an empty function instead.
        EXPECT_THROW(ivarValue<id>(owner.get(), block), TypeMismatch);
        EXPECT_FALSE(ivarValue<std::function<void(id)>>(owner.get(), block)) << "a block read as another type";
        EXPECT_FALSE(ivarValue<weak_id>(owner.get(), strong).lock()) << "a strong variable holds no weak value";

        // The old value goes after the store: what its release runs reads the new one.
        struct ReadsOnRelease {
            ReadsOnRelease(Object* o, const Ivar* v, int* n) : owner(o), var(v), seen(n) {}
            // Runs when the block that owns this object is released. It reads the variable again
            // and calls the block it finds there, so its effect shows which value was in place at
            // that moment.
            ~ReadsOnRelease() {
                if (auto body = ivarValue<std::function<void()>>(owner, var)) {
                    body();
                    (*seen)++;
                }
            }
            // A plain pointer, because a strong reference would form a cycle: the owner holds the
            // block, the block holds this object, and this object would hold the owner.
            Object* owner;
            const Ivar* var;
            int* seen;
        };
        int seen = 0;
        auto reader = std::make_shared<ReadsOnRelease>(owner.get(), block, &seen);
        // std::function copies what it captures, so the block holds a shared_ptr. Capturing the
        // struct itself would run the destructor once for each copy.
        setIvarValue(owner.get(), block, std::function<void()>([reader] {}));
        // Leaves the stored block as the only owner, so the next store is what triggers the
        // destructor.
        reader.reset();
        setIvarValue(owner.get(), block, std::function<void()>([&calls] { calls++; }));
        // Replacing the block released the reader, which found the new counting block and ran it.
        // That makes seen 1 and takes calls from 1 to 2.
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(calls, 2);
    }
    EXPECT_TRUE(held.expired()) << "the instance released its strong variable";
}

namespace {
// A variadic method: the sum of `count` integers.
int64_t sumOf(Object*, SEL, int32_t count, ...) {
    va_list ap;
    va_start(ap, count);
    int64_t total = 0;
    for (int32_t i = 0; i < count; i++) total += va_arg(ap, int);
    va_end(ap);
    return total;
}
}  // namespace

TEST(Runtime, VariadicMethodsAreSentWithTheirFixedArgumentsFirst) {
    Class k = objc_allocateClassPair(NSObjectClass(), "Summer", 0);
    // Adding to the metaclass makes sum: a class method. The encoding covers only the fixed part:
    // q for the int64_t result and i for count.
    ASSERT_TRUE(class_addMethod(object_getClass(k), "sum:"_sel, imp(&sumOf), "q@:i"));
    objc_registerClassPair(k);
    // The 1 says how many arguments are fixed, so 3 is count and 1 + 2 + 39 make 42. The extra
    // parentheses keep the macro from splitting at the template's comma.
    EXPECT_EQ((sendVariadic<int64_t, 1>(k, "sum:"_sel, int32_t{3}, 1, 2, 39)), 42);
    EXPECT_THROW((sendVariadic<int64_t, 1>(k, "sum:"_sel, 3.0, 1)), TypeMismatch);
    EXPECT_THROW(send<int64_t>(k, "sum:"_sel, int32_t{0}), TypeMismatch) << "not a plain send";
}

TEST(Runtime, MethodListsKeepTheOrderOfAdditionAndTheirEncodings) {
    Class k = objc_allocateClassPair(NSObjectClass(), "Listed", 0);
    class_addMethod(k, "b"_sel, imp([](Object*, SEL) {}), "v@:");
    class_addMethod(k, "a:"_sel, imp([](Object*, SEL, bool) {}), "v@:B");
    // This encoding also carries frame offsets. They are accepted when types are checked and must
    // come back unchanged.
    class_addMethod(k, "c"_sel, imp([](Object* self, SEL) -> id { return self->self(); }), "@16@0:8");
    objc_registerClassPair(k);
    unsigned n = 0;
    const Method** list = class_copyMethodList(k, &n);
    ASSERT_EQ(n, 3u);
    // b comes before a: because it was added first; the list is not sorted by name.
    EXPECT_EQ(method_getName(list[0]), "b"_sel);
    EXPECT_EQ(method_getName(list[1]), "a:"_sel);
    EXPECT_STREQ(method_getTypeEncoding(list[1]), "v@:B");
    EXPECT_STREQ(method_getTypeEncoding(list[2]), "@16@0:8");
    EXPECT_EQ(class_getMethodImplementation(k, "a:"_sel), method_getImplementation(list[1]));
    EXPECT_EQ(class_getMethodImplementation(k, "none"_sel), nullptr);
    // The array belongs to the caller and is released with free. The methods it points to are not
    // the caller's to free.
    std::free(list);
    // Inherited methods are not listed, so a class with none of its own gives null and sets n to
    // 0.
    EXPECT_EQ(class_copyMethodList(subCounterClass(), &n), nullptr);
    EXPECT_EQ(n, 0u);
}

TEST(Runtime, AssociationPolicies) {
    static char strongKey, assignKey;
    id owner = make(counterClass());
    weak_id assigned;
    {
        id value = make(counterClass());
        assigned = value;
        objc_setAssociatedObject(owner.get(), &assignKey, value, OBJC_ASSOCIATION_ASSIGN);
        EXPECT_EQ(objc_getAssociatedObject(owner.get(), &assignKey), value);
        // Setting and then clearing a retained association must leave no reference behind,
        // otherwise the value would outlive the scope and the expiry check would fail.
        objc_setAssociatedObject(owner.get(), &strongKey, value, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
        objc_setAssociatedObject(owner.get(), &strongKey, nullptr, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    }
    EXPECT_TRUE(assigned.expired()) << "an assigned value is not kept";
    // The assigned association reads nil once its value is gone, rather than handing out a
    // dangling pointer.
    EXPECT_EQ(objc_getAssociatedObject(owner.get(), &assignKey), nullptr);
    EXPECT_EQ(objc_getAssociatedObject(owner.get(), &strongKey), nullptr);
}

TEST(Runtime, ExceptionCarriesNameAndReason) {
    try {
        raise("NSGenericException", "reason text");
        // Reached only if raise returns, which it must not do.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSGenericException");
        EXPECT_EQ(e.reason(), "reason text");
    }
}
