// A random walk over the home screen: random stored stacks (on pages, in the dock, in a folder)
// and settings, then random sequences of script actions made from what the screen shows (swipes,
// taps, slot taps, force touches, drags, page pans and flings, scrolls, the home button, the
// cover sheet, the lock, edit mode, folders, picks, installs and uninstalls, settings writes,
// restarts), with the stuck-screen invariant and the reachability rule checked after every step
// and the probes at the end (CheckedRun.h). A failing sequence is reduced (delta debugging) to a
// shortest one that fails for the same reason and printed as a cairn-sim script.
//
// A few hundred sequences run with a fixed seed in each test. A long run by hand:
//   TMPDIR=/dev/shm CAIRN_WALK_SEQUENCES=100000 CAIRN_WALK_JOBS=8 build/bin/cairn_tests --gtest_filter='Hosts/Walks*'
// (CAIRN_WALK_SEED picks another seed.)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include "sim/ObjectReader.h"
#include "sim/OpenStack.h"
#include "sim/Picker.h"
#include "sim/SampleDevice.h"
#include "springboard/HomeScreen.h"
#include "springboard/model/SBApplication.h"
#include "tests/stacks/CheckedRun.h"
#include "tests/stacks/StackSim.h"

namespace fs = std::filesystem;
using namespace objc::literals;

