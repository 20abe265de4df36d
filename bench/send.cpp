// The cost of a message send: cached, through a replaced method and its saved original, against
// a direct C++ virtual call; and a cached send against a virtual call timed in turn.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/Child.h"
#include "runtime/objc.h"

using namespace objc;

namespace {

struct Shape {
    virtual ~Shape() = default;
    virtual int32_t area() const;
};
int32_t Shape::area() const { return 2; }

struct Square : Shape {
    int32_t area() const override;
};
int32_t Square::area() const { return 4; }

// Opaque to the optimiser, so that the call below stays a virtual dispatch.
__attribute__((noipa)) Shape* makeShape(int kind) {
    if (kind == 0) return new Shape;
    return new Square;
}

struct Box : Object {
    int32_t m_side = 2;
};

// A class five levels deep with many methods, so that a cached send is shown not to depend on
// either.
Class deepClass() {
    static Class c = [] {
        Class k = objc_defineClass<Box>("BenchBase", NSObjectClass());
        class_defineMethod(k, "area"_sel, imp([](Box* self, SEL) { return self->m_side * self->m_side; }));
        for (int i = 0; i < 200; i++)
            class_defineMethod(k, sel_registerName("filler" + std::to_string(i)), imp([](Box*, SEL) {}));
        for (int depth = 1; depth <= 5; depth++) k = objc_defineClass("BenchLevel" + std::to_string(depth), k);
        return k;
    }();
    return c;
}

Original<int32_t()> g_original;

Class hookedClass() {
    static Class c = [] {
        Class k = objc_defineClass<Box>("BenchHooked", NSObjectClass());
        class_defineMethod(k, "area"_sel, imp([](Box* self, SEL) { return self->m_side * self->m_side; }));
        MSHookMessageEx(k, "area"_sel, imp([](Object* self, SEL cmd) { return g_original(self, cmd) + 1; }),
                        &g_original);
        return k;
    }();
    return c;
}

// The object's type is hidden from the optimiser, and the build turns speculative
// devirtualisation off for this file: a true virtual dispatch.
void VirtualCall(benchmark::State& state) {
    std::unique_ptr<Shape> s(makeShape(1));
    Shape* p = s.get();
    for (auto _ : state) benchmark::DoNotOptimize(p->area());
}
BENCHMARK(VirtualCall);

void CachedSend(benchmark::State& state) {
    id obj = make(deepClass());
    Object* o = obj.get();
    SEL area = "area"_sel;
    for (auto _ : state) benchmark::DoNotOptimize(send<int32_t>(o, area));
}
BENCHMARK(CachedSend);

void SendThroughReplacement(benchmark::State& state) {
    id obj = make(hookedClass());
    Object* o = obj.get();
    SEL area = "area"_sel;
    for (auto _ : state) benchmark::DoNotOptimize(send<int32_t>(o, area));
}
BENCHMARK(SendThroughReplacement);

void SavedOriginal(benchmark::State& state) {
    id obj = make(hookedClass());
    Object* o = obj.get();
    SEL area = "area"_sel;
    for (auto _ : state) benchmark::DoNotOptimize(g_original(o, area));
}
BENCHMARK(SavedOriginal);

// The two timed in turn, a block of each per iteration, so that both see the machine alike: on a
// shared or virtual machine the speed drifts over seconds, more than separate runs differ. The
// ratio of the blocks' medians is the figure; the time reported is the sends'.
void SendVsVirtual(benchmark::State& state) {
    constexpr int kBlock = 4000;
    std::unique_ptr<Shape> s(makeShape(1));
    Shape* p = s.get();
    id obj = make(deepClass());
    Object* o = obj.get();
    SEL area = "area"_sel;
    using Clock = std::chrono::steady_clock;
    std::vector<double> sends, calls;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kBlock; i++) benchmark::DoNotOptimize(p->area());
        auto middle = Clock::now();
        for (int i = 0; i < kBlock; i++) benchmark::DoNotOptimize(send<int32_t>(o, area));
        auto end = Clock::now();
        calls.push_back(std::chrono::duration<double>(middle - start).count());
        sends.push_back(std::chrono::duration<double>(end - middle).count());
        state.SetIterationTime(sends.back() / kBlock);
    }
    if (!calls.empty()) state.counters["vs_virtual"] = bench::median(sends) / bench::median(calls);
}
BENCHMARK(SendVsVirtual)->UseManualTime()->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
