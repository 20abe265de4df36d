// Opening and closing a stack of four on a full page of 24 icons, with 10 and with 1,000 stacks
// in the list, beside the host opening and closing a folder of four apps on the same page.
//
// A home screen boots once per process, so each list size runs in a forked child that boots its
// own device, times every open-and-close itself and hands the times back; the benchmark reports
// them as manual times (the mean) with the median beside it. The child times the stack and the
// folder in turn, one open-and-close each, so that both see the same machine: on a shared or
// virtual machine the speed drifts over seconds. Each open and close lets the clock run 0.6 s, so
// every animation (0.5 s at most) ends and its completion runs, for the stack and the folder alike.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/plist.h"
#include "sim/SampleDevice.h"
#include "springboard/HomeScreen.h"
#include "springboard/SpringBoard.h"

using namespace objc::literals;
namespace fs = std::filesystem;

namespace {

constexpr int kIterations = 200;
constexpr int kWarmUp = 10;
constexpr double kSettle = 0.6;

const std::string kParent = "com.apple.reminders";
const std::vector<std::string> kSubApps = {"com.example.chess", "com.example.tilepuzzle", "com.example.runner",
                                           "com.example.recipes"};

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string xmlStrings(const std::vector<std::string>& ids) {
    std::string s = "<array>";
    for (const auto& id : ids) s += "<string>" + id + "</string>";
    return s + "</array>";
}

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
        writeText(device / ("Applications/Fill" + std::to_string(i) + ".app/Info.plist"),
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + id +
                      "</string><key>CFBundleDisplayName</key><string>Fill " + std::to_string(i) +
                      "</string></dict></plist>\n");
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

struct Times {
    std::vector<double> stack, folder;
};

// In the child: boots, then times each open-and-close of the stack and of the folder in turn.
Times measure(int stackCount) {
    char pattern[] = "/tmp/bench-stacks-XXXXXX";
    if (!mkdtemp(pattern)) return {};
    fs::path device = fs::path(pattern) / "device";
    Times times;
    std::string error;
    springboard::BootOptions options;
    options.device = device.string();
    if (writeDevice(device, stackCount) && springboard::boot(options, &error)) {
        auto& home = springboard::HomeScreen::shared();
        id parent = home.iconViewOnScreen(kParent);
        auto stack = [&] {
            // What a swipe on the parent sends, to open and then to close.
            objc::send(parent, "expandIcon:"_sel, true);
            runloop::advance(kSettle);
            objc::send(parent, "expandIcon:"_sel, true);
            runloop::advance(kSettle);
        };
        auto folder = [&] {
            home.openFolder("Utilities");
            runloop::advance(kSettle);
            home.closeFolder();
            runloop::advance(kSettle);
        };
        auto timed = [](auto& once, std::vector<double>& into) {
            auto start = std::chrono::steady_clock::now();
            once();
            into.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        };
        for (int i = 0; i < kWarmUp; i++) stack(), folder();
        for (int i = 0; i < kIterations; i++) timed(stack, times.stack), timed(folder, times.folder);
        if (!parent || home.openFolderName()) times = {};
    } else {
        std::fprintf(stderr, "boot: %s\n", error.c_str());
    }
    std::error_code ec;
    fs::remove_all(pattern, ec);
    return times;
}

bool readAll(int fd, void* out, size_t size) {
    for (size_t got = 0; got < size;) {
        ssize_t r = read(fd, static_cast<char*>(out) + got, size - got);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

Times measureInChild(int stackCount) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Times times = measure(stackCount);
        for (const auto* v : {&times.stack, &times.folder}) {
            size_t n = v->size();
            if (write(fds[1], &n, sizeof n) < 0 || write(fds[1], v->data(), n * sizeof(double)) < 0) _exit(1);
        }
        _exit(0);
    }
    close(fds[1]);
    Times times;
    for (auto* v : {&times.stack, &times.folder}) {
        size_t n = 0;
        if (!readAll(fds[0], &n, sizeof n) || n > size_t(kIterations)) break;
        v->resize(n);
        if (!readAll(fds[0], v->data(), n * sizeof(double))) v->clear();
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return times;
}

// One child per list size, shared by the stack's and the folder's benchmark.
const Times& timesFor(int stackCount) {
    static std::map<int, Times> measured;
    auto it = measured.find(stackCount);
    if (it == measured.end()) it = measured.emplace(stackCount, measureInChild(stackCount)).first;
    return it->second;
}

double median(std::vector<double> times) {
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

bool complete(const std::vector<double>& times) { return times.size() == size_t(kIterations); }

void report(benchmark::State& state, const std::vector<double>& times) {
    if (!complete(times)) {
        state.SkipWithError("the child could not boot or measure");
        for (auto _ : state) state.SetIterationTime(0);
        return;
    }
    size_t i = 0;
    for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
    state.counters["median_us"] = median(times) * 1e6;
}

void BM_StackOpenClose(benchmark::State& state) {
    int stacks = static_cast<int>(state.range(0));
    const Times& times = timesFor(stacks);
    report(state, times.stack);
    // Measured in turn at the same moments, this ratio holds while the machine's speed drifts.
    if (complete(times.stack) && complete(times.folder))
        state.counters["vs_folder"] = median(times.stack) / median(times.folder);
    state.SetLabel(std::to_string(stacks) + " stacks in the list");
}

void BM_FolderOpenClose(benchmark::State& state) {
    int stacks = static_cast<int>(state.range(0));
    report(state, timesFor(stacks).folder);
    state.SetLabel("host folder of four, timed in turn with the stack, " + std::to_string(stacks) + " stacks");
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

BENCHMARK_MAIN();
