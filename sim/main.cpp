// cairn-sim: makes sample devices, runs scripts of user actions on the home screen with the
// extension loaded, lists a device's apps and edits settings domains as the settings screen does.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "sim/Apps.h"
#include "sim/Defaults.h"
#include "sim/Runner.h"
#include "sim/SampleDevice.h"
#include "sim/Script.h"
#include "sim/serve/Serve.h"

namespace {

// These two lists only feed the spelling suggestions: a new command or option also needs its own
// branch in main.
const std::vector<std::string> kCommands = {"init", "run", "serve", "apps", "defaults"};
const std::vector<std::string> kOptions = {"--device", "--host", "--rtl", "--dock", "--keep", "--help"};

void printUsage(std::ostream& out) {
    out << "usage: cairn-sim init DIR\n"
           "       cairn-sim [--device DIR | --keep] [--host legacy|modern] [--rtl] [--dock classic|floating] "
           "run [SCRIPT|-]\n"
           "       cairn-sim [--device DIR | --keep] [--host legacy|modern] [--rtl] [--dock classic|floating] "
           "serve [--port N]\n"
           "       cairn-sim apps [--device DIR | --keep]\n"
           "       cairn-sim --device DIR defaults read|write|delete DOMAIN [KEY] [-bool|-int|-float|-string|-json "
           "VALUE]\n"
           "\n"
           "Script actions, one a line (# starts a comment line):\n";
    for (const std::string& a : sim::actionNames()) out << "  " << a << "\n";
}

// A usage error: the message, and where to read more (not the whole usage).
int usage(const std::string& message) {
    std::cerr << "cairn-sim: " << message << "\n"
              << "cairn-sim: see cairn-sim --help\n";
    // Returned so that main can end with `return usage(...)`; a bad command line shares its exit
    // code with a bad script.
    return sim::kExitBadScript;
}

// Levenshtein distance, kept in one row instead of a full table. Before round i, row[j] is the
// cost of turning the first i - 1 characters of a into the first j of b; the round overwrites it
// from left to right. "aps" to "apps" costs 1.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        // The upper-left cell of the full table. It has to be saved before it is overwritten:
        // row[0] here, then the old row[j] after each inner step.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t above = row[j];
            // In order: drop a character of a, insert one of b, or replace one by the other, which
            // is free when they match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " (did you mean X?)" for the closest known word, when it is close.
std::string suggestion(const std::string& word, const std::vector<std::string>& known) {
    const std::string* best = nullptr;
    // One more than the largest distance accepted, so up to two edits count as close. On a tie the
    // earlier word in the list stays. Short words match easily: "up" is two edits from "run".
    size_t bestDistance = 3;
    for (const std::string& k : known)
        if (size_t d = editDistance(word, k); d < bestDistance) best = &k, bestDistance = d;
    return best ? " (did you mean " + *best + "?)" : "";
}

// The first word that is not an option, and the words handed on to that command. An empty name
// means that no command has been seen yet, which decides how the next plain word is read.
struct Command {
    std::string name;
    std::vector<std::string> operands;
};

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (`| head`) ends the run quietly: writes fail instead of killing.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    sim::RunOptions options;
    bool deviceGiven = false;
    Command command;
    // One pass from left to right, where a word's meaning can depend on the command already seen.
    // Most options work on either side of the command, but --port is known only after serve, and
    // this program's own options must come before defaults. The first error ends the run, so a
    // --help after it is not reached.
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        // The settings tool's own words may start with a dash: everything after it is its own.
        if (command.name == "defaults") {
            command.operands.push_back(a);
            continue;
        }
        // Takes the next argument and moves i past it, so that the loop does not read it again as
        // a word of its own; null when the line ends. The argument is not inspected: "--device
        // --rtl" makes "--rtl" the folder.
        auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) return nullptr;
            (void)what;
            return &args[++i];
        };
        if (a == "--help" || a == "-h") {
            printUsage(std::cout);
            return 0;
        } else if (a == "--device") {
            const std::string* v = value("DIR");
            if (!v || v->empty()) return usage("--device needs a folder");
            options.device = *v;
            deviceGiven = true;
        } else if (a == "--host") {
            const std::string* v = value("legacy|modern");
            if (!v) return usage("--host needs legacy or modern");
            if (*v == "legacy")
                options.generation = springboard::Generation::Legacy;
            else if (*v == "modern")
                options.generation = springboard::Generation::Modern;
            else
                return usage("--host takes legacy or modern, not \"" + *v + "\"");
        } else if (a == "--rtl") {
            options.rightToLeft = true;
        } else if (a == "--dock") {
            const std::string* v = value("classic|floating");
            if (!v) return usage("--dock needs classic or floating");
            if (*v == "classic")
                options.dock = springboard::DockStyle::Classic;
            else if (*v == "floating")
                options.dock = springboard::DockStyle::Floating;
            else
                return usage("--dock takes classic or floating, not \"" + *v + "\"");
        } else if (a == "--keep") {
            options.keep = true;
        } else if (a == "--port" && command.name == "serve") {
            command.operands.push_back(a);
            // A missing number is not an error here: --port then goes on alone, and serveCommand
            // gets it that way.
            if (const std::string* v = value("N")) command.operands.push_back(*v);
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            // A lone "-" does not get here: it counts as an ordinary word, so "run -" hands it
            // over as the script.
            return usage("unknown option " + a + suggestion(a, kOptions));
        } else if (command.name.empty()) {
            command.name = a;
        } else {
            command.operands.push_back(a);
        }
    }
    if (command.name.empty()) return usage("no command given: init, run, serve, apps or defaults");
    // Checked after the loop because --host and --dock can come in either order.
    if (options.dock == springboard::DockStyle::Floating && options.generation == springboard::Generation::Legacy)
        return usage("--dock floating needs the newer host: the older one has no floating dock");
    if (options.keep && deviceGiven)
        return usage("--keep keeps the fresh device made without --device; a device given is never removed");
    const std::vector<std::string>& rest = command.operands;

    if (command.name == "init") {
        if (rest.empty()) return usage("init needs a folder: cairn-sim init DIR");
        if (rest.size() > 1) return usage("init takes one folder");
        if (deviceGiven) return usage("init takes its folder as its argument, not --device");
        std::string error;
        if (!sim::writeSampleDevice(rest[0], &error)) {
            std::cerr << "cairn-sim: " << error << "\n";
            return sim::kExitError;
        }
        std::cerr << "cairn-sim: a sample device in " << rest[0] << "\n";
        return sim::kExitOK;
    }
    if (command.name == "run") {
        if (rest.size() > 1) return usage("run takes at most one script");
        // Without an operand options.script keeps its default, and runCommand decides what that
        // means.
        if (!rest.empty()) options.script = rest[0];
        return sim::runCommand(options);
    }
    if (command.name == "serve") return sim::serveCommand(options, rest);
    if (command.name == "apps") {
        if (!rest.empty()) return usage("apps takes no arguments: cairn-sim apps [--device DIR]");
        // The folder comes from withDevice and not from options.device, since --device may not
        // have been given.
        return sim::withDevice(options, [](const std::string& device) { return sim::appsCommand(device); });
    }
    if (command.name == "defaults") {
        // Only a --keep before the word defaults is caught here; a later one has become an
        // operand.
        if (options.keep) return usage("--keep does not apply to defaults: it needs --device DIR");
        return sim::defaultsCommand(options.device, rest);
    }
    return usage("unknown command \"" + command.name + "\"" + suggestion(command.name, kCommands));
}
