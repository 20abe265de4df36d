// The sub-app test and a settings read with 10 to 10,000 stacks in the list, in the running home
// screen with the extension loaded. The list is replaced whole, so the sub-app test costs the
// same whatever its length; a settings read is a lookup in the domain held in memory. Reading a
// stored list of 10,000 to 100,000 stacks from its binary property list grows with its length.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>

#include "platform/foundation/bplist.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/values.h"
#include "platform/platform.h"
#include "sim/SampleDevice.h"
#include "springboard/SpringBoard.h"

using namespace objc;
namespace fs = std::filesystem;

namespace {

struct Home {
    id controller;
    id icon;  // an app that is a sub-app of the last stack
    bool (*isIconStacked)(Object*);
    bool (*preferencesBool)(const Object*, bool);
};

// One boot per process, on a fresh sample device.
Home& home() {
    static Home h = [] {
        std::string folder = (fs::temp_directory_path() / ("cairn-bench-spine-" + std::to_string(getpid()))).string();
        std::string error;
        if (!sim::writeSampleDevice(folder, &error)) throw std::runtime_error(error);
        springboard::BootOptions options;
        options.device = folder;
        if (!springboard::boot(options, &error)) throw std::runtime_error(error);
        Home out;
        out.controller = send<id>(objc_getClass("CairnIconController"), "sharedInstance"_sel);
        out.isIconStacked = reinterpret_cast<bool (*)(Object*)>(dlsym(RTLD_DEFAULT, "isIconStacked"));
        out.preferencesBool = reinterpret_cast<bool (*)(const Object*, bool)>(dlsym(RTLD_DEFAULT, "PreferencesBool"));
        auto iconForBundleID = reinterpret_cast<id (*)(Object*)>(dlsym(RTLD_DEFAULT, "iconForBundleID"));
        out.icon = iconForBundleID(ns::str("com.apple.weather").get());
        return out;
    }();
    return h;
}

// n stacks of four made-up apps each; the benchmarked app sits in the last one.
void useStacks(int64_t n) {
    std::vector<id> list;
    for (int64_t i = 0; i < n; i++) {
        std::string p = "com.example.parent" + std::to_string(i);
        bool last = i == n - 1;
        list.push_back(ns::strings({p, p + ".a", last ? "com.apple.weather" : p + ".b", p + ".c", p + ".d"}));
    }
    send(home().controller, "setCairnFolders:"_sel, ns::array(std::move(list)));
}

void IsIconStacked(benchmark::State& state) {
    Home& h = home();
    useStacks(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(h.isIconStacked(h.icon.get()));
    state.SetLabel(h.isIconStacked(h.icon.get()) ? "stacked" : "NOT STACKED");
}
BENCHMARK(IsIconStacked)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

void PreferencesBool(benchmark::State& state) {
    Home& h = home();
    useStacks(state.range(0));
    static const ns::String key = ns::str("enabled");
    for (auto _ : state) benchmark::DoNotOptimize(h.preferencesBool(key.get(), true));
}
BENCHMARK(PreferencesBool)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// The domain file of a list of n stacks of two apps each, as the home screen stores it.
void ReadStacksList(benchmark::State& state) {
    platform::load();
    std::vector<id> list;
    for (int64_t i = 0; i < state.range(0); i++) {
        std::string p = "com.example.parent" + std::to_string(i);
        list.push_back(ns::strings({p, p + ".a"}));
    }
    std::string bytes, error;
    if (!ns::bplist::encode(ns::dictionary({{"cairnFolders", ns::array(std::move(list))}}), &bytes, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ns::parsePropertyList(bytes, &error));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ReadStacksList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
