/*
 * Sets up throwaway devices in temporary directories and runs scripts on them in two ways. One
 * kind of device does everything in separate simulator processes. The other boots the home screen
 * inside the test's own process and uses a separate process only for the restart. The device
 * directory is what links the processes: whatever is to outlast a restart has to be in its files.
 * The remaining functions write settings and look up lists and icons in a dump, handing back
 * pointers into the dump they were given.
 */
#include "tests/stacks/StackSim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/foundation/plist.h"
#include "sim/Actions.h"
#include "sim/Dump.h"
#include "sim/PlistJson.h"
#include "sim/SampleDevice.h"
#include "sim/tests/SimProcess.h"

namespace fs = std::filesystem;

namespace stacks {

namespace {

using simtest::writeFile;

// Any output line that begins with "{" is taken as a dump and parsed, and other lines stay only in
// r.out. The stream reads r.out because run.out has already been moved from. A malformed dump line
// makes json::parse throw.
SimResult runSim(const fs::path& dir, const std::vector<std::string>& args, const std::string& input) {
    simtest::SimRun run = simtest::runSimProcess(dir, args, input);
    SimResult r{run.status, std::move(run.out), std::move(run.err), {}};
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] == '{') r.dumps.push_back(json::parse(line));
    return r;
}

// The IDs go in unescaped, so they must not contain characters that XML reserves, such as "&" or
// "<".
std::string xmlStrings(const std::vector<std::string>& ids) {
    std::string s = "<array>";
    for (const auto& id : ids) s += "<string>" + id + "</string>";
    return s + "</array>";
}

}  // namespace

// A constructor cannot use the ASSERT macros, which return a value-less result, so failures are
// recorded and the test goes on. mkdtemp rewrites the X's in place and so needs a writable array.
SimDevice::SimDevice() {
    char pattern[] = "/tmp/stacks-test-XXXXXX";
    if (!mkdtemp(pattern)) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    m_dir = pattern;
    m_device = m_dir / "device";
    SimResult r = runSim(m_dir, {"init", m_device.string()}, "");
    EXPECT_EQ(r.status, 0) << r.err;
}

// If mkdtemp failed, m_dir is still empty and nothing is removed. The error_code form keeps
// remove_all from throwing out of a destructor over a file system error.
SimDevice::~SimDevice() {
    std::error_code ec;
    if (!m_dir.empty()) fs::remove_all(m_dir, ec);
}

// Replaces the whole layout file with 4 apps in the dock, 20 on the first page and 8 on the
// second, without folders. It has to come before the run that is meant to see it.
void SimDevice::useTwentyIconPage() {
    const std::vector<std::string> dock = {"com.apple.mobilephone", "com.apple.mobilesafari", "com.apple.MobileSMS",
                                           "com.apple.Music"};
    const std::vector<std::string> first = {
        "com.apple.mobilecal",    "com.apple.mobileslideshow", "com.apple.camera",     "com.apple.mobilemail",
        "com.apple.mobilenotes",  "com.apple.reminders",       "com.apple.Maps",       "com.apple.weather",
        "com.apple.news",         "com.apple.podcasts",        "com.apple.AppStore",   "com.apple.Preferences",
        "com.apple.DocumentsApp", "com.apple.facetime",        "com.apple.calculator", "com.apple.Health",
        "com.example.pages",      "com.example.garageband",    "com.apple.compass",    "com.apple.VoiceMemos"};
    const std::vector<std::string> second = {"com.apple.measure",  "com.example.chess",    "com.example.tilepuzzle",
                                             "com.example.runner", "com.example.recipes",  "com.example.clips",
                                             "com.example.books",  "com.example.translate"};
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\"><dict><key>buttonBar</key>" +
        xmlStrings(dock) + "<key>iconLists</key><array>" + xmlStrings(first) + xmlStrings(second) +
        "</array></dict></plist>\n";
    writeFile(m_device / "var/mobile/Library/SpringBoard/IconState.plist", xml);
}

