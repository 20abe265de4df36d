// Pictures while a stack opens on the full sample device: `frames` at 60 pictures a second for
// one second of the clock. Real time for the same is 1 s; the goal is under 0.1 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "sim/Actions.h"
#include "sim/Defaults.h"
#include "sim/Pictures.h"
#include "sim/SampleDevice.h"
#include "sim/Script.h"
#include "springboard/SpringBoard.h"

namespace fs = std::filesystem;

namespace {

const char* kStacks =
    R"([["com.apple.mobilesafari","com.apple.mobilenotes","com.apple.reminders","com.apple.camera","com.apple.weather"],)"
    R"(["com.apple.Maps","com.apple.news","com.apple.podcasts"]])";

struct Device {
    fs::path folder;
    Device() = default;
    Device(const Device&) = delete;
    ~Device() {
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
};

void fail(const std::string& message) {
    std::cerr << "bench_frames: " << message << "\n";
    std::exit(1);
}

void perform(const std::string& line, const std::string& device) {
    std::vector<sim::Action> actions;
    sim::ScriptError scriptError;
    if (!sim::parseScript(line + "\n", &actions, &scriptError)) fail(line + ": " + scriptError.message);
    std::string error;
    for (const sim::Action& a : actions)
        if (!sim::performAction(a, device, &error)) fail(line + ": " + error);
}

// The sample device with two stacks, booted once for the process.
const Device& bootedDevice() {
    static Device d;
    static bool booted = [] {
        char pattern[] = "/tmp/bench-frames-XXXXXX";
        if (!mkdtemp(pattern)) fail("mkdtemp failed");
        d.folder = pattern;
        std::string error, device = (d.folder / "device").string();
        if (!sim::writeSampleDevice(device, &error)) fail(error);
        id stacks = sim::parseTypedValue("json", kStacks, &error);
        if (!stacks || !sim::writeDomainKey(device, "com.hollowpine.cairn", "cairnFolders", stacks, &error))
            fail(error);
        if (!springboard::boot({device}, &error)) fail(error);
        return true;
    }();
    (void)booted;
    return d;
}

void BM_FramesWhileStackOpens(benchmark::State& state) {
    const Device& d = bootedDevice();
    const std::string device = (d.folder / "device").string();
    std::string error;
    int series = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh folder each time, as `frames` usually writes (replacing files costs the file
        // system a flush, which is not the drawing's).
        const std::string out = (d.folder / ("frames-" + std::to_string(series++))).string();
        perform("swipe up com.apple.mobilesafari", device);
        state.ResumeTiming();
        if (!sim::renderFrames(out, 1.0, 60, &error)) fail(error);
        state.PauseTiming();
        perform("home", device);
        runloop::advance(1);
        state.ResumeTiming();
    }
    state.counters["pictures/s"] =
        benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FramesWhileStackOpens)->Unit(benchmark::kMillisecond);

// One picture of the open stack mid-animation, drawing only (no clock, no files).
void BM_PictureOfOpenStack(benchmark::State& state) {
    const Device& d = bootedDevice();
    const std::string device = (d.folder / "device").string();
    perform("swipe up com.apple.mobilesafari", device);
    runloop::advance(0.1);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string svg = sim::pictureOfScreen();
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    perform("home", device);
    runloop::advance(1);
}
BENCHMARK(BM_PictureOfOpenStack)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
