/*
 * Runs the simulator binary as a child process in a temporary folder and collects what it prints.
 * The init command creates the device, the caller may then alter it, and the run command plays the
 * script against the result. Standard error is dropped, so the caller gets only the exit status
 * and the parsed dumps.
 */
#include "tests/spine/Sim.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace spine {

SimRun runSim(const std::string& script, const std::function<void(const std::string&)>& prepare,
              const std::string& options) {
    std::string templ = (fs::temp_directory_path() / "cairn-sim-run-XXXXXX").string();
    std::string dir = mkdtemp(templ.data());
    std::string device = dir + "/device";
    std::string file = dir + "/script.cairn";
    std::ofstream(file) << script;
    SimRun run;
    if (std::system((std::string(CAIRN_SIM_BINARY) + " init " + device + " >/dev/null").c_str()) != 0) {
        run.status = -1;
        return run;
    }
    if (prepare) prepare(device);
    std::string command =
        std::string(CAIRN_SIM_BINARY) + " --device " + device + " " + options + " run " + file + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[1 << 16];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    int status = pclose(pipe);
    // A run ended by a signal reports -1, like a failed init.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t start = 0;
    // A dump is one whole line starting with a brace; other output is skipped.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        if (out[start] == '{') run.dumps.push_back(nlohmann::json::parse(out.substr(start, end - start)));
    std::error_code ec;
    fs::remove_all(dir, ec);
    return run;
}

}  // namespace spine