// The options are placed before "run", and the script itself travels as the input of the process.
// Each call starts a new process on the same files, so changes stored by one run are there for the
// next.
SimResult SimDevice::run(const std::string& script, const std::vector<std::string>& options) const {
    std::vector<std::string> args = {"--device", m_device.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("run");
    args.push_back("-");
    return runSim(m_dir, args, script);
}

// The order matters: the sample files first, then the settings over them, then the boot, so that
// the home screen finds the settings in place when it starts. Any failure before the boot leaves
// the home screen unbooted.
BootedDevice::BootedDevice(springboard::Generation generation, const json& settings) : m_generation(generation) {
    char pattern[] = "/tmp/stacks-boot-XXXXXX";
    if (!mkdtemp(pattern)) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    m_dir = pattern;
    m_device = m_dir / "device";
    std::string device = m_device.string(), error;
    if (!sim::writeSampleDevice(device, &error)) {
        ADD_FAILURE() << error;
        return;
    }
    if (!writeSettings(device, settings, &error)) {
        ADD_FAILURE() << error;
        return;
    }
    springboard::BootOptions options;
    options.device = device;
    options.generation = generation;
    if (!springboard::boot(options, &error)) ADD_FAILURE() << error;
}

BootedDevice::~BootedDevice() {
    std::error_code ec;
    if (!m_dir.empty()) fs::remove_all(m_dir, ec);
}

// The whole script is parsed before anything is done, so a syntax error changes nothing. An action
// that fails later leaves the earlier ones done. `error` must not be null, since it is written
// without a test.
bool BootedDevice::perform(const std::string& script, std::string* error) {
    std::vector<sim::Action> actions;
    sim::ScriptError scriptError;
    if (!sim::parseScript(script, &actions, &scriptError)) {
        *error = "line " + std::to_string(scriptError.line) + ": " + scriptError.message;
        return false;
    }
    for (const sim::Action& action : actions) {
        // Set beforehand for a restart, where the condition below stops before performAction and
        // nothing else would give a reason.
        std::string why = "restart is not done in this process";
        if (action.kind == sim::ActionKind::Restart || !sim::performAction(action, m_device.string(), &why)) {
            *error = "line " + std::to_string(action.line) + ": " + why;
            return false;
        }
    }
    return true;
}

// Goes through text so that the result is the same type of value that runSim parses from a
// process's output, and one set of checks serves both.
json BootedDevice::dump() const { return json::parse(sim::dumpState().dump()); }

// Names the host again, so that the new process boots the same generation as the one in the test.
SimResult BootedDevice::runAfterRestart(const std::string& script) const {
    const char* host = m_generation == springboard::Generation::Legacy ? "legacy" : "modern";
    return runSim(m_dir, {"--device", m_device.string(), "--host", host, "run", "-"}, script);
}

// Writes the domain as a whole from `settings`. Settings that cannot be converted leave the file
// unwritten, and an error in making the directory is not reported by itself.
bool writeSettings(const fs::path& device, const json& settings, std::string* error) {
    std::error_code ec;
    fs::create_directories(device / "var/mobile/Library/Preferences", ec);
    id domain = sim::fromJson(settings, error);
    return domain &&
           ns::writePropertyList((device / "var/mobile/Library/Preferences/com.hollowpine.cairn.plist").string(),
                                 domain, error);
}

// Any name other than "legacy" gives Modern, misspelt ones included.
springboard::Generation generationNamed(const std::string& host) {
    return host == "legacy" ? springboard::Generation::Legacy : springboard::Generation::Modern;
}

// For [["a","b"]] this gives the line `defaults write cairnFolders json [["a","b"]]` and then
// `restart`. dump() without an indent stays on one line, as the script needs.
// BootedDevice::perform refuses the restart, so the text is for SimDevice::run.
std::string withStacks(const json& stacks) {
    return "defaults write cairnFolders json " + stacks.dump() + "\nrestart\n";
}

// The index is compared for pages only; for another kind the first list of that kind is returned.
// The pointer is into `dump`, which must outlive it, so a temporary must not be passed.
const json* listOf(const json& dump, const std::string& kind, int index) {
    for (const json& list : dump.at("lists"))
        if (list.at("kind") == kind && (kind != "page" || list.at("index") == index)) return &list;
    return nullptr;
}

const json* iconIn(const json& list, const std::string& bundleID) {
    for (const json& icon : list.at("icons"))
        if (icon.at("bundleID") == bundleID) return &icon;
    return nullptr;
}

// Takes the first match in the order of the dump. `kind` may be null, and it is left as it was
// when the icon is not found.
const json* findIcon(const json& dump, const std::string& bundleID, std::string* kind) {
    for (const json& list : dump.at("lists")) {
        if (const json* icon = iconIn(list, bundleID)) {
            if (kind) *kind = list.at("kind");
            return icon;
        }
    }
    return nullptr;
}

bool onAnyList(const json& dump, const std::string& bundleID) { return findIcon(dump, bundleID) != nullptr; }

// Null means either that no stack is open or that the open one has no sub-icon at this position. A
// sub-icon whose position is not a number never matches.
const json* subiconAt(const json& dump, int position) {
    if (dump.at("open").is_null()) return nullptr;
    for (const json& s : dump.at("open").at("subicons"))
        if (s.at("position") == position) return &s;
    return nullptr;
}

}  // namespace stacks
