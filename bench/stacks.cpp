// Opening and closing a stack of four on a full page of 24 icons, with 10 and with 1,000 stacks
// in the list, beside the host opening and closing a folder of four apps on the same page.
//
// A home screen boots once per process, so each configuration runs in a forked child that boots
// its own device, times every open-and-close itself and hands the times back; the benchmark
// reports them as manual times. Each open and close lets the clock run 0.6 s, so every
// animation (0.5 s at most) ends and its completion runs, for the stack and the folder alike.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

enum class Kind { Stack, Folder };

// In the child: boots, then times each open-and-close.
std::vector<double> measure(Kind kind, int stackCount) {
    char pattern[] = "/tmp/bench-stacks-XXXXXX";
    if (!mkdtemp(pattern)) return {};
    fs::path device = fs::path(pattern) / "device";
    std::vector<double> times;
    std::string error;
    springboard::BootOptions options;
    options.device = device.string();
    if (writeDevice(device, stackCount) && springboard::boot(options, &error)) {
        auto& home = springboard::HomeScreen::shared();
        id parent = home.iconViewOnScreen(kParent);
        auto once = [&] {
            if (kind == Kind::Stack) {
                // What a swipe on the parent sends, to open and then to close.
                objc::send(parent, "expandIcon:"_sel, true);
                runloop::advance(kSettle);
                objc::send(parent, "expandIcon:"_sel, true);
                runloop::advance(kSettle);
            } else {
                home.openFolder("Utilities");
                runloop::advance(kSettle);
                home.closeFolder();
                runloop::advance(kSettle);
            }
        };
        for (int i = 0; i < kWarmUp; i++) once();
        for (int i = 0; i < kIterations; i++) {
            auto start = std::chrono::steady_clock::now();
            once();
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        if (!parent || (kind == Kind::Folder && home.openFolderName())) times.clear();
    } else {
        std::fprintf(stderr, "boot: %s\n", error.c_str());
    }
    std::error_code ec;
    fs::remove_all(pattern, ec);
    return times;
}

std::vector<double> measureInChild(Kind kind, int stackCount) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<double> times = measure(kind, stackCount);
        size_t n = times.size();
        if (write(fds[1], &n, sizeof n) < 0 || write(fds[1], times.data(), n * sizeof(double)) < 0) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    size_t n = 0;
    std::vector<double> times;
    if (read(fds[0], &n, sizeof n) == sizeof n && n <= size_t(kIterations)) {
        times.resize(n);
        size_t got = 0;
        char* out = reinterpret_cast<char*>(times.data());
        while (got < n * sizeof(double)) {
            ssize_t r = read(fds[0], out + got, n * sizeof(double) - got);
            if (r <= 0) break;
            got += size_t(r);
        }
        if (got != n * sizeof(double)) times.clear();
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return times;
}

void report(benchmark::State& state, const std::vector<double>& times) {
    if (times.size() != size_t(kIterations)) {
        state.SkipWithError("the child could not boot or measure");
        for (auto _ : state) state.SetIterationTime(0);
        return;
    }
    size_t i = 0;
    for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
}

void BM_StackOpenClose(benchmark::State& state) {
    report(state, measureInChild(Kind::Stack, static_cast<int>(state.range(0))));
    state.SetLabel(std::to_string(state.range(0)) + " stacks in the list");
}

void BM_FolderOpenClose(benchmark::State& state) {
    report(state, measureInChild(Kind::Folder, 10));
    state.SetLabel("host folder of four");
}

}  // namespace

BENCHMARK(BM_StackOpenClose)
    ->Arg(10)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FolderOpenClose)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
