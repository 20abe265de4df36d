// cairn-sim: makes sample devices, runs scripts of user actions on the home screen with the
// extension loaded, and edits settings domains as the settings screen does.
#include <iostream>
#include <string>
#include <vector>

#include "sim/Defaults.h"
#include "sim/Runner.h"
#include "sim/SampleDevice.h"
#include "sim/Script.h"

namespace {

void printUsage(std::ostream& out) {
    out << "usage: cairn-sim init DIR\n"
           "       cairn-sim [--device DIR] [--host legacy|modern] [--rtl] [--dock classic|floating] run [SCRIPT|-]\n"
           "       cairn-sim --device DIR defaults read|write|delete DOMAIN [KEY] [-bool|-int|-float|-string|-json "
           "VALUE]\n"
           "\n"
           "Script actions, one a line (# starts a comment line):\n";
    for (const std::string& a : sim::actionNames()) out << "  " << a << "\n";
}

int usage(const std::string& message) {
    std::cerr << "cairn-sim: " << message << "\n";
    printUsage(std::cerr);
    return sim::kExitBadScript;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    sim::RunOptions options;
    bool deviceGiven = false;
    size_t i = 0;
    for (; i < args.size(); i++) {
        const std::string& a = args[i];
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
            if (v && *v == "legacy")
                options.generation = springboard::Generation::Legacy;
            else if (v && *v == "modern")
                options.generation = springboard::Generation::Modern;
            else
                return usage("--host takes legacy or modern");
        } else if (a == "--rtl") {
            options.rightToLeft = true;
        } else if (a == "--dock") {
            const std::string* v = value("classic|floating");
            if (v && *v == "classic")
                options.dock = springboard::DockStyle::Classic;
            else if (v && *v == "floating")
                options.dock = springboard::DockStyle::Floating;
            else
                return usage("--dock takes classic or floating");
        } else if (a.rfind("--", 0) == 0) {
            return usage("unknown option " + a);
        } else {
            break;
        }
    }
    if (i >= args.size()) return usage("no command given");
    const std::string command = args[i++];
    std::vector<std::string> rest(args.begin() + static_cast<ptrdiff_t>(i), args.end());

    if (command == "init") {
        if (rest.size() != 1) return usage("init takes one folder");
        if (deviceGiven) return usage("init takes its folder as its argument, not --device");
        std::string error;
        if (!sim::writeSampleDevice(rest[0], &error)) {
            std::cerr << "cairn-sim: " << error << "\n";
            return sim::kExitError;
        }
        std::cerr << "cairn-sim: a sample device in " << rest[0] << "\n";
        return sim::kExitOK;
    }
    if (command == "run") {
        if (rest.size() > 1) return usage("run takes at most one script");
        if (!rest.empty()) options.script = rest[0];
        return sim::runCommand(options);
    }
    if (command == "defaults") return sim::defaultsCommand(options.device, rest);
    return usage("unknown command \"" + command + "\"");
}
