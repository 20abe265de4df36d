/*
 * Runs a parsed script against the home screen, with one forked process for each boot. runCommand
 * reads and parses the whole script before a device is made, withDevice supplies the device
 * folder, and runBoots forks a child that boots and performs actions until the script ends or
 * reaches a restart. The parent reads the child's exit status and either forks again just past
 * that restart or returns the status. Only the device folder and the index of the next action
 * carry over from one boot to the next.
 */
#include "sim/Runner.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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
        std::error_code ec;
        // On Linux a folder can be opened for reading and fails only at the first read, so without
        // this test it would pass for an empty script.
        if (std::filesystem::is_directory(path, ec)) {
            *error = path + ": a folder, not a script file";
            return false;
        }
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

// Puts the device in a subfolder of the new temporary folder. withDevice removes the parent of the
// device path, so the device must stay exactly one level below the folder that mkdtemp makes.
bool makeTemporaryDevice(std::string* device, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cairn-sim-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable copy that ends in a
    // null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        *error = pattern + ": " + std::strerror(errno);
        return false;
    }
    *device = std::string(buffer.data()) + "/device";
    return writeSampleDevice(*device, error);
}

// Needed before fork, or the child would inherit unwritten text and print it a second time, and
// before std::_Exit, which does not flush the buffers.
void flushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

// Standard output is a pipe whose reading end is closed.
bool readerGone() {
    // The zero timeout makes poll answer at once. POLLERR is reported on the write end of a pipe
    // when no reader is left.
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & POLLERR);
}

// One boot: runs actions from `start` until the end or a `restart`. Never returns.
[[noreturn]] void runChild(const RunOptions& options, const std::vector<Action>& actions, size_t start) {
    int status = kExitOK;
    std::string error;
    springboard::BootOptions boot{options.device, options.generation, options.rightToLeft, options.dock};
    // An exception caught here ends the child with its own message and kExitError; uncaught, it
    // would abort the process and the parent would report a crash.
    try {
        if (!springboard::boot(boot, &error)) {
            std::cerr << "cairn-sim: " << error << "\n";
            status = kExitError;
        } else {
            for (size_t i = start; i < actions.size(); i++) {
                const Action& a = actions[i];
                // A restart is not performed as an action: the status hands it to the parent,
                // which finds the same restart by scanning from the same start index.
                if (a.kind == ActionKind::Restart) {
                    status = kRestartStatus;
                    break;
                }
                if (!performAction(a, options.device, &error)) {
                    std::cerr << "cairn-sim: line " << a.line << ": " << error << "\n";
                    status = kExitCannot;
                    break;
                }
                if (!std::cout) {
                    // A reader that went away (`| head`) has what it wanted: stop quietly.
                    if (readerGone()) std::_Exit(kExitOK);
                    std::cerr << "cairn-sim: line " << a.line << ": cannot write to standard output\n";
                    status = kExitError;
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

// The signal that ended the run by the user's wish (Ctrl-C, or a stop), 0 while none.
volatile std::sig_atomic_t g_stopSignal = 0;
// Read by the signal handler. It is 0 before the first fork and after runBoots returns; kill with
// 0 would signal the whole process group, hence the test in forwardStop.
pid_t g_child = 0;

void forwardStop(int signal) {
    g_stopSignal = signal;
    if (g_child > 0) kill(g_child, signal);
}

// Boots one child after another, each going on after the restart that ended the one before.
int runBoots(const RunOptions& options, const std::vector<Action>& actions) {
    // The parent outlives a stop long enough to remove a temporary device; the child is stopped.
    struct sigaction stop {
    }, oldInt{}, oldTerm{};
    // sa_flags stays 0, without SA_RESTART, so a stop interrupts waitpid with EINTR and the loop
    // below has to call it again.
    stop.sa_handler = forwardStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, &oldInt);
    sigaction(SIGTERM, &stop, &oldTerm);
    struct Restore {
        struct sigaction &i, &t;
        ~Restore() {
            sigaction(SIGINT, &i, nullptr);
            sigaction(SIGTERM, &t, nullptr);
            g_child = 0;
        }
    } restore{oldInt, oldTerm};

    size_t start = 0;
    for (;;) {
        flushAll();
        pid_t child = fork();
        if (child < 0) {
            std::cerr << "cairn-sim: fork: " << std::strerror(errno) << "\n";
            return kExitError;
        }
        if (child == 0) {
            // The child inherits forwardStop and would outlive a stop with it. The default action
            // lets the signal end it, which the parent then sees through WIFSIGNALED.
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            runChild(options, actions, start);
        }
        g_child = child;
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) {
                std::cerr << "cairn-sim: waitpid: " << std::strerror(errno) << "\n";
                return kExitError;
            }
        }
        // A death by signal gives the shell's usual status: SIGINT, 2, becomes 130.
        if (WIFSIGNALED(status)) {
            int sig = WTERMSIG(status);
            if (sig == SIGINT || sig == SIGTERM || g_stopSignal) {
                std::cerr << "cairn-sim: stopped\n";
                return 128 + sig;
            }
            std::cerr << "cairn-sim: the home screen crashed (signal " << sig << ": " << strsignal(sig) << ")\n";
            return 128 + sig;
        }
        int code = WEXITSTATUS(status);
        // A stop may arrive while the child is ending by itself. This test must come before the
        // one for a restart, or Ctrl-C at that moment would boot another child.
        if (g_stopSignal) return 128 + g_stopSignal;
        if (code != kRestartStatus) return code;
        // With the actions tap, restart, dump and start 0, next stops at 1 and start becomes 2. A
        // restart on the last line makes start equal to actions.size(): one more child boots and
        // performs nothing.
        size_t next = start;
        while (next < actions.size() && actions[next].kind != ActionKind::Restart) next++;
        start = next + 1;
    }
}

}  // namespace

bool resolveDevice(std::string* device, std::string* error, const char* note) {
    if (device->empty()) {
        if (!makeTemporaryDevice(device, error)) return false;
        std::cerr << "cairn-sim: a fresh sample device in " << *device;
        if (note) std::cerr << " (" << note << ")";
        std::cerr << "\n";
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

int withDevice(const RunOptions& options, const std::function<int(const std::string& device)>& body) {
    std::string device = options.device, error;
    // Noted before resolveDevice fills the path in: afterwards a fresh device looks like a given
    // one, and a given one must not be removed.
    const bool fresh = device.empty();
    if (!resolveDevice(&device, &error, options.keep ? "kept" : "removed at exit; --keep keeps it")) {
        std::cerr << "cairn-sim: " << error << "\n";
        return kExitError;
    }
    int status = body(device);
    if (fresh && !options.keep) {
        std::error_code ec;
        fs::remove_all(fs::path(device).parent_path(), ec);
    }
    return status;
}

int runCommand(const RunOptions& given) {
    std::string text, error;
    if (!readScript(given.script, &text, &error)) {
        std::cerr << "cairn-sim: " << error << "\n";
        return kExitError;
    }
    std::vector<Action> actions;
    ScriptError scriptError;
    if (!parseScript(text, &actions, &scriptError)) {
        std::cerr << "cairn-sim: line " << scriptError.line << ": " << scriptError.message << "\n";
        return kExitBadScript;
    }
    // The options are copied so that each boot uses the resolved path; with the empty one, there
    // would be no common folder to go on from after a restart.
    return withDevice(given, [&](const std::string& device) {
        RunOptions options = given;
        options.device = device;
        return runBoots(options, actions);
    });
}

}  // namespace sim
