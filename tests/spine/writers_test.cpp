// Many programs write the settings domain at once: twenty settings tools, each a process of its
// own changing its own keys, while the home screen stores its stacks list again and again.
// Every write that reports success is on disk at the end. Each writer writes 100 keys here
// (every write reads and writes the whole domain, so the run grows with the square of the keys);
// CAIRN_WRITER_KEYS=500 makes the run of 10,000 keys.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "platform/foundation/plist.h"
#include "sim/Defaults.h"
#include "tests/spine/Device.h"

using namespace objc;

namespace {

constexpr int kWriters = 20, kLists = 200;
const int kKeys = getenv("CAIRN_WRITER_KEYS") ? atoi(getenv("CAIRN_WRITER_KEYS")) : 100;
const char* const kDomain = "com.hollowpine.cairn";

id listNumber(int n) {
    return ns::array({ns::strings({"com.apple.mobilesafari", "com.apple.mobilenotes"}),
                      ns::strings({"com.apple.Maps", "", "com.apple.weather", std::to_string(n)})});
}

// Forks a child that waits for the start, runs `work` and exits 0 when every write succeeded.
pid_t child(int startPipe, const std::function<bool()>& work) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    char go;
    if (read(startPipe, &go, 1) != 1) _exit(2);
    _exit(work() && !testing::Test::HasFailure() ? 0 : 1);
}

TEST(SettingsWriters, TwentyToolsAndTheHomeScreenLoseNothing) {
    spine::Device device;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; w++)
        children.push_back(child(start[0], [&, w] {
            for (int k = 0; k < kKeys; k++) {
                std::string error;
                std::string key = "writer" + std::to_string(w) + ".key" + std::to_string(k);
                if (!sim::writeDomainKey(device.path(), kDomain, key, ns::integer(k), &error)) {
                    fprintf(stderr, "%s: %s\n", key.c_str(), error.c_str());
                    return false;
                }
            }
            return true;
        }));
    // The home screen with the extension, storing its list as the editor does.
    children.push_back(child(start[0], [&] {
        device.boot(springboard::Generation::Modern);
        id controller = send<id>(objc_getClass("CairnIconController"), "sharedInstance"_sel);
        for (int n = 1; n <= kLists; n++) send(controller, "setCairnFolders:"_sel, listNumber(n));
        return true;
    }));
    ASSERT_EQ(write(start[1], std::string(children.size(), 'g').data(), children.size()),
              static_cast<ssize_t>(children.size()));
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed: " << status;
    }

    std::string error;
    id onDisk = ns::readPropertyList(device.domainFile(), &error);
    const NSDictionary* domain = ns::asDictionary(onDisk);
    ASSERT_TRUE(domain) << error;
    int missing = 0;
    for (int w = 0; w < kWriters; w++)
        for (int k = 0; k < kKeys; k++)
            if (!ns::equal(domain->get("writer" + std::to_string(w) + ".key" + std::to_string(k)), ns::integer(k)))
                missing++;
    EXPECT_EQ(missing, 0) << "of " << kWriters * kKeys << " keys";
    EXPECT_TRUE(ns::equal(domain->get("cairnFolders"), listNumber(kLists)))
        << ns::describe(domain->get("cairnFolders"));
}

}  // namespace
