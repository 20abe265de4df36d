// Benchmarks of a booted home screen: a home screen boots once per process, so each measurement
// runs in a forked child that boots its own device and hands its figures back through a pipe.
#pragma once

#include <sys/wait.h>
#include <unistd.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define CAIRN_CALLGRIND 1
#else
#define CAIRN_CALLGRIND 0
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Runs `work` in a child process and returns the numbers it produced (empty when the child
// failed). Nothing the child does reaches the parent but these numbers.
inline std::vector<double> inChild(const std::function<std::vector<double>()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<double> out = work();
        size_t n = out.size();
        bool ok = write(fds[1], &n, sizeof n) == ssize_t(sizeof n) &&
                  write(fds[1], out.data(), n * sizeof(double)) == ssize_t(n * sizeof(double));
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    auto readAll = [&](void* into, size_t size) {
        for (size_t got = 0; got < size;) {
            ssize_t r = read(fds[0], static_cast<char*>(into) + got, size - got);
            if (r <= 0) return false;
            got += size_t(r);
        }
        return true;
    };
    std::vector<double> out;
    size_t n = 0;
    if (readAll(&n, sizeof n) && n < (size_t(1) << 24)) {
        out.resize(n);
        if (!readAll(out.data(), n * sizeof(double))) out.clear();
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    return out;
}

// Whether the benchmark runs under callgrind as scripts/bench runs it (valgrind --tool=callgrind
// --instr-atstart=no --callgrind-out-file=$CAIRN_BENCH_CALLGRIND_DIR/callgrind.%p).
inline bool countingInstructions() {
#if CAIRN_CALLGRIND
    return RUNNING_ON_VALGRIND && std::getenv("CAIRN_BENCH_CALLGRIND_DIR");
#else
    return false;
#endif
}

// Under callgrind: the instructions `once` runs, read from the dump callgrind writes when asked
// (one dump per call, numbered in the process). 0 when not under callgrind.
inline double instructionsOf(const std::function<void()>& once) {
#if CAIRN_CALLGRIND
    if (!countingInstructions()) return 0;
    static int dumps = 0;
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_ZERO_STATS;
    once();
    CALLGRIND_DUMP_STATS_AT("measured");
    CALLGRIND_STOP_INSTRUMENTATION;
    std::ifstream in(std::string(std::getenv("CAIRN_BENCH_CALLGRIND_DIR")) + "/callgrind." + std::to_string(getpid()) +
                     "." + std::to_string(++dumps));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("totals: ", 0) == 0) return std::stod(line.substr(8));
#else
    (void)once;
#endif
    return 0;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// A temporary folder removed with the object.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string xmlStrings(const std::vector<std::string>& ids) {
    std::string s = "<array>";
    for (const auto& id : ids) s += "<string>" + id + "</string>";
    return s + "</array>";
}

// An installed app with a plain Info.plist.
inline void writeApp(const std::filesystem::path& device, const std::string& folderName, const std::string& bundleID,
                     const std::string& displayName) {
    writeText(device / ("Applications/" + folderName + ".app/Info.plist"),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + bundleID +
                  "</string><key>CFBundleDisplayName</key><string>" + displayName + "</string></dict></plist>\n");
}

}  // namespace bench