namespace stacks {
namespace {

using Random = std::mt19937_64;

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

size_t below(Random& r, size_t n) { return n ? static_cast<size_t>(r() % n) : 0; }
bool chance(Random& r, double p) { return std::uniform_real_distribution<double>(0, 1)(r) < p; }
template <class T>
const T& pick(Random& r, const std::vector<T>& v) {
    return v[below(r, v.size())];
}
std::string pickText(Random& r, std::initializer_list<const char*> options) {
    return *(options.begin() + below(r, options.size()));
}

// The sample device's apps, by where its layout puts them.
const std::vector<std::string> kPageApps = {
    "com.apple.mobilecal",    "com.apple.mobileslideshow", "com.apple.camera",       "com.apple.mobilemail",
    "com.apple.mobilenotes",  "com.apple.reminders",       "com.apple.Maps",         "com.apple.weather",
    "com.apple.news",         "com.apple.podcasts",        "com.apple.AppStore",     "com.apple.Preferences",
    "com.apple.DocumentsApp", "com.apple.facetime",        "com.apple.Health",       "com.example.pages",
    "com.example.garageband", "com.example.chess",         "com.example.tilepuzzle", "com.example.runner",
    "com.example.recipes",    "com.example.clips",         "com.example.books",      "com.example.translate"};
const std::vector<std::string> kDockApps = {"com.apple.mobilephone", "com.apple.mobilesafari", "com.apple.MobileSMS",
                                            "com.apple.Music"};
const std::vector<std::string> kFolderApps = {"com.apple.calculator", "com.apple.compass", "com.apple.VoiceMemos",
                                              "com.apple.measure"};

std::string anyApp(Random& r) {
    size_t n = below(r, 10);
    if (n < 6) return pick(r, kPageApps);
    if (n < 8) return pick(r, kDockApps);
    return pick(r, kFolderApps);
}

// A stored list as a user, the editor or an outside writer may leave it, odd ones included.
json randomStacks(Random& r) {
    json list = json::array();
    size_t count = below(r, 4) + (chance(r, 0.85) ? 1 : 0);
    std::vector<std::string> parents;
    for (size_t s = 0; s < count; s++) {
        std::string parent = anyApp(r);
        if (chance(r, 0.03)) parent = "com.gone.app";
        if (chance(r, 0.02)) parent = "";
        if (!parents.empty() && chance(r, 0.08)) parent = pick(r, parents);  // a second stack of one parent
        parents.push_back(parent);
        json stack = json::array({parent});
        size_t entries = 1 + below(r, 5);
        for (size_t i = 0; i < entries; i++) {
            double p = std::uniform_real_distribution<double>(0, 1)(r);
            stack.push_back(p < 0.15 ? "" : p < 0.18 ? "com.gone.other" : p < 0.2 ? parent : anyApp(r));
        }
        list.push_back(stack);
    }
    return list;
}

json randomSettings(Random& r) {
    json settings = json::object();
    for (const char* key : {"tapToClose", "closeOnLaunch", "collapseOnPress", "allowNew", "disableInDock",
                            "aggregateBadges", "hideLabelsInDock", "hapticEnabled"})
        if (chance(r, 0.12)) settings[key] = chance(r, 0.5);
    if (chance(r, 0.04)) settings["enabled"] = false;
    if (chance(r, 0.15)) settings["spotlightAccess"] = pickText(r, {"swipeDown", "tapSB", "none"});
    if (chance(r, 0.1)) settings["subappAccess"] = pickText(r, {"either", "swipeUp", "swipeDown"});
    if (chance(r, 0.15)) settings["visualIndicator"] = pickText(r, {"grabbers", "previews", "none"});
    settings["cairnFolders"] = randomStacks(r);
    return settings;
}

// --- The next step, from what the home screen shows now (runs in the home screen) --------------

springboard::HomeScreen& home() { return springboard::HomeScreen::shared(); }

std::string appOf(const id& iconView) {
    return sim::readString(sim::readObject(iconView, "icon"_sel), "applicationBundleID"_sel).value_or("");
}

struct Screen {
    std::vector<std::string> apps;                   // app icons a touch reaches now
    std::vector<std::string> folders;                // folder names on the page shown or in the dock
    std::vector<std::pair<int, std::string>> slots;  // the open stack: position, bundle ID ("" plus)
    std::vector<std::string> pickable;
    std::vector<std::string> installed;
};

Screen readScreen() {
    Screen s;
    for (const auto& info : home().lists()) {
        bool reachable = info.kind == "folder" ||
                         (!home().openFolderName() && (info.kind == "dock" || info.index == home().currentPage()));
        if (!reachable) continue;
        for (const id& v : home().iconViews(info.listView)) {
            std::string app = appOf(v);
            if (!app.empty()) {
                if (home().iconViewOnScreen(app) == v) s.apps.push_back(app);
            } else if (auto name = sim::readString(sim::readObject(sim::readObject(v, "icon"_sel), "folder"_sel),
                                                   "displayName"_sel)) {
                s.folders.push_back(*name);
            }
        }
    }
    if (auto open = sim::findOpenStack()) {
        for (const UIViewRef& sub : open->subicons) {
            auto position = sim::positionOf(sub);
            std::string app = sim::readString(sub, "bundleID"_sel).value_or("");
            if (position) s.slots.push_back({static_cast<int>(*position), app});
            if (!app.empty()) s.apps.push_back(app);
        }
    }
    if (auto picker = sim::findPicker()) {
        const auto shown = sim::describePicker(*picker);
        for (const auto& section : shown.at("sections"))
            for (const auto& item : section.at("items"))
                if (item.is_string()) s.pickable.push_back(item.get<std::string>());
    }
    for (const auto& app : springboard::applicationController()->applications())
        if (!app->isUninstalled()) s.installed.push_back(app->bundleIdentifier());
    return s;
}

std::string point(Random& r) { return std::to_string(5 + below(r, 366)) + " " + std::to_string(22 + below(r, 640)); }

std::string panFrom(Random& r) {
    int x = 5 + static_cast<int>(below(r, 366)), y = 22 + static_cast<int>(below(r, 640));
    int dx = static_cast<int>(below(r, 361)) - 180, dy = chance(r, 0.7) ? 0 : static_cast<int>(below(r, 201)) - 100;
    dx = std::clamp(x + dx, 1, 374) - x;
    dy = std::clamp(y + dy, 1, 666) - y;
    return "drag-at " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(dx) + " " +
           std::to_string(dy) + " " + pickText(r, {"0.1", "0.3", "0.8"});
}

std::string randomSettingWrite(Random& r) {
    static const std::vector<std::string> flags = {"tapToClose",    "closeOnLaunch",   "collapseOnPress",
                                                   "allowNew",      "disableInDock",   "hideLabelsInDock",
                                                   "hapticEnabled", "aggregateBadges", "enabled"};
    size_t n = below(r, 12);
    if (n < 8) {
        // "aggregateBadges" and "enabled" (the last two) less often.
        const std::string& key = flags[below(r, flags.size() - (chance(r, 0.7) ? 2 : 0))];
        return "defaults write " + key + " bool " + (chance(r, 0.5) ? "YES" : "NO");
    }
    if (n < 10) return "defaults write spotlightAccess string " + pickText(r, {"swipeDown", "tapSB", "none"});
    if (n < 11) return "defaults write subappAccess string " + pickText(r, {"either", "swipeUp", "swipeDown"});
    return "defaults write cairnFolders json " + randomStacks(r).dump();
}

std::string oneAction(Random& r, size_t step) {
    Screen s = readScreen();
    struct Choice {
        double weight;
        std::function<std::string()> make;
    };
    std::vector<Choice> choices;
    auto add = [&](bool possible, double weight, std::function<std::string()> make) {
        if (possible) choices.push_back({weight, std::move(make)});
    };
    bool open = !s.slots.empty(), picker = sim::findPicker().has_value(), apps = !s.apps.empty();
    bool locked = home().isLocked(), editing = home().isEditing(), folder = home().openFolderName().has_value();
    auto text = [](const char* t) { return [t] { return std::string(t); }; };
    add(apps, 14, [&] { return (chance(r, 0.5) ? "swipe up " : "swipe down ") + pick(r, s.apps); });
    add(apps, 1, [&] { return (chance(r, 0.5) ? "swipe left " : "swipe right ") + pick(r, s.apps); });
    add(apps, 4, [&] { return "tap " + pick(r, s.apps); });
    add(open, 6, [&] { return "tap-slot " + std::to_string(pick(r, s.slots).first); });
    add(apps, 3, [&] { return "force-touch " + pick(r, s.apps); });
    add(open, 3, [&] { return "force-touch-slot " + std::to_string(pick(r, s.slots).first); });
    add(home().menuBundleID().has_value(), 8, text("dismiss-menu"));
    add(true, 4, [&] { return "tap-at " + point(r); });
    add(true, 2, text("tap-at 300 500"));
    add(true, 1, [&] { return "swipe-at " + point(r) + " down"; });
    add(true, 1, [&] { return "swipe-at " + point(r) + " " + pickText(r, {"up", "left", "right"}); });
    // A finger that pans the pages (or the picker) and flings them, from anywhere, a sub-icon too.
    add(true, 3, [&] { return panFrom(r); });
    add(true, 3,
        [&] { return "scroll " + std::to_string(below(r, static_cast<size_t>(std::max(1, home().pageCount())))); });
    add(true, 3, text("home"));
    add(true, editing ? 5 : 3, text(editing ? "edit off" : "edit on"));
    add(apps, 3, [&] { return "drag " + pick(r, s.apps) + " " + point(r); });
    add(!s.folders.empty() && !folder, 3, [&] { return "open-folder \"" + pick(r, s.folders) + "\""; });
    add(folder, 4, text("close-folder"));
    add(true, 1, text("cover-sheet"));
    add(true, 1, text("status-bar-tap"));
    add(!locked, 1, text("lock"));
    add(locked, 10, text("unlock"));
    add(!s.pickable.empty(), 10, [&] { return "pick " + pick(r, s.pickable); });
    add(picker, 1, [&] { return "pick-search " + pickText(r, {"a", "ma", "no", "zz", "Re"}); });
    add(picker, 3, text("pick-cancel"));
    add(!s.installed.empty(), 2, [&] {
        return "badge " + pick(r, s.installed) + " " + pickText(r, {"none", "0", "1", "3", "12", "-2", "!", "new"});
    });
    add(!s.installed.empty(), 1, [&] { return "badges " + pick(r, s.installed) + (chance(r, 0.5) ? " on" : " off"); });
    add(true, 1, [&] {
        std::string n = std::to_string(step);
        return "install com.walk.app" + n + " Walk" + n + (chance(r, 0.5) ? " games" : "");
    });
    add(s.installed.size() > 20, 1, [&] { return "uninstall " + pick(r, s.installed); });
    add(true, 2, [&] { return randomSettingWrite(r); });
    add(true, 1, [&] { return "wait " + pickText(r, {"0.05", "0.15", "0.3"}); });

    double total = 0;
    for (const Choice& c : choices) total += c.weight;
    double x = std::uniform_real_distribution<double>(0, total)(r);
    for (const Choice& c : choices)
        if ((x -= c.weight) <= 0) return c.make();
    return choices.back().make();
}

std::string nextStep(uint64_t seed, size_t step) {
    Random r(mix(seed * 1000003 + step));
    if (chance(r, 0.03)) return "restart";
    std::string line = oneAction(r, step);
    // Now and then a second action, or a third, while the first one's animations still run.
    if (chance(r, 0.15)) line += " ; " + oneAction(r, step);
    if (chance(r, 0.05)) line += " ; " + oneAction(r, step);
    return line;
}

// --- One sequence, and its reduction ------------------------------------------------------------

struct Walk {
    uint64_t seed;
    json settings;
    CheckOptions options;
    size_t steps;
};

Walk makeWalk(uint64_t seed, springboard::Generation generation) {
    Random r(mix(seed));
    Walk w{seed, randomSettings(r), {}, 3 + below(r, 28)};
    w.options.generation = generation;
    w.options.rightToLeft = chance(r, 0.3);
    if (generation == springboard::Generation::Modern && chance(r, 0.3))
        w.options.dock = springboard::DockStyle::Floating;
    return w;
}

// The sample device written once, and a fresh copy of it for every sequence.
class Devices {
public:
    // In $TMPDIR when set: a long run goes faster on a file system in memory.
    Devices() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/stacks-walk-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + pattern);
        m_dir = pattern;
        std::string error;
        if (!sim::writeSampleDevice((m_dir / "template").string(), &error)) throw std::runtime_error(error);
    }
    ~Devices() {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    std::string fresh(const json& settings) {
        fs::path device = m_dir / "device";
        std::error_code ec;
        fs::remove_all(device, ec);
        // Linked, not copied: the home screen replaces a file whole (a new file, then a rename) and
        // never writes into one, so the template stays as it is.
        fs::copy(m_dir / "template", device, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
        std::string error;
        if (ec || !writeSettings(device, settings, &error)) throw std::runtime_error("device: " + ec.message() + error);
        return device.string();
    }

private:
    fs::path m_dir;
};

bool failsAlike(Devices& devices, const Walk& w, const std::vector<std::string>& lines, const std::string& kind) {
    CheckedOutcome o = runChecked(devices.fresh(w.settings), lines, w.options);
    return o.failed() && o.violations.front().kind() == kind;
}

// Delta debugging: drops ever smaller runs of steps while the sequence still fails alike.
std::vector<std::string> reduce(Devices& devices, const Walk& w, std::vector<std::string> lines,
                                const std::string& kind) {
    size_t chunks = 2;
    while (lines.size() >= 2) {
        size_t size = (lines.size() + chunks - 1) / chunks;
        bool dropped = false;
        for (size_t start = 0; start < lines.size() && !dropped; start += size) {
            std::vector<std::string> rest(lines.begin(), lines.begin() + static_cast<long>(start));
            rest.insert(rest.end(), lines.begin() + static_cast<long>(std::min(lines.size(), start + size)),
                        lines.end());
            if (!rest.empty() && failsAlike(devices, w, rest, kind)) {
                lines = std::move(rest);
                chunks = std::max<size_t>(chunks - 1, 2);
                dropped = true;
            }
        }
        if (dropped) continue;
        if (size == 1) break;
        chunks = std::min(lines.size(), chunks * 2);
    }
    return lines;
}

// The reduced sequence as a script for cairn-sim: the settings, a restart, then every step
// followed by the wait the walk made.
std::string asScript(const Walk& w, const std::vector<std::string>& lines) {
    std::string out;
    for (auto it = w.settings.begin(); it != w.settings.end(); ++it) {
        const json& v = it.value();
        std::string typed = v.is_boolean()  ? std::string("bool ") + (v.get<bool>() ? "YES" : "NO")
                            : v.is_string() ? "string " + v.get<std::string>()
                                            : "json " + v.dump();
        out += "defaults write " + it.key() + " " + typed + "\n";
    }
    out += "restart\n";
    for (const std::string& line : lines) {
        for (size_t from = 0;;) {
            size_t at = line.find(" ; ", from);
            out += line.substr(from, at == std::string::npos ? std::string::npos : at - from) + "\n";
            if (at == std::string::npos) break;
            from = at + 3;
        }
        out += "wait 1\n";
    }
    return out;
}

std::string hostOptions(const CheckOptions& o) {
    std::string s = o.generation == springboard::Generation::Legacy ? "--host legacy" : "--host modern";
    if (o.rightToLeft) s += " --rtl";
    if (o.dock == springboard::DockStyle::Floating) s += " --dock floating";
    return s;
}

// What the walk did: steps run and the actions in them.
struct Tally {
    size_t steps = 0, actions = 0;
    void add(const std::vector<std::string>& lines) {
        steps += lines.size();
        for (const std::string& line : lines)
            for (size_t at = 0; at != std::string::npos; at = line.find(" ; ", at + 1)) actions++;
    }
};

// Walks the sequence of one seed: "" when nothing broke, else the report of its reduction.
std::string walkOnce(Devices& devices, uint64_t seed, springboard::Generation generation, Tally* tally) {
    Walk w = makeWalk(seed, generation);
    CheckedOutcome o = runGenerated(
        devices.fresh(w.settings), w.steps, [seed](size_t step) { return nextStep(seed, step); }, w.options);
    tally->add(o.lines);
    if (!o.failed()) return "";
    std::string kind = o.violations.front().kind();
    std::vector<std::string> lines = reduce(devices, w, o.lines, kind);
    CheckedOutcome reduced = runChecked(devices.fresh(w.settings), lines, w.options);
    return kind + " (seed " + std::to_string(seed) + ", " + std::to_string(o.lines.size()) + " steps reduced to " +
           std::to_string(lines.size()) + "): " + (reduced.failed() ? reduced.violations.front().text : kind) +
           "\n  cairn-sim " + hostOptions(w.options) + " run - <<'SCRIPT'\n" + asScript(w, lines) + "SCRIPT\n";
}

size_t envNumber(const char* name, size_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kSequences = 40;  // the sanitisers slow every step down several times
#else
constexpr size_t kSequences = 200;
#endif
// Walkers beside the other tests that CTest runs at the same time.
constexpr size_t kJobs = 4;

class Walks : public ::testing::TestWithParam<springboard::Generation> {};

TEST_P(Walks, LeaveNothingStuckAndEveryAppReachable) {
    size_t count = envNumber("CAIRN_WALK_SEQUENCES", kSequences);
    uint64_t seed = envNumber("CAIRN_WALK_SEED", 20261218);
    size_t jobs = std::max<size_t>(1, envNumber("CAIRN_WALK_JOBS", kJobs));
    auto started = std::chrono::steady_clock::now();

    // Each job walks every jobs-th seed in a process of its own, and reports the first failure
    // of each kind it finds.
    std::vector<std::pair<pid_t, int>> workers;
    for (size_t job = 0; job < jobs; job++) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string reports;
            size_t failed = 0;
            Tally tally;
            {
                Devices devices;
                std::set<std::string> kinds;
                for (size_t i = job; i < count; i += jobs) {
                    std::string report = walkOnce(devices, seed + i, GetParam(), &tally);
                    if (report.empty()) continue;
                    failed++;
                    if (kinds.insert(report.substr(0, report.find(' '))).second) reports += report + "\n";
                }
            }
            reports = "F " + std::to_string(failed) + " " + std::to_string(tally.steps) + " " +
                      std::to_string(tally.actions) + "\n" + reports;
            for (size_t done = 0; done < reports.size();) {
                ssize_t n = write(fds[1], reports.data() + done, reports.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            std::_Exit(0);
        }
        close(fds[1]);
        workers.push_back({pid, fds[0]});
    }
    std::string failures;
    size_t failed = 0;
    Tally tally;
    for (auto [pid, fd] : workers) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a walker stopped";
        if (text.rfind("F ", 0) == 0) {
            char* end = nullptr;
            failed += std::strtoull(text.c_str() + 2, &end, 10);
            tally.steps += std::strtoull(end, &end, 10);
            tally.actions += std::strtoull(end, nullptr, 10);
            failures += text.substr(text.find('\n') + 1);
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("walked %zu sequences (%zu steps, %zu actions) from seed %llu in %.1f s (%zu jobs): %zu failed\n",
                count, tally.steps, tally.actions, static_cast<unsigned long long>(seed), seconds, jobs, failed);
    EXPECT_EQ(failed, 0u) << failures;
}

INSTANTIATE_TEST_SUITE_P(Hosts, Walks,
                         ::testing::Values(springboard::Generation::Modern, springboard::Generation::Legacy),
                         [](const ::testing::TestParamInfo<springboard::Generation>& info) {
                             return info.param == springboard::Generation::Legacy ? "Legacy" : "Modern";
                         });

}  // namespace
}  // namespace stacks
