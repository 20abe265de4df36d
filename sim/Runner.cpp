#include "sim/Runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/dispatch/dispatch.h"
#include "sim/Actions.h"
#include "sim/SampleDevice.h"
#include "sim/Script.h"

namespace fs = std::filesystem;

namespace sim {

namespace {

// The status a child ends with at `restart`; never one of the simulator's own.
constexpr int kRestartStatus = 86;

bool readScript(const std::string& path, std::string* text, std::string* error) {
    std::ostringstream buffer;
    if (path == "-") {
        buffer << std::cin.rdbuf();
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            *error = path + ": " + std::strerror(errno);
            return false;
        }
        buffer << in.rdbuf();
    }
    *text = buffer.str();
    return true;
}

bool makeTemporaryDevice(std::string* device, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cairn-sim-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        *error = pattern + ": " + std::strerror(errno);
        return false;
    }
    *device = std::string(buffer.data()) + "/device";
    return writeSampleDevice(*device, error);
}

void flushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

// One boot: runs actions from `start` until the end or a `restart`. Never returns.
[[noreturn]] void runChild(const RunOptions& options, const std::vector<Action>& actions, size_t start) {
    int status = kExitOK;
    std::string error;
    springboard::BootOptions boot{options.device, options.generation, options.rightToLeft, options.dock};
    try {
        if (!springboard::boot(boot, &error)) {
            std::cerr << "cairn-sim: " << error << "\n";
            status = kExitError;
        } else {
            for (size_t i = start; i < actions.size(); i++) {
                const Action& a = actions[i];
                if (a.kind == ActionKind::Restart) {
                    status = kRestartStatus;
                    break;
                }
                if (!performAction(a, options.device, &error)) {
                    std::cerr << "cairn-sim: line " << a.line << ": " << error << "\n";
                    status = kExitCannot;
                    break;
                }
            }
        }
    } catch (const objc::Exception& e) {
        std::cerr << "cairn-sim: the home screen stopped on an uncaught exception: " << e.name() << ": " << e.reason()
                  << "\n";
        status = kExitError;
    } catch (const std::exception& e) {
        std::cerr << "cairn-sim: the home screen stopped: " << e.what() << "\n";
        status = kExitError;
    }
    flushAll();
    // The process ends as the phone's does: no clean-up runs, what was written stays.
    std::_Exit(status);
}

}  // namespace

bool resolveDevice(std::string* device, std::string* error) {
    if (device->empty()) {
        if (!makeTemporaryDevice(device, error)) return false;
        std::cerr << "cairn-sim: a fresh sample device in " << *device << "\n";
        return true;
    }
    std::error_code ec;
    if (!fs::is_directory(*device, ec)) {
        *error = "no device folder at " + *device;
        return false;
    }
    *device = fs::absolute(*device, ec).string();
    return true;
}

int runCommand(const RunOptions& given) {
    RunOptions options = given;
    std::string text, error;
    if (!readScript(options.script, &text, &error)) {
        std::cerr << "cairn-sim: " << error << "\n";
        return kExitError;
    }
    std::vector<Action> actions;
    ScriptError scriptError;
    if (!parseScript(text, &actions, &scriptError)) {
        std::cerr << "line " << scriptError.line << ": " << scriptError.message << "\n";
        return kExitBadScript;
    }

    if (!resolveDevice(&options.device, &error)) {
        std::cerr << "cairn-sim: " << error << "\n";
        return kExitError;
    }

    size_t start = 0;
    for (;;) {
        flushAll();
        pid_t child = fork();
        if (child < 0) {
            std::cerr << "cairn-sim: fork: " << std::strerror(errno) << "\n";
            return kExitError;
        }
        if (child == 0) runChild(options, actions, start);
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) {
                std::cerr << "cairn-sim: waitpid: " << std::strerror(errno) << "\n";
                return kExitError;
            }
        }
        if (WIFSIGNALED(status)) {
            std::cerr << "cairn-sim: the home screen crashed (signal " << WTERMSIG(status) << ": "
                      << strsignal(WTERMSIG(status)) << ")\n";
            return 128 + WTERMSIG(status);
        }
        int code = WEXITSTATUS(status);
        if (code != kRestartStatus) return code;
        // Go on after the restart that ended this boot.
        size_t next = start;
        while (next < actions.size() && actions[next].kind != ActionKind::Restart) next++;
        start = next + 1;
    }
}

}  // namespace sim
