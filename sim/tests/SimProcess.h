// The built cairn-sim run in a child process, as a user runs it: standard input from a file,
// standard output and error captured. Shared by the simulator's tests and the extension's.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace simtest {

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

struct SimRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out, err;
};

// Runs CAIRN_SIM_BINARY with `args`; `input` is its standard input. The three streams pass
// through files in `dir`.
inline SimRun runSimProcess(const std::filesystem::path& dir, const std::vector<std::string>& args,
                            const std::string& input) {
    std::filesystem::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
    writeFile(in, input);
    pid_t pid = fork();
    if (pid == 0) {
        int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
            e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(i, 0), dup2(o, 1), dup2(e, 2);
        std::vector<char*> argv{const_cast<char*>(CAIRN_SIM_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(CAIRN_SIM_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    SimRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

}  // namespace simtest
