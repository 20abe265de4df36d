// Writers stopped at random moments: the settings tool, scripts that change the layout and
// install apps, and scripts that write the settings. After every stop each file of the device
// reads whole with an old or a new value, and the device boots, leaving no temporary file.
// CAIRN_KILLS sets the number of stops (24 here; the run by hand makes 1,000).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/foundation/plist.h"
#include "platform/platform.h"
#include "sim/tests/SimProcess.h"

namespace fs = std::filesystem;

namespace {

// Starts cairn-sim with the arguments (through sh for `loop`) in a process group of its own.
pid_t start(const std::vector<std::string>& args, const fs::path& input) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        freopen(input.c_str(), "r", stdin);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

bool isTemporary(const std::string& name) { return name.size() > 7 && name[0] == '.' && name[name.size() - 7] == '.'; }

// Every file reads as a property list of the right shape; every app folder holds its app.
void expectWhole(const fs::path& device, int round) {
    SCOPED_TRACE("after stop " + std::to_string(round));
    for (const auto& e : fs::recursive_directory_iterator(device)) {
        std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name[0] == '.' || e.path().extension() != ".plist") continue;
        if (e.path().string().find("/.") != std::string::npos) continue;  // inside a temporary folder
        std::string error;
        id value = ns::readPropertyList(e.path().string(), &error);
        EXPECT_TRUE(ns::asDictionary(value)) << error;
    }
    id domain = ns::readPropertyList((device / "var/mobile/Library/Preferences/com.hollowpine.cairn.plist").string());
    if (auto* d = ns::asDictionary(domain)) {
        for (const auto& [key, value] : d->entries()) {
            if (key.starts_with("kill.")) {
                EXPECT_EQ(ns::text(value).substr(0, 1), "v") << key;
            }
        }
    }
    for (const auto& app : fs::directory_iterator(device / "Applications")) {
        if (app.path().filename().string()[0] == '.') continue;
        id info = ns::readPropertyList((app.path() / "Info.plist").string());
        EXPECT_FALSE(ns::isEmpty(ns::asDictionary(info) ? ns::asDictionary(info)->get("CFBundleIdentifier") : id()))
            << app.path();
    }
}

void expectBoots(const fs::path& dir, const fs::path& device) {
    simtest::SimRun r = simtest::runSimProcess(dir, {"--device", device.string(), "run", "-"}, "dump\n");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* folder : {"var/mobile/Library/Preferences", "var/mobile/Library/SpringBoard", "Applications"})
        for (const auto& e : fs::directory_iterator(device / folder))
            EXPECT_FALSE(isTemporary(e.path().filename().string())) << e.path() << " is left after a boot";
}

TEST(Stops, WritersStoppedAtRandomLeaveWholeFilesAndADeviceThatBoots) {
    platform::load();
    // The writers' own children come to this process when their parent is killed, to be waited for.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    char templ[] = "/tmp/cairn-kill-XXXXXX";
    ASSERT_TRUE(mkdtemp(templ));
    fs::path dir = templ, device = dir / "device", input = dir / "script";
    ASSERT_EQ(simtest::runSimProcess(dir, {"init", device.string()}, "").status, 0);
    const char* kills = getenv("CAIRN_KILLS");
    int rounds = kills ? atoi(kills) : 24;
    std::mt19937 random(20261218);
    std::string sim = CAIRN_SIM_BINARY, dev = device.string();
    for (int round = 1; round <= rounds; round++) {
        std::string r = std::to_string(round), script;
        std::vector<std::string> args;
        switch (round % 3) {
            case 0: {  // the settings tool, one process a write
                std::string loop = "for j in 1 2 3 4 5 6 7 8 9 10; do '" + sim + "' --device '" + dev +
                                   "' defaults write com.hollowpine.cairn kill.tool$j v" + r + "; done";
                args = {"/bin/sh", "-c", loop};
                break;
            }
            case 1:  // installs and uninstalls: Info.plist folders and the layout
                for (int j = 0; j < 6; j++) {
                    std::string app = "com.kill.r" + r + "a" + std::to_string(j);
                    script += "install " + app + " K" + r + "x" + std::to_string(j) + "\n";
                    if (j % 2 == 0) script += "uninstall " + app + "\n";
                }
                args = {sim, "--device", dev, "run", "-"};
                break;
            case 2:  // the settings screen's writes and the stacks list
                for (int j = 0; j < 10; j++)
                    script += "defaults write kill.screen" + std::to_string(j) + " string v" + r + "\n";
                script +=
                    "defaults write cairnFolders json [[\"com.apple.mobilesafari\",\"com.apple.mobilenotes\"]]\n"
                    "restart\n";
                args = {sim, "--device", dev, "run", "-"};
                break;
        }
        simtest::writeFile(input, script);
        pid_t pid = start(args, input);
        usleep(std::uniform_int_distribution<int>(0, 250000)(random));
        kill(-pid, SIGKILL);
        // Every process of the group, not only the first: the home-screen process that `run`
        // forks, or a settings tool the shell started, holds its file's lock until it has ended,
        // and a boot's clean-up passes by a temporary file whose lock is held.
        while (waitpid(-pid, nullptr, 0) > 0 || errno == EINTR) {
        }
        expectWhole(device, round);
        if (round % 8 == 0 || round == rounds) expectBoots(dir, device);
        if (testing::Test::HasFailure()) break;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
