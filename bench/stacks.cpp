// Opening and closing a stack of four on a full page of 24 icons, with 10 and with 1,000 stacks
// in the list, beside the host opening and closing a folder of four apps on the same page (the
// folder zooms out of its icon and back); the same stack open and close in a process that has
// opened the folder 1,000 times before; and the peak memory after 10 and after 2,000 folder opens.
//
// A home screen boots once per process, so each measurement runs in a forked child that boots its
// own device and hands its figures back. The stack and the folder are timed in turn, one
// open-and-close each, so that both see the same machine: on a shared or virtual machine the
// speed drifts over seconds. The fresh and the aged process are booted in turn, round after round,
// for the same reason. Each open and close lets the clock run 0.6 s, so every animation (0.5 s at
// most) ends and its completion runs, for the stack and the folder alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/Child.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/plist.h"
#include "sim/SampleDevice.h"
#include "springboard/HomeScreen.h"
#include "springboard/SpringBoard.h"

using namespace objc::literals;
namespace fs = std::filesystem;
using bench::writeText;
using bench::xmlStrings;

namespace {

constexpr int kIterations = 200;
constexpr int kWarmUp = 10;
constexpr double kSettle = 0.6;

const std::string kParent = "com.apple.reminders";
const std::vector<std::string> kSubApps = {"com.example.chess", "com.example.tilepuzzle", "com.example.runner",
                                           "com.example.recipes"};

// The sample device with a first page of 24: the sample page's 17 apps, the Utilities folder of
// four, and six more apps; the parent stands in the page's middle.
bool writeDevice(const fs::path& device, int stackCount) {
    std::string error;
    if (!sim::writeSampleDevice(device.string(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    std::vector<std::string> page = {"com.apple.mobilecal",    "com.apple.mobileslideshow", "com.apple.camera",
                                     "com.apple.mobilemail",   "com.apple.mobilenotes",     kParent,
                                     "com.apple.Maps",         "com.apple.weather",         "com.apple.news",
                                     "com.apple.podcasts",     "com.apple.AppStore",        "com.apple.Preferences",
                                     "com.apple.DocumentsApp", "com.apple.facetime",        "FOLDER",
                                     "com.apple.Health",       "com.example.pages",         "com.example.garageband"};
    for (int i = 0; page.size() < 24; i++) {
        std::string id = "com.bench.fill" + std::to_string(i);
        bench::writeApp(device, "Fill" + std::to_string(i), id, "Fill " + std::to_string(i));
        page.push_back(id);
    }
    std::string pageXml = xmlStrings(page);
    const std::string folder =
        "<dict><key>displayName</key><string>Utilities</string><key>listType</key><string>folder</string>"
        "<key>iconLists</key><array>" +
        xmlStrings({"com.apple.calculator", "com.apple.compass", "com.apple.VoiceMemos", "com.apple.measure"}) +
        "</array></dict>";
    const std::string slot = "<string>FOLDER</string>";
    pageXml.replace(pageXml.find(slot), slot.size(), folder);
    std::vector<std::string> second = kSubApps;
    for (const char* id : {"com.example.clips", "com.example.books", "com.example.translate"}) second.push_back(id);
    writeText(
        device / "var/mobile/Library/SpringBoard/IconState.plist",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>buttonBar</key>" +
            xmlStrings({"com.apple.mobilephone", "com.apple.mobilesafari", "com.apple.MobileSMS", "com.apple.Music"}) +
            "<key>iconLists</key><array>" + pageXml + xmlStrings(second) + "</array></dict></plist>\n");

    // The parent's stack amid others whose parents are not on the page.
    std::vector<id> stacks;
    for (int i = 0; i < stackCount - 1; i++) {
        stacks.push_back(ns::strings({"com.bench.other" + std::to_string(i), "com.example.translate"}));
        if (i == stackCount / 2)
            stacks.push_back(ns::strings({kParent, kSubApps[0], kSubApps[1], kSubApps[2], kSubApps[3]}));
    }
    if (stackCount == 1) stacks.push_back(ns::strings({kParent, kSubApps[0], kSubApps[1], kSubApps[2], kSubApps[3]}));
    fs::create_directories(device / "var/mobile/Library/Preferences");
    return ns::writePropertyList((device / "var/mobile/Library/Preferences/com.hollowpine.cairn.plist").string(),
                                 ns::dictionary({{"cairnFolders", ns::array(stacks)}}), &error);
}

// A booted home screen on the benchmark's device, in the child.
struct Home {
    bench::TempFolder folder{"bench-stacks"};
    id parent;
    bool ok = false;

    explicit Home(int stackCount) {
        fs::path device = folder.path / "device";
        std::string error;
        springboard::BootOptions options;
        options.device = device.string();
        if (!writeDevice(device, stackCount) || !springboard::boot(options, &error)) {
            std::fprintf(stderr, "boot: %s\n", error.c_str());
            return;
        }
        parent = springboard::HomeScreen::shared().iconViewOnScreen(kParent);
        ok = bool(parent);
    }

    // What a swipe on the parent sends, to open and then to close; each inside a turn of the main
    // run loop, as the touch that makes it is handled (the folder's open and close alike).
    void stack() {
        inTurn([&] { objc::send(parent, "expandIcon:"_sel, true); });
        runloop::advance(kSettle);
        inTurn([&] { objc::send(parent, "expandIcon:"_sel, true); });
        runloop::advance(kSettle);
    }
    void folderOpenClose() {
        auto& home = springboard::HomeScreen::shared();
        inTurn([&] { home.openFolder("Utilities"); });
        runloop::advance(kSettle);
        inTurn([&] { home.closeFolder(); });
        runloop::advance(kSettle);
    }
    template <class F>
    static void inTurn(F&& f) {
        runloop::TurnScope turn;
        f();
    }
    bool settled() const { return !springboard::HomeScreen::shared().openFolderName(); }
};

template <class F>
double timed(F&& once) {
    auto start = std::chrono::steady_clock::now();
    once();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// In a child: the stack's and the folder's open-and-close times in turn, stack first.
std::vector<double> measureInTurn(int stackCount) {
    return bench::inChild([&]() -> std::vector<double> {
        Home home(stackCount);
        if (!home.ok) return {};
        for (int i = 0; i < kWarmUp; i++) home.stack(), home.folderOpenClose();
        std::vector<double> out;
        for (int i = 0; i < kIterations; i++) {
            out.push_back(timed([&] { home.stack(); }));
            out.push_back(timed([&] { home.folderOpenClose(); }));
        }
        if (!home.settled()) return {};
        return out;
    });
}

struct Times {
    std::vector<double> stack, folder;
};

// One child per list size, shared by the stack's and the folder's benchmark.
const Times& timesFor(int stackCount) {
    static std::map<int, Times> measured;
    auto it = measured.find(stackCount);
    if (it == measured.end()) {
        Times t;
        std::vector<double> both = measureInTurn(stackCount);
        for (size_t i = 0; i + 1 < both.size(); i += 2) t.stack.push_back(both[i]), t.folder.push_back(both[i + 1]);
        it = measured.emplace(stackCount, std::move(t)).first;
    }
    return it->second;
}

bool complete(const std::vector<double>& times, size_t n = kIterations) { return times.size() == n; }

void report(benchmark::State& state, const std::vector<double>& times, size_t n = kIterations) {
    if (!complete(times, n)) {
        state.SkipWithError("the child could not boot or measure");
        for (auto _ : state) state.SetIterationTime(0);
        return;
    }
    size_t i = 0;
    for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
    state.counters["median_us"] = bench::median(times) * 1e6;
}

void BM_StackOpenClose(benchmark::State& state) {
    int stacks = static_cast<int>(state.range(0));
    const Times& times = timesFor(stacks);
    report(state, times.stack);
    // Measured in turn at the same moments, this ratio holds while the machine's speed drifts.
    if (complete(times.stack) && complete(times.folder))
        state.counters["vs_folder"] = bench::median(times.stack) / bench::median(times.folder);
    state.SetLabel(std::to_string(stacks) + " stacks in the list");
}

void BM_FolderOpenClose(benchmark::State& state) {
    int stacks = static_cast<int>(state.range(0));
    report(state, timesFor(stacks).folder);
    state.SetLabel("host folder of four, timed in turn with the stack, " + std::to_string(stacks) + " stacks");
}

// Under callgrind: the instructions of one stack open-and-close and of one folder open-and-close,
// counted in one child after the warm-up. Wall time on a busy machine drifts more than the two
// differ; the counts do not.
void BM_StackVsFolderInstructions(benchmark::State& state) {
    std::vector<double> counts;
    if (bench::countingInstructions())
        counts = bench::inChild([]() -> std::vector<double> {
            Home home(10);
            if (!home.ok) return {};
            for (int i = 0; i < kWarmUp; i++) home.stack(), home.folderOpenClose();
            constexpr int kTimes = 40;
            double stack = bench::instructionsOf([&] {
                for (int i = 0; i < kTimes; i++) home.stack();
            });
            double folder = bench::instructionsOf([&] {
                for (int i = 0; i < kTimes; i++) home.folderOpenClose();
            });
            if (stack <= 0 || folder <= 0 || !home.settled()) return {};
            return {stack / kTimes, folder / kTimes};
        });
    for (auto _ : state) state.SetIterationTime(1e-6);
    if (!bench::countingInstructions()) return state.SkipWithError("counted under callgrind only");
    if (counts.size() != 2) return state.SkipWithError("the child could not boot or count");
    state.counters["stack_instructions"] = counts[0];
    state.counters["folder_instructions"] = counts[1];
    state.counters["vs_folder"] = counts[0] / counts[1];
}

// The stack's open-and-close in a fresh process (after the warm-up) and in one that has opened
// and closed the folder 1,000 times first. Timed, the two kinds of child are run in turn, round
// after round; under callgrind, one of each counts the instructions of its open-and-closes.
constexpr int kAgedRounds = 5;
constexpr int kAgedTimes = 40;
constexpr int kFolderOpens = 1000;

void BM_StackOpenCloseAfterFolderOpens(benchmark::State& state) {
    const bool counting = bench::countingInstructions();
    std::vector<double> fresh, aged;
    for (int round = 0; round < (counting ? 1 : kAgedRounds); round++)
        for (int opens : {0, kFolderOpens}) {
            std::vector<double> t = bench::inChild([&]() -> std::vector<double> {
                Home home(10);
                if (!home.ok) return {};
                for (int i = 0; i < kWarmUp; i++) home.stack();
                for (int i = 0; i < opens; i++) home.folderOpenClose();
                std::vector<double> out;
                if (counting) {
                    out.push_back(bench::instructionsOf([&] {
                                      for (int i = 0; i < kAgedTimes; i++) home.stack();
                                  }) /
                                  kAgedTimes);
                    return out[0] > 0 ? out : std::vector<double>{};
                }
                for (int i = 0; i < kAgedTimes; i++) out.push_back(timed([&] { home.stack(); }));
                return out;
            });
            (opens ? aged : fresh).insert((opens ? aged : fresh).end(), t.begin(), t.end());
        }
    state.SetLabel("after " + std::to_string(kFolderOpens) + " folder opens, vs a fresh process");
    if (counting) {
        for (auto _ : state) state.SetIterationTime(1e-6);
        if (fresh.size() != 1 || aged.size() != 1) return state.SkipWithError("the child could not boot or count");
        state.counters["first_instructions"] = fresh[0];
        state.counters["vs_first"] = aged[0] / fresh[0];
        state.counters["measured_by"] = 1;  // instructions
        return;
    }
    report(state, aged, kAgedRounds * kAgedTimes);
    if (complete(fresh, kAgedRounds * kAgedTimes) && complete(aged, kAgedRounds * kAgedTimes)) {
        state.counters["first_median_us"] = bench::median(fresh) * 1e6;
        state.counters["vs_first"] = bench::median(aged) / bench::median(fresh);
        state.counters["measured_by"] = 0;  // wall time
    }
}

// The peak resident memory (VmHWM) after 10 and after 2,000 folder opens and closes.
long peakKilobytes() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

void BM_PeakMemoryAfterFolderOpens(benchmark::State& state) {
    std::vector<double> peaks = bench::inChild([]() -> std::vector<double> {
        Home home(10);
        if (!home.ok) return {};
        for (int i = 0; i < kWarmUp; i++) home.stack();
        std::vector<double> out;
        for (int i = 1; i <= 2000; i++) {
            home.folderOpenClose();
            if (i == 10 || i == 2000) out.push_back(double(peakKilobytes()));
        }
        return out;
    });
    for (auto _ : state) state.SetIterationTime(1);
    if (peaks.size() != 2 || peaks[0] <= 0) {
        state.SkipWithError("the child could not boot or measure");
        return;
    }
    state.counters["peak_kb_10"] = peaks[0];
    state.counters["peak_kb_2000"] = peaks[1];
    state.counters["vs_10"] = peaks[1] / peaks[0];
}

}  // namespace

BENCHMARK(BM_StackOpenClose)
    ->Arg(10)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FolderOpenClose)
    ->Arg(10)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_StackVsFolderInstructions)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StackOpenCloseAfterFolderOpens)
    ->UseManualTime()
    ->Iterations(kAgedRounds* kAgedTimes)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeakMemoryAfterFolderOpens)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
