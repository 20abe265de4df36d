/*
 * Runs script lines against a device by forking one child for each boot and reading the child's
 * messages from a pipe. The child boots the home screen, announces each step before running it,
 * lets the clock settle, checks the rules and stops at the first step that breaks one. The parent
 * turns the messages into a BootResult and adds a violation of its own when the child died or
 * ended without a word. After a restart another child goes on at the next step; only the device
 * folder and the step number pass from one boot to the next.
 */
#include "tests/stacks/CheckedRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/dispatch/dispatch.h"
#include "sim/Actions.h"
#include "sim/Dump.h"
#include "sim/Script.h"
#include "tests/stacks/Invariant.h"
#include "tests/stacks/Reachability.h"

namespace stacks {

namespace {

// A boot that runs longer than this on the real clock is stuck in a loop.
constexpr unsigned kBootSeconds = 60;

// Messages from a boot to the runner, one a line: "L step line" before a step runs, "V step
// text" for a violation, "R step" at a restart, "D" at the end.
class Channel {
public:
    explicit Channel(int fd) : m_fd(fd) {}
    void send(char kind, size_t step, const std::string& text = "") const {
        // A message looks like "V", tab, "4", tab, text. Line breaks in the text become spaces,
        // because a line break ends the message; tabs may stay, since the reader splits at the
        // first two only.
        std::string message = std::string(1, kind) + "\t" + std::to_string(step) + "\t" + text;
        for (char& c : message)
            if (c == '\n') c = ' ';
        message += "\n";
        // One write may take only part of the message, so the loop goes on from where it stopped.
        // On an error the rest is dropped.
        for (size_t done = 0; done < message.size();) {
            ssize_t n = ::write(m_fd, message.data() + done, message.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

private:
    int m_fd;
};

// A step is one script line, or several joined by " ; " that run with no wait between them.
bool parseStep(const std::string& step, std::vector<sim::Action>* actions, std::string* error) {
    std::string script;
    // "home ; scroll 1" becomes the script lines "home" and "scroll 1"; a step without the
    // separator goes round once. The 3 is the length of the separator.
    for (size_t from = 0;;) {
        size_t at = step.find(" ; ", from);
        script += step.substr(from, at == std::string::npos ? std::string::npos : at - from) + "\n";
        if (at == std::string::npos) break;
        from = at + 3;
    }
    sim::ScriptError e;
    if (!sim::parseScript(script, actions, &e) || actions->empty()) {
        *error = e.message.empty() ? "no action" : e.message;
        return false;
    }
    return true;
}

// Runs before the rules are checked, so that an animation still under way is not taken for a
// fault.
void settleClock() {
    runloop::advance(1);
    runloop::settle();
}

// One boot, from `start`: never returns.
[[noreturn]] void runBoot(const std::string& device, size_t start, size_t maxSteps,
                          const std::function<std::string(size_t)>& lineAt, const CheckOptions& options,
                          const Channel& out) {
    // The alarm's signal ends the child, and the parent then reports it against the last line
    // announced.
    alarm(kBootSeconds);
    int status = 0;
    try {
        springboard::BootOptions boot{device, options.generation, options.rightToLeft, options.dock};
        std::string error;
        if (!springboard::boot(boot, &error)) {
            out.send('V', start, "boot: " + error);
            std::_Exit(0);
        }
        BootHistory history = historyAtBoot();
        size_t step = start;
        for (; step < maxSteps; step++) {
            std::string line = lineAt(step);
            if (line.empty()) break;
            // Sent before the step runs, so that a crash during the step can be pinned to its
            // line.
            out.send('L', step, line);
            std::vector<sim::Action> actions;
            if (!parseStep(line, &actions, &error)) {
                out.send('V', step, "bad-line: " + line + ": " + error);
                std::_Exit(0);
            }
            // Only a restart that comes first in a step restarts; one joined behind another action
            // is passed over below. The flush is needed because _Exit does not write out buffered
            // output.
            if (actions[0].kind == sim::ActionKind::Restart) {
                out.send('R', step);
                std::fflush(nullptr);
                std::_Exit(0);
            }
            for (const sim::Action& action : actions) {
                // An action that cannot be done now (no such icon on screen, say) changes nothing.
                if (action.kind != sim::ActionKind::Restart) sim::performAction(action, device, &error);
                if (action.kind == sim::ActionKind::DefaultsWrite && action.text == "cairnFolders")
                    history.listWritten = true;
            }
            settleClock();
            // Must come before the checks, which read the history to see which rules still apply
            // after a setting changed in this very step.
            noteSettings(&history);
            std::vector<std::string> found = stuckViolations(history);
            // A change of "enabled" reaches the layout at the next start only.
            if (options.reachability && !history.enabledChanged) {
                Checks checks;
                checks.storedList = !history.listWritten;
                checks.grabbers = !history.enabledWasOff;
                for (std::string& v :
                     reachabilityFaults(nlohmann::json::parse(sim::dumpState().dump()), device, checks))
                    found.push_back("reach: " + v);
            }
            if (options.expect)
                for (std::string& v : options.expect(step)) found.push_back(std::move(v));
            if (!found.empty()) {
                for (const std::string& v : found) out.send('V', step, v);
                std::_Exit(0);
            }
        }
        // The probes change the state of the home screen, so they come last. Their step is the
        // number of the step after the last one run, which the report prints as "the end".
        if (options.probes)
            for (const std::string& v : probeViolations(history, device)) out.send('V', step, v);
        out.send('D', step);
    } catch (const std::exception& e) {
        out.send('V', 0, std::string("crash: ") + e.what());
        status = 1;
    } catch (...) {
        out.send('V', 0, "crash: an exception");
        status = 1;
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

// At most one of `restarted` and `done` is set. Neither, with no violation, means that the boot
// ended early.
struct BootResult {
    std::vector<std::pair<size_t, std::string>> lines;
    std::vector<Violation> violations;
    bool restarted = false;
    size_t restartStep = 0;
    bool done = false;
};

BootResult runOneBoot(const std::string& device, size_t start, size_t maxSteps,
                      const std::function<std::string(size_t)>& lineAt, const CheckOptions& options) {
    BootResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        result.violations.push_back({start, std::string("harness: pipe: ") + std::strerror(errno)});
        return result;
    }
    // Text still buffered at the fork would be printed by both processes.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        runBoot(device, start, maxSteps, lineAt, options, Channel(fds[1]));
    }
    // The read below ends only when no process holds the write end, so the parent must give up its
    // copy first.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    // Reads to the end before waiting for the child. The other way round, a child that filled the
    // pipe would block while the parent waited for it.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);

    size_t last = start;
    std::istringstream messages(text);
    for (std::string message; std::getline(messages, message);) {
        size_t tab1 = message.find('\t'), tab2 = message.find('\t', tab1 + 1);
        // Skips a line without both tabs, such as one cut short when the child died.
        if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
        size_t step = std::stoul(message.substr(tab1 + 1, tab2 - tab1 - 1));
        std::string body = message.substr(tab2 + 1);
        switch (message[0]) {
            case 'L':
                result.lines.emplace_back(step, body);
                last = step;
                break;
            case 'V':
                result.violations.push_back({step, body});
                break;
            case 'R':
                result.restarted = true;
                result.restartStep = step;
                break;
            case 'D':
                result.done = true;
                break;
        }
    }
    if (WIFSIGNALED(status))
        result.violations.push_back(
            {last, "crash: the home screen stopped on signal " + std::string(strsignal(WTERMSIG(status)))});
    else if (!result.done && !result.restarted && result.violations.empty())
        result.violations.push_back({last, "crash: the home screen ended without finishing"});
    return result;
}

CheckedOutcome run(const std::string& device, size_t maxSteps, const std::function<std::string(size_t)>& lineAt,
                   const CheckOptions& options) {
    CheckedOutcome outcome;
    for (size_t start = 0;;) {
        BootResult boot = runOneBoot(device, start, maxSteps, lineAt, options);
        for (auto& [step, line] : boot.lines) outcome.lines.push_back(std::move(line));
        if (!boot.violations.empty()) {
            outcome.violations = std::move(boot.violations);
            return outcome;
        }
        if (!boot.restarted) return outcome;
        // A restart at step 4 goes on at step 5. When the restart was the last line, one more boot
        // still runs, with no steps but with the probes.
        start = boot.restartStep + 1;
    }
}

}  // namespace

std::string CheckedOutcome::report() const {
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) out += "  " + std::to_string(i + 1) + ": " + lines[i] + "\n";
    for (const Violation& v : violations)
        out += "  after " + (v.step < lines.size() ? "line " + std::to_string(v.step + 1) : std::string("the end")) +
               ": " + v.text + "\n";
    return out;
}

CheckedOutcome runChecked(const std::string& device, const std::vector<std::string>& lines,
                          const CheckOptions& options) {
    // An empty string among the lines ends the run there, since it is also how a generator says
    // stop.
    return run(
        device, lines.size(), [&lines](size_t step) { return lines[step]; }, options);
}

CheckedOutcome runGenerated(const std::string& device, size_t maxSteps, const LineGenerator& next,
                            const CheckOptions& options) {
    // `next` is called in the child, so whatever it changes in memory is gone in the boot after a
    // restart, which asks first for the step after the restart.
    return run(device, maxSteps, next, options);
}

}  // namespace stacks
