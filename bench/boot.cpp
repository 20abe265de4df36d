// Boot of the home screen: with the extension against without it, on the sample device and on a
// device of 1,000 apps, and the host's boot with 310 and 3,100 apps.
//
// A home screen boots once per process, so every boot runs in a forked child, which times the
// boot itself (wall time, and the CPU time of all the process's threads). The devices are made
// once and booted once before timing, so that every timed boot reads the same files from a warm
// cache. The configurations are booted in turn, round after round, so that each sees the machine
// as the others do; each reports the median of its rounds. Under callgrind (scripts/bench runs it
// so once more), each configuration boots once and reports the instructions of its boot.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>

#include "bench/Child.h"
#include "platform/foundation/plist.h"
#include "sim/SampleDevice.h"
#include "springboard/SpringBoard.h"

namespace fs = std::filesystem;

namespace {

// Rounds per configuration. The two devices whose ratio with and without the extension is held to
// 1.10x get more, so that a few slow boots move their medians less: with 15 rounds, one run gave
// 1.45x where the runs beside it gave 1.20x. A sample boot takes 4 ms, a 1,000-app one 50.
constexpr int kRounds = 15;

struct Config {
    std::string name;
    int apps;        // installed apps in all; the sample device has 33
    bool extension;  // the extension is installed
    int rounds;
};

const std::vector<Config>& configs() {
    static const std::vector<Config> all = {
        {"sample", 33, true, 6 * kRounds},     {"sample", 33, false, 6 * kRounds},
        {"apps1000", 1000, true, 3 * kRounds}, {"apps1000", 1000, false, 3 * kRounds},
        {"apps310", 310, false, kRounds},      {"apps3100", 3100, false, kRounds / 3},
        {"apps310", 310, true, kRounds},       {"apps3100", 3100, true, kRounds / 3},
    };
    return all;
}

// The sample device with fill apps up to `apps`, placed at the layout's first free places by the
// first boot, and a stack for every twentieth of them (the sample device gets two stacks).
bool writeDevice(const fs::path& device, int apps, bool extension) {
    std::string error;
    if (!sim::writeSampleDevice(device.string(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    std::vector<id> stacks = {ns::strings({"com.apple.mobilesafari", "com.apple.mobilenotes", "com.apple.reminders",
                                           "com.apple.camera", "com.apple.weather"}),
                              ns::strings({"com.apple.Maps", "com.apple.news", "com.apple.podcasts"})};
    int fill = apps - int(sim::sampleApps().size());
    for (int i = 0; i < fill; i++) {
        std::string n = std::to_string(i);
        bench::writeApp(device, "Fill" + n, "com.bench.fill" + n, "Fill " + n);
    }
    for (int i = 0; i + 4 < fill; i += 20) {
        std::vector<std::string> stack;
        for (int k = 0; k < 5; k++) stack.push_back("com.bench.fill" + std::to_string(i + k));
        stacks.push_back(ns::strings(stack));
    }
    if (!extension) fs::remove_all(device / "Library");
    fs::create_directories(device / "var/mobile/Library/Preferences");
    return ns::writePropertyList((device / "var/mobile/Library/Preferences/com.hollowpine.cairn.plist").string(),
                                 ns::dictionary({{"cairnFolders", ns::array(stacks)}}), &error);
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One boot in a child: {wall seconds, CPU seconds}, or under callgrind {instructions}; empty
// when it failed.
std::vector<double> bootOnce(const fs::path& device) {
    return bench::inChild([&]() -> std::vector<double> {
        springboard::BootOptions options;
        options.device = device.string();
        std::string error;
        if (bench::countingInstructions()) {
            bool booted = false;
            double n = bench::instructionsOf([&] { booted = springboard::boot(options, &error); });
            if (booted && n > 0) return {n};
            std::fprintf(stderr, "boot: %s\n", error.c_str());
            return {};
        }
        double cpu = cpuSeconds();
        auto start = std::chrono::steady_clock::now();
        if (!springboard::boot(options, &error)) {
            std::fprintf(stderr, "boot: %s\n", error.c_str());
            return {};
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return {wall, cpuSeconds() - cpu};
    });
}

struct Samples {
    std::vector<double> wall, cpu, instructions;
};

// Every configuration's boots, measured once for the process, in turn.
const std::map<std::string, Samples>& measured() {
    static bench::TempFolder folder("bench-boot");
    static const std::map<std::string, Samples> all = [] {
        std::map<std::string, Samples> out;
        std::map<std::string, fs::path> devices;
        const bool counting = bench::countingInstructions();
        for (const Config& c : configs()) {
            std::string key = c.name + (c.extension ? "/with" : "/without");
            fs::path device = folder.path / key;
            // The first boot lays the extra apps out; counted boots need one boot each after it.
            if (!writeDevice(device, c.apps, c.extension) || bootOnce(device).empty()) continue;
            devices[key] = device;
            if (counting)
                if (std::vector<double> n = bootOnce(device); n.size() == 1) out[key].instructions = n;
        }
        if (counting) return out;
        int rounds = 0;
        for (const Config& c : configs()) rounds = std::max(rounds, c.rounds);
        for (int round = 0; round < rounds; round++)
            for (const Config& c : configs()) {
                std::string key = c.name + (c.extension ? "/with" : "/without");
                if (round >= c.rounds || !devices.count(key)) continue;
                std::vector<double> t = bootOnce(devices[key]);
                if (t.size() != 2) continue;
                out[key].wall.push_back(t[0]);
                out[key].cpu.push_back(t[1]);
            }
        return out;
    }();
    return all;
}

void BM_Boot(benchmark::State& state, const Config& c) {
    std::string key = c.name + (c.extension ? "/with" : "/without");
    auto it = measured().find(key);
    if (it != measured().end() && !it->second.instructions.empty()) {
        for (auto _ : state) state.SetIterationTime(1e-6);
        state.counters["instructions"] = it->second.instructions[0];
        state.SetLabel(std::to_string(c.apps) + " apps, " + (c.extension ? "with" : "without") +
                       " the extension, instructions");
        return;
    }
    if (it == measured().end() || it->second.wall.size() != size_t(c.rounds)) {
        state.SkipWithError("a boot failed");
        for (auto _ : state) state.SetIterationTime(0);
        return;
    }
    const Samples& s = it->second;
    size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(s.wall[i % s.wall.size()]);
        i++;
    }
    state.counters["median_us"] = bench::median(s.wall) * 1e6;
    state.counters["cpu_median_us"] = bench::median(s.cpu) * 1e6;
    state.SetLabel(std::to_string(c.apps) + " apps, " + (c.extension ? "with" : "without") + " the extension");
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const Config& c : configs())
        benchmark::RegisterBenchmark(("BM_Boot/" + c.name + (c.extension ? "/with" : "/without")).c_str(), BM_Boot, c)
            ->UseManualTime()
            ->Iterations(c.rounds)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
