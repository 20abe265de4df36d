// cairn-sim driven as a user drives it: the built binary, a device folder on disk, scripts, and
// the files it leaves, read back with other property-list readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/tests/SimProcess.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using simtest::readFile;
using simtest::writeFile;

// Runs the simulator binary in a scratch folder and checks its exit status, output streams and the
// property lists it leaves. A test first calls init() to build a device on disk, then feeds a
// script to run() or arguments to sim(), and reads the JSON that `dump` prints through dumps().
// State passes from one run to the next only through the device folder, so settings written by one
// process are there for the next. Exit statuses tell failures apart: 1 for a device, file or key
// that cannot be used, 2 for bad usage or a bad script line, 3 for a script action that could not
// be done.
struct Result : simtest::SimRun {
    std::vector<json> dumps() const {  // one JSON object a line
        std::vector<json> lines;
        std::istringstream in(out);
        std::string line;
        // Blank lines are skipped. Any other line that is not JSON makes json::parse throw, which
        // googletest reports as a failed test, so stray text on standard output cannot go
        // unnoticed.
        while (std::getline(in, line))
            if (!line.empty()) lines.push_back(json::parse(line));
        return lines;
    }
};

class Sim : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the pattern must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/sim-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // Only the path is set here. init() creates the folder, and some tests need it absent or
        // already filled. It sits one level below m_dir because the runs leave their own stream
        // files in m_dir.
        m_device = m_dir / "device";
    }
    void TearDown() override {
        // The error_code overload reports trouble without throwing, so a failed clean-up does not
        // turn into a test failure.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Runs cairn-sim with the arguments; `input` is its standard input.
    Result sim(const std::vector<std::string>& args, const std::string& input = "") {
        // Result has SimRun as its base and no constructor of its own, so the braces fill the base
        // directly and dumps() comes on top of it.
        return {simtest::runSimProcess(m_dir, args, input)};
    }

    // Builds the sample device that most tests start from. A failed ASSERT_EQ returns from this
    // helper only; the failure is recorded, but the calling test carries on.
    void init() {
        Result r = sim({"init", m_device});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Runs a script given as text: "-" makes the simulator read it from standard input. The
    // options go before the command, so {"--host", "legacy"} gives `--device DIR --host legacy run
    // -`.
    Result run(const std::string& script, const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"--device", m_device};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("run");
        args.push_back("-");
        return sim(args, script);
    }

    // Property-list files as JSON, read by python's plistlib (another reader than ours), all
    // in one run.
    std::vector<json> plistsAsJson(const std::vector<fs::path>& files) {
        // The file names travel in a list file, one a line, and not on the command line. The
        // Python code strips the newline from each name and writes one JSON array in the same
        // order, so element i belongs to files[i].
        fs::path list = m_dir / "plists.txt", out = m_dir / "plists.json";
        std::string names;
        for (const auto& f : files) names += f.string() + "\n";
        writeFile(list, names);
        // Takes the system's Python when there is one and otherwise whatever python3 the PATH
        // finds.
        const char* python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        std::string cmd = std::string(python) +
                          " -c 'import json,plistlib,sys; json.dump([plistlib.load(open(n.rstrip(\"\\n\"),\"rb\")) "
                          "for n in open(sys.argv[1])], open(sys.argv[2],\"w\"))' '" +
                          list.string() + "' '" + out.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // The last argument turns exceptions off, so bad or empty output comes back as a discarded
        // value, which the next line handles.
        json all = json::parse(readFile(out), nullptr, false);
        // On failure the caller still gets one null for each file. plistsAsJson({file})[0] and
        // infos[i] therefore stay within bounds, and the checks on the values fail instead of the
        // program crashing.
        if (all.is_discarded() || all.size() != files.size()) return std::vector<json>(files.size());
        return all.get<std::vector<json>>();
    }
    json plistAsJson(const fs::path& file) { return plistsAsJson({file})[0]; }

    // The domain is used as the file name as it stands, with ".plist" added: "com.x" becomes
    // com.x.plist, and "...." would become a name with five dots, which a later test looks for.
    fs::path prefs(const std::string& domain) {
        return m_device / "var/mobile/Library/Preferences" / (domain + ".plist");
    }

    fs::path m_dir, m_device;
};

// Finds a list by its kind and index together, since a page and the dock can both have index 0.
// The pointer leads into `dump`, so it is good only while that object lives. Null means there is
// no such list.
const json* findList(const json& dump, const std::string& kind, int index) {
    for (const auto& l : dump["lists"])
        if (l["kind"] == kind && l["index"] == index) return &l;
    return nullptr;
}

// Searches the lists in order and returns the first match, or null. Folders have a null bundleID,
// which never equals a string, so they are passed over. The pointer leads into `dump`, which must
// outlive it.
const json* findIcon(const json& dump, const std::string& bundleID) {
    for (const auto& l : dump["lists"])
        for (const auto& i : l["icons"])
            if (i["bundleID"] == bundleID) return &i;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// init

TEST_F(Sim, InitWritesADeviceWithTheExtensionInstalled) {
    init();
    // The layout is read from the file and not through the simulator's own dump, so an error made
    // alike in its writer and its reader would still show.
    json state = plistAsJson(m_device / "var/mobile/Library/SpringBoard/IconState.plist");
    ASSERT_EQ(state["buttonBar"].size(), 4u);
    ASSERT_EQ(state["iconLists"].size(), 2u);
    int folders = 0;
    // An entry on a page is either a string, which is an app's bundle ID, or an object, which is a
    // folder with its own iconLists.
    for (const auto& page : state["iconLists"])
        for (const auto& entry : page)
            if (entry.is_object()) {
                folders++;
                EXPECT_EQ(entry["displayName"], "Utilities");
                EXPECT_EQ(entry["listType"], "folder");
                EXPECT_EQ(entry["iconLists"][0].size(), 4u);
            }
    EXPECT_EQ(folders, 1);

    int apps = 0, hidden = 0;
    std::map<std::string, int> categories;
    std::vector<fs::path> appFolders, infoFiles;
    // The two vectors grow together, so infos[i] later describes appFolders[i]. The order in which
    // directory_iterator yields the folders is unspecified, and nothing below depends on it.
    for (const auto& app : fs::directory_iterator(m_device / "Applications")) {
        appFolders.push_back(app.path());
        infoFiles.push_back(app.path() / "Info.plist");
    }
    std::vector<json> infos = plistsAsJson(infoFiles);
    for (size_t i = 0; i < appFolders.size(); i++) {
        const fs::path& app = appFolders[i];
        const json& info = infos[i];
        apps++;
        EXPECT_EQ(app.filename().string(), info["CFBundleDisplayName"].get<std::string>() + ".app");
        EXPECT_TRUE(info["CFBundleIdentifier"].is_string());
        categories[info["LSApplicationCategoryType"]]++;
        // The whole tag array must equal ["hidden"]; an app with a further tag would not be
        // counted.
        if (info.contains("SBAppTags") && info["SBAppTags"] == json::array({"hidden"})) hidden++;
    }
    EXPECT_GE(apps, 28);
    EXPECT_EQ(hidden, 1);
    // Looking up an absent category in the map inserts a zero, so a missing one fails this check
    // like any other low count.
    EXPECT_GE(categories["public.app-category.productivity"], 2);  // apps with similar apps

    json badges = plistAsJson(m_device / "var/mobile/Library/SpringBoard/Badges.plist");
    EXPECT_GE(badges.size(), 2u);

    std::string prefix = CAIRN_INSTALL_PREFIX;
    // The dot keeps the prefix below the device. An absolute path on the right of path's `/`
    // operator would replace m_device altogether, and the checks would look at the real file
    // system.
    fs::path library = m_device / ("." + prefix) / "Library";
    // The installed library must be the built one byte for byte, not just a file of that name.
    EXPECT_EQ(readFile(library / "MobileSubstrate/DynamicLibraries/Cairn.dylib"), readFile(CAIRN_EXTENSION_PATH));
    json filter = plistAsJson(library / "MobileSubstrate/DynamicLibraries/Cairn.plist");
    EXPECT_EQ(filter["Filter"]["Bundles"], json::array({"com.apple.springboard"}));
    fs::path bundle = library / "Application Support/Cairn.bundle";
    // A PNG file starts with the byte 0x89 and then the letters "PNG", so the comparison starts at
    // offset 1.
    for (const char* image : {"plus.png", "edit_overlay.png", "selected_overlay.png"})
        EXPECT_EQ(readFile(bundle / image).substr(1, 3), "PNG") << image;
    EXPECT_EQ(plistAsJson(bundle / "Info.plist")["CFBundleIdentifier"], "com.hollowpine.cairn.resources");
}

TEST_F(Sim, InitRefusesAFolderThatIsNotEmpty) {
    fs::create_directories(m_device);
    writeFile(m_device / "mine.txt", "keep me");
    // The device folder exists and holds a file of the user's. The refusal must come before
    // anything is written, which the checks below test inside the folder and beside it.
    Result r = sim({"init", m_device});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not empty"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(m_device / "mine.txt"), "keep me");
    // Counts what lies in m_dir, the parent, because a device built under a temporary name would
    // turn up there and not in m_device.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_dir)) entries++;
    // device, and the stdin/stdout/stderr files of the run: no half-made device beside it
    EXPECT_EQ(entries, 4u);
    EXPECT_FALSE(fs::exists(m_device / "Applications"));
}

// ---------------------------------------------------------------------------------------------
// The settings tool (its own process: it never boots the home screen)

TEST_F(Sim, DefaultsToolChangesOnlyTheKeyItNames) {
    init();
    std::string domain = "com.hollowpine.cairn";
    // These two keys are set once and looked at again after each later write, which shows that a
    // write keeps the rest of the domain.
    ASSERT_EQ(sim({"--device", m_device, "defaults", "write", domain, "note", "-string", "hello there"}).status, 0);
    ASSERT_EQ(sim({"--device", m_device, "defaults", "write", domain, "cairnFolders", "-json",
                   R"([["com.apple.mobilenotes","com.apple.mobilecal",""]])"})
                  .status,
              0);

    // Each case overwrites the same key, "value", with another type. The pair "-string" and "42"
    // checks that text that looks like a number stays text: the JSON string "42" does not equal
    // the number 42.
    struct Case {
        std::string type, text;
        json expected;
    } cases[] = {
        {"-bool", "NO", false},   {"-bool", "true", true}, {"-int", "-12", -12},
        {"-float", "0.25", 0.25}, {"-string", "42", "42"}, {"-json", R"({"a":[1,"b"]})", {{"a", {1, "b"}}}},
    };
    for (const Case& c : cases) {
        Result r = sim({"--device", m_device, "defaults", "write", domain, "value", c.type, c.text});
        ASSERT_EQ(r.status, 0) << c.type << " " << c.text << ": " << r.err;
        // "bplist00" is the eight-byte signature and version that open a binary property list. The
        // file must keep that format after each write.
        ASSERT_EQ(readFile(prefs(domain)).substr(0, 8), "bplist00");
        json all = plistAsJson(prefs(domain));
        // JSON comparison keeps booleans and numbers apart, so a "-bool NO" stored as the integer
        // 0 would fail here.
        EXPECT_EQ(all["value"], c.expected) << c.type << " " << c.text;
        EXPECT_EQ(all["note"], "hello there");
        EXPECT_EQ(all["cairnFolders"], json::parse(R"([["com.apple.mobilenotes","com.apple.mobilecal",""]])"));
        // The three keys are note, cairnFolders and value. A fourth would mean that a write had
        // left something extra behind.
        EXPECT_EQ(all.size(), 3u);
        Result read = sim({"--device", m_device, "defaults", "read", domain, "value"});
        EXPECT_EQ(read.status, 0);
        // `defaults read` prints JSON, so a string comes out quoted and "42" is still a string
        // after parsing.
        EXPECT_EQ(json::parse(read.out), c.expected);
    }

    // Deleting a key and deleting a domain differ. The first takes out one entry, after which
    // reading that key gives status 1; the second, with no key named, removes the file itself.
    EXPECT_EQ(sim({"--device", m_device, "defaults", "delete", domain, "value"}).status, 0);
    Result whole = sim({"--device", m_device, "defaults", "read", domain});
    ASSERT_EQ(whole.status, 0);
    EXPECT_EQ(json::parse(whole.out), plistAsJson(prefs(domain)));
    EXPECT_FALSE(json::parse(whole.out).contains("value"));
    EXPECT_EQ(sim({"--device", m_device, "defaults", "read", domain, "value"}).status, 1);
    EXPECT_EQ(sim({"--device", m_device, "defaults", "delete", domain}).status, 0);
    EXPECT_FALSE(fs::exists(prefs(domain)));
}

TEST_F(Sim, DefaultsToolRejectsBadUsageAndWritesNothing) {
    init();
    // Covers missing words, values that do not fit their type, domain names that would lead out of
    // the folder or make a dotfile, and bytes that are not UTF-8. JSON null is refused too, since
    // property lists have no null. The 60000 nested brackets are valid JSON, so only a limit on
    // depth can turn them away.
    std::vector<std::vector<std::string>> bad = {
        {"defaults"},
        {"defaults", "frobnicate", "com.x"},
        {"defaults", "write", "com.x", "key"},
        {"defaults", "write", "com.x", "key", "-int", "seven"},
        {"defaults", "write", "com.x", "key", "-bool", "maybe"},
        {"defaults", "write", "com.x", "key", "-json", "{oops"},
        {"defaults", "write", "com.x", "key", "-json", "null"},
        {"defaults", "write", "../escape", "key", "v"},
        {"defaults", "write", ".hidden", "key", "v"},
        {"defaults", "write", "com.x", "key", "\xff"},
        {"defaults", "write", "com.x", "key", "-json", std::string(60000, '[') + std::string(60000, ']')},
        {"defaults", "write", "....", "key", "v"},
        {"defaults", "write", "com.x", "key", "-colour", "red"},
    };
    // Taken by value because the next line puts the device option in front of the command.
    for (auto args : bad) {
        args.insert(args.begin(), {"--device", m_device.string()});
        Result r = sim(args);
        // Status 2 marks a mistake in the arguments, unlike status 1 for a file that cannot be
        // used. The argument is cut to 40 characters because one of them is 120000 long.
        EXPECT_EQ(r.status, 2) << args.back().substr(0, 40) << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    // Each path is where a refused write would have landed. For example "../escape" under
    // Preferences resolves to Library/escape.plist, one folder up.
    EXPECT_FALSE(fs::exists(m_device / "var/mobile/Library/Preferences/com.x.plist"));
    EXPECT_FALSE(fs::exists(m_device / "var/mobile/Library/escape.plist"));
    EXPECT_FALSE(fs::exists(m_device / "var/mobile/Library/Preferences/.hidden.plist"));
    EXPECT_FALSE(fs::exists(m_device / "var/mobile/Library/Preferences/.....plist"));
    // Text that is not UTF-8 is shown once, quoted, with the bad byte replaced.
    Result r = sim({"--device", m_device.string(), "defaults", "write", "com.x", "key", "a\xff"});
    // The bytes EF BF BD are U+FFFD, the replacement character, in UTF-8. rfind with position 0
    // can match only at the start, so it tests for a prefix, and the newline at the end of it pins
    // the whole first line.
    EXPECT_EQ(r.err.rfind("cairn-sim: defaults: not valid UTF-8 text: \"a\xEF\xBF\xBD\"\n", 0), 0u) << r.err;
}

TEST_F(Sim, DefaultsToolLeavesAnUnreadableDomainAlone) {
    init();
    fs::create_directories(prefs("com.x").parent_path());
    // A write has to read the old contents to keep the other keys. When they cannot be read it
    // must stop, because going on would replace the file with just the new key.
    writeFile(prefs("com.x"), "not a property list");
    Result r = sim({"--device", m_device, "defaults", "write", "com.x", "key", "v"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(prefs("com.x")), "not a property list");
}

// ---------------------------------------------------------------------------------------------
// Scripts that cannot run: checked as a whole before anything runs

TEST_F(Sim, AMalformedLineStopsTheScriptBeforeItRuns) {
    init();
    // Saved now to be compared after all the cases, each of which has an `uninstall` in front of
    // its bad line.
    std::string iconState = readFile(m_device / "var/mobile/Library/SpringBoard/IconState.plist");
    // `why` is a piece of the message that must appear. "tap" stands twice, once for "usage" and
    // once for "missing APP", so its message must hold both. Some lines are wrong only in their
    // values: in "drag-at 100 600 0 100" the start is on the screen, but the end, at 600 + 100 =
    // 700, is not.
    struct Case {
        std::string line, why;
    } cases[] = {
        {"fly com.apple.mobilenotes", "unknown action"},
        {"tap", "usage"},
        {"swipe sideways com.apple.mobilenotes", "direction"},
        {"scroll -1", "page"},
        {"tap-at 10", "usage"},
        {"tap-at 10 y", "number"},
        {"wait soon", "SECONDS"},
        {"edit maybe", "usage"},
        {"badges com.apple.mobilenotes sometimes", "usage"},
        {"install com.example.new", "usage"},
        {"defaults write enabled int many", "int"},
        {"defaults read enabled", "usage"},
        {"open-folder \"Utilities", "quote"},
        {"render picture.png", "svg"},
        {"frames out 1 0", "FPS"},
        {"frames out 1e308 240", "at most 100000 pictures"},
        {"tap", "missing APP"},
        {"tap-slot 5", "1 top, 2 right, 3 bottom or 4 left"},
        {"force-touch-slot 0", "slot position"},
        {"install com.example.new", "missing NAME"},
        {"drag-at 10 10 5", "missing DY"},
        {"tap-at 400 10", "off the screen"},
        {"swipe-at 10 -1 up", "off the screen"},
        {"drag com.apple.mobilenotes 100 700", "off the screen"},
        {"drag-at 100 600 0 100", "ends off the screen"},
        {"install com.example.new New gams", "unknown category \"gams\""},
        {"install com.x.\xff Bad", "not valid UTF-8"},
        {"defaults write k json " + std::string(60000, '[') + std::string(60000, ']'), "nested deeper"},
    };
    for (const Case& c : cases) {
        // The bad line is the fifth: a comment, `dump`, `uninstall`, a blank line, then the case.
        // The number reported must therefore count comments and blank lines as well.
        Result r = run("# a comment\ndump\nuninstall com.apple.mobilenotes\n\n" + c.line + "\ndump\n");
        EXPECT_EQ(r.status, 2) << c.line.substr(0, 40);
        EXPECT_EQ(r.err.rfind("cairn-sim: line 5: ", 0), 0u) << c.line.substr(0, 40) << ": " << r.err.substr(0, 200);
        EXPECT_NE(r.err.find(c.why), std::string::npos) << c.line.substr(0, 40) << ": " << r.err.substr(0, 200);
        EXPECT_EQ(r.out, "") << c.line;  // not even the first dump ran
    }
    // If one of the `uninstall` lines had run, Notes would be gone from the layout and the file
    // would differ.
    EXPECT_EQ(readFile(m_device / "var/mobile/Library/SpringBoard/IconState.plist"), iconState);
}

// Each refusal says what is wrong, after the program's name, and not the whole usage.
TEST_F(Sim, BadUsageNamesWhatIsWrong) {
    init();
    struct Case {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{"--devcie", m_device, "run"}, "unknown option --devcie (did you mean --device?)"},
        {{"--device"}, "--device needs a folder"},
        {{"--host"}, "--host needs legacy or modern"},
        {{"--host", "ancient", "run"}, "not \"ancient\""},
        {{"--host", "legacy", "--dock", "floating", "run"}, "--dock floating needs the newer host"},
        {{"--device", m_device, "--keep", "run"}, "--keep"},
        {{}, "no command given"},
        {{"rnu"}, "unknown command \"rnu\" (did you mean run?)"},
        {{"init"}, "init needs a folder"},
        {{"apps", "extra"}, "apps takes no arguments"},
        {{"--device", m_device, "defaults", "read"}, "missing"},
    };
    for (const Case& c : cases) {
        // A valid script waits on standard input, so a command line that was accepted by mistake
        // would print a dump and fail the check for empty output.
        Result r = sim(c.args, "dump\n");
        std::string line = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, 2) << line << ": " << r.err;
        EXPECT_EQ(r.err.rfind("cairn-sim: ", 0), 0u) << line << ": " << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << line << ": " << r.err;
        // "Script actions" is a heading of the full usage text, so finding it on standard error
        // means that the short message was swamped.
        EXPECT_EQ(r.err.find("Script actions"), std::string::npos) << line << ": the whole usage was printed";
        EXPECT_EQ(r.out, "") << line;
    }
    // Help that was asked for is a success: status 0, and the text goes to standard output instead
    // of standard error.
    Result help = sim({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("drag-at X Y DX DY [SECONDS]"), std::string::npos);
}

TEST_F(Sim, AppsListsEveryAppAndWhereItStands) {
    init();
    // The empty third entry is a slot with no app. `apps` has to cope with it while it works out
    // which apps are stacked under Notes.
    ASSERT_EQ(sim({"--device", m_device, "defaults", "write", "com.hollowpine.cairn", "cairnFolders", "-json",
                   R"([["com.apple.mobilenotes","com.apple.mobilecal",""]])"})
                  .status,
              0);
    Result r = sim({"apps", "--device", m_device});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::vector<std::string>> apps;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        // Fields are split at tabs only, so values with spaces, such as "folder Utilities on page
        // 0", stay whole. The order is bundle ID, name, category and place.
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        ASSERT_EQ(fields.size(), 4u) << line;
        apps[fields[0]] = fields;
    }
    // The map is keyed by bundle ID, so an app listed twice would count once, and a missing one
    // lowers the number.
    EXPECT_EQ(apps.size(), 33u);
    EXPECT_EQ(apps["com.apple.mobilenotes"],
              (std::vector<std::string>{"com.apple.mobilenotes", "Notes", "productivity", "page 0"}));
    // The lookups from here on take one app for each kind of place: dock, folder, second page,
    // stack and hidden. Calendar is reported under its stack's parent, not at the place it has in
    // the saved layout.
    EXPECT_EQ(apps["com.apple.mobilesafari"][3], "dock");
    EXPECT_EQ(apps["com.apple.calculator"][3], "folder Utilities on page 0");
    EXPECT_EQ(apps["com.example.chess"][3], "page 1");
    EXPECT_EQ(apps["com.apple.mobilecal"][3], "stacked under com.apple.mobilenotes");
    EXPECT_EQ(apps["com.example.helper"][3], "hidden");
    EXPECT_EQ(apps["com.example.chess"][2], "games");

    // With a device named but absent, `apps` must fail and not fall back on a fresh sample device.
    EXPECT_EQ(sim({"apps", "--device", (m_dir / "nowhere").string()}).status, 1);
}

TEST_F(Sim, AReaderThatGoesAwayEndsTheRunQuietly) {
    init();
    // This test does its own fork and exec, because it has to close the reading end of the pipe
    // while the simulator is still running.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fs::path in = m_dir / "script", err = m_dir / "stderr";
    std::string script;
    // Two hundred dumps leave the child plenty to write after the parent has read at most 16 bytes
    // and closed its end.
    for (int i = 0; i < 200; i++) script += "dump\n";
    writeFile(in, script);
    pid_t pid = fork();
    if (pid == 0) {
        // The script comes in as standard input and the errors go to a file, so that only standard
        // output is tied to the pipe.
        int i = open(in.c_str(), O_RDONLY), e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(i, 0), dup2(fds[1], 1), dup2(e, 2);
        // The child must give up its copy of the reading end. While any process holds one the pipe
        // still has a reader, and the child's writes would block on a full pipe instead of
        // failing.
        close(fds[0]);
        execl(CAIRN_SIM_BINARY, CAIRN_SIM_BINARY, "--device", m_device.c_str(), "run", "-", nullptr);
        // Reached only when execl fails. _exit leaves without running the exit handlers or
        // flushing the buffers copied from the test process, and 127 then shows up in the status
        // check.
        _exit(127);
    }
    // Without this the parent itself would keep the pipe open for writing, and the read below
    // would hang if the child ended without printing.
    close(fds[1]);
    char first[16];
    ASSERT_GT(read(fds[0], first, sizeof first), 0);  // it has started writing; now the reader leaves
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A write to a pipe with no reader raises SIGPIPE, whose default action ends the process by
    // signal. A normal exit shows that the simulator handles the case itself.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(err), "");
}

TEST_F(Sim, RunNeedsAnExistingDeviceAndAReadableScript) {
    // The failure must name the path that was given, so the message can be checked by the last
    // part of the name.
    Result r = sim({"--device", (m_dir / "nowhere").string(), "run", "-"}, "dump\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nowhere"), std::string::npos);
    r = sim({"run", (m_dir / "missing.cairn").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.cairn"), std::string::npos);
    r = sim({"run", m_dir.string()});  // a folder reads as nothing: not an empty script
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("a folder, not a script file"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------------------------
// Running on the home screen: both generations

class SimHost : public Sim, public ::testing::WithParamInterface<std::string> {
protected:
    // Passes the test's parameter on as --host, so the same script and the same checks serve both
    // hosts.
    Result runOnHost(const std::string& script) { return run(script, {"--host", GetParam()}); }
};

// Each TEST_P below runs twice, once for each value. GetParam() is also the text expected in the
// dump's "host" field.
INSTANTIATE_TEST_SUITE_P(Hosts, SimHost, ::testing::Values("modern", "legacy"));

TEST_P(SimHost, DumpShowsTheSampleDeviceOnTheGrid) {
    init();
    Result r = runOnHost("dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto dumps = r.dumps();
    ASSERT_EQ(dumps.size(), 1u);
    const json& d = dumps[0];
    EXPECT_EQ(d["host"], GetParam());
    EXPECT_EQ(d["page"], 0);
    EXPECT_EQ(d["locked"], false);
    EXPECT_EQ(d["editing"], false);
    EXPECT_EQ(d["foreground"], nullptr);
    EXPECT_EQ(d["launched"], json::array());
    EXPECT_EQ(d["folder"], nullptr);
    EXPECT_EQ(d["picker"], nullptr);

    // The expected order of the icons comes from the file on disk, so the test follows the sample
    // layout without repeating it.
    json state = plistAsJson(m_device / "var/mobile/Library/SpringBoard/IconState.plist");
    const json* page = findList(d, "page", 0);
    ASSERT_NE(page, nullptr);
    const json& icons = (*page)["icons"];
    ASSERT_EQ(icons.size(), state["iconLists"][0].size());
    for (size_t k = 0; k < icons.size(); k++) {
        // Four icons to a row. For k = 5 the column is 1 and the row is 1, which gives x = 27 + 87
        // = 114 and y = 14 + 90 = 104. On the screen the page sits 20 lower, so the same icon is
        // at y = 124.
        double x = 27 + 87.0 * (k % 4), y = 14 + 90.0 * (k / 4);
        EXPECT_EQ(icons[k]["frame"], json::array({x, y, 60.0, 60.0})) << k;
        EXPECT_EQ(icons[k]["screenFrame"], json::array({x, y + 20, 60.0, 60.0})) << k;
        const json& entry = state["iconLists"][0][k];
        if (entry.is_string())
            EXPECT_EQ(icons[k]["bundleID"], entry) << k;
        else
            EXPECT_EQ(icons[k]["bundleID"], nullptr) << k;  // the folder
        EXPECT_EQ(icons[k]["alpha"], 1.0);
        EXPECT_EQ(icons[k]["interactive"], true);
    }
    // Neighbouring cells' centres: 87 apart across, 90 down.
    auto centre = [](const json& icon, int axis) {
        // A frame is [x, y, width, height], so axis + 2 is the size along the same axis. For the
        // first icon that gives 27 + 60 / 2 = 57 across.
        return icon["screenFrame"][axis].get<double>() + icon["screenFrame"][axis + 2].get<double>() / 2;
    };
    EXPECT_EQ(centre(icons[1], 0) - centre(icons[0], 0), 87);
    EXPECT_EQ(centre(icons[4], 1) - centre(icons[0], 1), 90);

    const json* dock = findList(d, "dock", 0);
    ASSERT_NE(dock, nullptr);
    ASSERT_EQ((*dock)["icons"].size(), 4u);
    for (size_t c = 0; c < 4; c++) {
        EXPECT_EQ((*dock)["icons"][c]["bundleID"], state["buttonBar"][c]);
        // The dock has the same columns as the pages, so its fourth icon is at x = 27 + 3 * 87 =
        // 288. Only the screen position is checked here.
        EXPECT_EQ((*dock)["icons"][c]["screenFrame"], json::array({27 + 87.0 * c, 582.0, 60.0, 60.0}));
    }

    // Badges from the device: a number and a text.
    const json* messages = findIcon(d, "com.apple.MobileSMS");
    ASSERT_NE(messages, nullptr);
    // The dump gives a badge as text, so a number in the file comes back as the string "3".
    EXPECT_EQ((*messages)["badge"], "3");
    EXPECT_EQ(findIcon(d, "com.example.helper"), nullptr);  // hidden
}

TEST_P(SimHost, TapsLaunchAppsAndScrollsChangePage) {
    init();
    // The script mixes ways of touching an icon or a bare point with `home` between them. The
    // swipes must launch nothing: the final list of launched apps holds just the two that were
    // tapped.
    Result r = runOnHost(
        "tap com.apple.mobilesafari\n"
        "dump\n"
        "home\n"
        "swipe up com.apple.mobilenotes\n"
        "swipe-at 200 300 down\n"
        "home\n"
        "scroll 1\n"
        "dump\n"
        "tap com.example.chess\n"
        "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0]["foreground"], "com.apple.mobilesafari");
    EXPECT_EQ(d[0]["launched"], json::array({"com.apple.mobilesafari"}));

    // `home` clears the foreground app but not the launch history, which is why the last dump
    // still lists Safari before Chess.
    EXPECT_EQ(d[1]["foreground"], nullptr);
    EXPECT_EQ(d[1]["page"], 1);
    const json* chess = findIcon(d[1], "com.example.chess");
    ASSERT_NE(chess, nullptr);
    EXPECT_EQ((*chess)["frame"], json::array({27.0, 14.0, 60.0, 60.0}));
    EXPECT_EQ((*chess)["screenFrame"], json::array({27.0, 34.0, 60.0, 60.0}));  // the page shown

    EXPECT_EQ(d[2]["foreground"], "com.example.chess");
    EXPECT_EQ(d[2]["launched"], json::array({"com.apple.mobilesafari", "com.example.chess"}));
}

// The pages move under the finger and settle on a page; a drag closes an open stack, as any
// scroll does.
TEST_P(SimHost, ADragPagesTheHomeScreen) {
    init();
    ASSERT_EQ(sim({"--device", m_device, "defaults", "write", "com.hollowpine.cairn", "cairnFolders", "-json",
                   R"([["com.apple.mobilenotes","com.apple.mobilecal"]])"})
                  .status,
              0);
    // Distance and time make the difference. The first drag covers 250 points in 0.5 seconds, or
    // 500 a second, and turns the page. The second covers 120 in 1.5 seconds, only 80 a second,
    // and there is no page beyond to turn to.
    Result r = runOnHost(
        "swipe up com.apple.mobilenotes\n"
        "wait 1\n"
        "drag-at 300 400 -250 0 0.5\n"  // a flick to the left: the next page
        "dump\n"
        "wait 1\n"
        "dump\n"
        "drag-at 300 400 -120 0 1.5\n"  // past the last page, slowly: it springs back
        "wait 1\n"
        "dump\n"
        "drag-at 80 400 250 0 0.4\n"  // back to the first page
        "wait 1\n"
        "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 4u);
    // This dump comes right after the drag with no wait, so the stack has to be gone by the time
    // the finger lifts. The later dumps wait a second for the pages to settle.
    EXPECT_EQ(d[0]["open"], nullptr) << "the scroll closed the stack";
    EXPECT_EQ(d[1]["page"], 1);
    const json* chess = findIcon(d[1], "com.example.chess");
    ASSERT_NE(chess, nullptr);
    EXPECT_EQ((*chess)["screenFrame"], json::array({27.0, 34.0, 60.0, 60.0})) << "settled on the page";
    EXPECT_EQ(d[2]["page"], 1);
    EXPECT_EQ((*findIcon(d[2], "com.example.chess"))["screenFrame"], json::array({27.0, 34.0, 60.0, 60.0}));
    // Dragging right by 250 points turns back one page, so the gesture works in both directions.
    EXPECT_EQ(d[3]["page"], 0);
    // Calendar left the page for Notes's stack: Notes moved up to the fourth place.
    EXPECT_EQ((*findIcon(d[3], "com.apple.mobilenotes"))["screenFrame"], json::array({288.0, 34.0, 60.0, 60.0}));
    EXPECT_EQ(d[3]["launched"], json::array()) << "a drag launches nothing";
}

// A tap on the pages while they glide onto a page only stops them: the icon under the finger
// does not launch. Once they rest, it does.
TEST_P(SimHost, ATapWhileThePagesGlideOnlyStopsThem) {
    init();
    // At rest the centre of Chess is at (57, 64). The tap at x = 182 is 125 points to the right of
    // that, where the icon passes while its page is still sliding in. The timing of the drag and
    // the short wait are what put it there.
    Result r = runOnHost(
        "drag-at 300 400 -200 0 0.15\n"  // a flick: the pages glide on to the next one
        "wait 0.1\n"
        "tap-at 182 64\n"  // on Chess, the first icon of the second page, coming in
        "dump\n"
        "wait 1\n"
        "tap com.example.chess\n"
        "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 2u);
    // The tap must neither launch Chess nor bring it to the front. The second tap, after a
    // second's rest, shows that the icon does respond once the pages are still.
    EXPECT_EQ(d[0]["launched"], json::array());
    EXPECT_EQ(d[0]["foreground"], nullptr);
    EXPECT_EQ(d[1]["page"], 1);
    EXPECT_EQ(d[1]["launched"], json::array({"com.example.chess"}));
}

// Edit mode as the screen shows it: every icon jiggles, the apps that can be deleted carry the
// delete badge (not the built-in ones the phone keeps, not folders), icons shown later join in;
// the newer host ends it with its Done button, both with the home button.
TEST_P(SimHost, EditModeJigglesTheIconsAndBadgesTheAppsThatCanBeDeleted) {
    init();
    // The two hosts differ in one thing here: whether the tap at the top right ends editing.
    const bool modern = GetParam() == "modern";
    Result r = runOnHost(
        "edit on\n"
        "dump\n"
        "open-folder Utilities\n"
        "dump\n"
        "close-folder\n"
        "wait 1\n"
        "tap-at 337 10\n"  // the newer host's Done button
        "dump\n"
        "home\n"
        "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0]["editing"], true);
    for (const char* app : {"com.apple.mobilenotes", "com.apple.Maps", "com.example.pages"})
        EXPECT_EQ((*findIcon(d[0], app))["deleteBadge"], true) << app;
    for (const char* app : {"com.apple.mobilesafari", "com.apple.mobilephone", "com.apple.Preferences"})
        EXPECT_EQ((*findIcon(d[0], app))["deleteBadge"], false) << app;
    // The icons are counted so that a dump with no lists or no icons cannot pass merely because
    // the loop had nothing to check.
    size_t icons = 0;
    for (const auto& list : d[0]["lists"])
        for (const auto& icon : list["icons"]) {
            EXPECT_EQ(icon["jiggles"], true) << icon["bundleID"];
            if (icon["bundleID"].is_null()) {
                EXPECT_EQ(icon["deleteBadge"], false) << "a folder";
            }
            icons++;
        }
    EXPECT_GT(icons, 20u);
    // The folder's list is looked up by kind alone, so the test does not rely on the index it is
    // given.
    const json* folder = nullptr;
    for (const auto& list : d[1]["lists"])
        if (list["kind"] == "folder") folder = &list;
    ASSERT_NE(folder, nullptr);
    for (const auto& icon : (*folder)["icons"]) {
        EXPECT_EQ(icon["jiggles"], true) << "made while editing: " << icon["bundleID"];
        EXPECT_EQ(icon["deleteBadge"], true) << icon["bundleID"];
    }

    // On the legacy host the tap at the Done button's place changes nothing and editing goes on,
    // so the two hosts expect opposite values.
    EXPECT_EQ(d[2]["editing"], !modern) << "Done";
    EXPECT_EQ(d[3]["editing"], false);
    // Ending edit mode must undo both marks, the jiggle and the delete badge, on the icons in each
    // list dumped.
    for (const auto& list : d[3]["lists"])
        for (const auto& icon : list["icons"]) {
            EXPECT_EQ(icon["jiggles"], false) << icon["bundleID"];
            EXPECT_EQ(icon["deleteBadge"], false) << icon["bundleID"];
        }
}

TEST_P(SimHost, AnActionThatCannotBeDoneStopsWithStatus3) {
    init();
    // These lines are well formed and pass the check made before the script starts. They fail only
    // when their turn comes, because of what is or is not on the screen, which is what sets status
    // 3 apart from status 2.
    struct Case {
        std::string line, why;
    } cases[] = {
        {"tap com.example.chess", "com.example.chess"},    // on page 1, page 0 shown
        {"tap com.example.helper", "com.example.helper"},  // hidden
        {"swipe up com.example.nothing", "com.example.nothing"},
        {"tap-slot 1", "no open stack"},
        {"pick com.apple.mobilenotes", "picker"},
        {"pick-cancel", "picker"},
        {"scroll 7", "page"},
        {"close-folder", "folder"},
        {"badge com.example.nothing 3", "not installed"},
    };
    for (const Case& c : cases) {
        Result r = runOnHost("dump\n" + c.line + "\ndump\n");
        EXPECT_EQ(r.status, 3) << c.line << ": " << r.err;
        EXPECT_NE(r.err.find("line 2: "), std::string::npos) << c.line << ": " << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << c.line.substr(0, 40) << ": " << r.err.substr(0, 200);
        EXPECT_EQ(r.dumps().size(), 1u) << c.line;  // what ran before stays done; nothing after
    }
}

TEST_P(SimHost, RestartBootsANewProcessThatGoesOnAtTheNextLine) {
    init();
    // The `wait 1` between the restarts takes the second process's clock past one second. A last
    // dump below 1.0 therefore shows that the second restart reset the clock as well.
    Result r = runOnHost(
        "wait 2.5\n"
        "dump\n"
        "restart\n"
        "dump\n"
        "wait 1\n"
        "restart\n"
        "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_GE(d[0]["time"].get<double>(), 2.5);
    EXPECT_LT(d[1]["time"].get<double>(), 1.0);  // a new process: its clock starts again
    EXPECT_LT(d[2]["time"].get<double>(), 1.0);
    // The icon lists must come out identical after each restart, down to frames and badges, since
    // the new process builds them again from the device folder.
    EXPECT_EQ(d[1]["lists"], d[0]["lists"]);
    EXPECT_EQ(d[2]["lists"], d[0]["lists"]);
}

TEST_P(SimHost, DefaultsWriteInAScriptChangesOnlyThatKeyOnDisk) {
    init();
    std::string domain = "com.hollowpine.cairn";
    // Two keys are put into the domain before the script runs, to show that writes made from
    // inside a running simulator keep what was there.
    ASSERT_EQ(sim({"--device", m_device, "defaults", "write", domain, "note", "-string", "kept"}).status, 0);
    ASSERT_EQ(sim({"--device", m_device, "defaults", "write", domain, "count", "-int", "7"}).status, 0);
    // Inside a script the command names no domain and its types have no dash; the keys end up in
    // the extension's own domain. The JSON value contains spaces, so it must be taken as the rest
    // of the line and not as separate words.
    Result r = runOnHost(
        "defaults write tapToClose bool false\n"
        "defaults write visualIndicator string previews\n"
        "defaults write extra json {\"k\": [1, 2.5, \"x y\"]}\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(readFile(prefs(domain)).substr(0, 8), "bplist00");
    json all = plistAsJson(prefs(domain));
    EXPECT_EQ(all["tapToClose"], false);
    EXPECT_EQ(all["visualIndicator"], "previews");
    EXPECT_EQ(all["extra"], json::parse(R"({"k": [1, 2.5, "x y"]})"));
    EXPECT_EQ(all["note"], "kept");
    EXPECT_EQ(all["count"], 7);
}

// With the extension at work: a stack opens on a swipe, its sub-icons are tapped by slot, and
// the app picker is driven through its cells, search field and Cancel button.

std::set<std::string> pickerItems(const json& picker) {
    // Merges the sections into one set. The order and any duplicates are lost, so this suits
    // questions about which apps are offered but not where they stand.
    std::set<std::string> items;
    for (const auto& section : picker["sections"])
        for (const auto& item : section["items"]) items.insert(item.get<std::string>());
    return items;
}

TEST_P(SimHost, AStackOpensAndItsSubIconLaunchesItsApp) {
    init();
    // In a stack the first ID is the parent that stays on the page, and the rest are its sub-apps
    // in slot order.
    ASSERT_EQ(sim({"--device", m_device, "defaults", "write", "com.hollowpine.cairn", "cairnFolders", "-json",
                   R"([["com.apple.mobilenotes","com.apple.mobilecal","com.apple.reminders"]])"})
                  .status,
              0);
    Result r = runOnHost(
        "dump\n"
        "swipe up com.apple.mobilenotes\n"
        "wait 1\n"
        "dump\n"
        "tap-slot 1\n"
        "wait 1\n"
        "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 3u);
    json stacks = json::parse(R"([["com.apple.mobilenotes","com.apple.mobilecal","com.apple.reminders"]])");
    EXPECT_EQ(d[0]["stacks"], stacks);
    EXPECT_EQ(d[0]["open"], nullptr);
    EXPECT_EQ(findIcon(d[0], "com.apple.mobilecal"), nullptr);  // sub-apps leave the pages
    const json* notes = findIcon(d[0], "com.apple.mobilenotes");
    ASSERT_NE(notes, nullptr);
    // Notes has two sub-apps, and its icon shows two grabbers.
    EXPECT_EQ((*notes)["grabbers"].size(), 2u);

    const json& open = d[1]["open"];
    ASSERT_TRUE(open.is_object()) << d[1].dump();
    EXPECT_EQ(open["parent"], "com.apple.mobilenotes");
    // Keyed by slot position, so the order of the sub-icons in the dump does not matter. Slot 1
    // must hold the first sub-app and slot 2 the second.
    std::map<int, json> byPosition;
    for (const auto& s : open["subicons"]) byPosition[s["position"].get<int>()] = s;
    ASSERT_EQ(byPosition.size(), 2u);
    EXPECT_EQ(byPosition[1]["bundleID"], "com.apple.mobilecal");
    EXPECT_EQ(byPosition[2]["bundleID"], "com.apple.reminders");
    const json* parent = findIcon(d[1], "com.apple.mobilenotes");
    ASSERT_NE(parent, nullptr);
    for (auto& [position, s] : byPosition) {
        // A sub-icon's frame is in the parent's coordinates, one grid step from it.
        for (int axis : {0, 1})
            EXPECT_EQ(s["screenFrame"][axis].get<double>(),
                      (*parent)["screenFrame"][axis].get<double>() + s["frame"][axis].get<double>())
                << position;
        // One step means one cell across or one cell down, never both: an offset of (0, -90)
        // passes, while a diagonal (87, 90) fails.
        double dx = std::abs(s["frame"][0].get<double>()), dy = std::abs(s["frame"][1].get<double>());
        EXPECT_TRUE((dx == 87 && dy == 0) || (dx == 0 && dy == 90)) << s.dump();
    }

    EXPECT_EQ(d[2]["launched"], json::array({"com.apple.mobilecal"}));
    EXPECT_EQ(d[2]["foreground"], "com.apple.mobilecal");
    // Launching a sub-app also closes its stack, so it is not still open behind the app.
    EXPECT_EQ(d[2]["open"], nullptr);
}

TEST_P(SimHost, ThePickerPutsTheChosenAppIntoANewStack) {
    init();
    // Goes through the picker twice. The first round opens it from slot 1, searches and picks
    // Calendar; the second opens it from slot 3 and cancels. A dump follows each stage, so d[0] to
    // d[4] are the open stack, the picker, the search, the pick and the cancel.
    Result r = runOnHost(
        "swipe up com.apple.mobilenotes\n"
        "wait 1\n"
        "dump\n"
        "tap-slot 1\n"
        "wait 1\n"
        "dump\n"
        "pick-search CAL\n"
        "dump\n"
        "pick com.apple.mobilecal\n"
        "wait 1\n"
        "dump\n"
        // Calendar left the page before Notes, so the list moved under the open stack; the
        // bottom slot stays on screen.
        "tap-slot 3\n"
        "wait 1\n"
        "pick-cancel\n"
        "wait 1\n"
        "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 5u);
    ASSERT_TRUE(d[0]["open"].is_object());
    // Notes has no stack yet, so all four slots are empty. A null bundleID is how the dump shows
    // such a slot.
    ASSERT_EQ(d[0]["open"]["subicons"].size(), 4u);
    for (const auto& s : d[0]["open"]["subicons"]) EXPECT_EQ(s["bundleID"], nullptr);  // plus sub-icons

    const json& picker = d[1]["picker"];
    ASSERT_TRUE(picker.is_object()) << d[1].dump();
    EXPECT_EQ(picker["title"], "Select app");
    ASSERT_EQ(picker["sections"].size(), 2u);
    EXPECT_EQ(picker["sections"][0]["title"], "Similar apps");
    EXPECT_EQ(picker["sections"][1]["title"], "Other apps");
    std::set<std::string> similar;
    for (const auto& item : picker["sections"][0]["items"]) similar.insert(item.get<std::string>());
    EXPECT_TRUE(similar.count("com.apple.mobilecal"));  // productivity, as Notes
    EXPECT_FALSE(similar.count("com.example.chess"));
    std::set<std::string> all = pickerItems(picker);
    EXPECT_TRUE(all.count("com.example.chess"));
    EXPECT_FALSE(all.count("com.apple.mobilenotes"));  // the parent
    EXPECT_FALSE(all.count("com.example.helper"));     // hidden
    EXPECT_EQ(picker["marked"], json::array());

    // The search text is kept as typed, and the upper-case letters still find both Calendar and
    // Calculator.
    EXPECT_EQ(d[2]["picker"]["search"], "CAL");
    EXPECT_EQ(pickerItems(d[2]["picker"]), (std::set<std::string>{"com.apple.mobilecal", "com.apple.calculator"}));

    json stack = json::parse(R"([["com.apple.mobilenotes","com.apple.mobilecal"]])");
    EXPECT_EQ(d[3]["picker"], nullptr);
    EXPECT_EQ(d[3]["stacks"], stack);
    // Stays false if no sub-icon is at position 1, so a missing sub-icon fails the check just as a
    // wrong one does.
    bool shown = false;
    for (const auto& s : d[3]["open"]["subicons"])
        if (s["position"] == 1) shown = s["bundleID"] == "com.apple.mobilecal";
    EXPECT_TRUE(shown) << d[3]["open"].dump();
    // The pick must also reach the settings file, not just the running process.
    EXPECT_EQ(plistAsJson(prefs("com.hollowpine.cairn"))["cairnFolders"], stack);

    EXPECT_EQ(d[4]["picker"], nullptr);  // cancelled
    // Cancelling leaves the stack as it was, with no empty entry added for slot 3.
    EXPECT_EQ(d[4]["stacks"], stack);
}

// The picker lists every app it offers, and shows a screenful: `pick` drags the grid until the
// app's cell is on the screen and taps it; a flick scrolls it by hand.
TEST_P(SimHost, PickScrollsThePickerByDragsToAnAppBelowItsFirstScreen) {
    init();
    Result r = runOnHost(
        "swipe up com.apple.mobilenotes\n"
        "wait 1\n"
        "tap-slot 1\n"
        "wait 1\n"
        "dump\n"
        "pick com.example.translate\n"
        "wait 1\n"
        "dump\n"
        "tap-slot 2\n"
        "wait 1\n"
        "drag-at 187 600 0 -300 0.3\n"
        "wait 4\n"
        "dump\n"
        "pick com.apple.mobilecal\n"  // back at the top
        "wait 1\n"
        "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 4u);
    const json& first = d[0]["picker"];
    // A vector and not a set, because the order matters here: the first visible app must be the
    // first one offered.
    std::vector<std::string> all;
    for (const auto& section : first["sections"])
        for (const auto& item : section["items"]) all.push_back(item);
    ASSERT_GT(all.size(), 25u) << "every app offered, not only those on the screen";
    EXPECT_NE(std::find(all.begin(), all.end(), "com.example.translate"), all.end());
    // "visible" lists the cells on the screen, while "sections" holds everything on offer.
    // Comparing the two shows that Translate is offered but not yet in view, so the pick that
    // follows has to scroll.
    std::vector<std::string> visible = first["visible"];
    ASSERT_FALSE(visible.empty());
    EXPECT_LT(visible.size(), all.size());
    EXPECT_EQ(visible.front(), all.front());
    EXPECT_EQ(std::find(visible.begin(), visible.end(), "com.example.translate"), visible.end())
        << "below the first screen";

    EXPECT_EQ(d[1]["stacks"], json::parse(R"([["com.apple.mobilenotes","com.example.translate"]])"));
    EXPECT_EQ(d[1]["picker"], nullptr);

    // Flicked up: the grid decelerated to a later part of the list.
    std::vector<std::string> later = d[2]["picker"]["visible"];
    ASSERT_FALSE(later.empty());
    // If the flick had not moved the grid, the first visible app would still be the first one
    // offered. The next pick then has to scroll the other way, up to Calendar.
    EXPECT_NE(later.front(), all.front());
    EXPECT_EQ(d[3]["stacks"],
              json::parse(R"([["com.apple.mobilenotes","com.example.translate","com.apple.mobilecal"]])"));

    // An app the picker does not offer (hidden, or the stack's own) cannot be picked.
    for (const char* app : {"com.example.helper", "com.apple.Maps"}) {
        Result refused =
            runOnHost(std::string("swipe up com.apple.Maps\nwait 1\ntap-slot 3\nwait 1\npick ") + app + "\n");
        EXPECT_EQ(refused.status, 3) << app;
        EXPECT_NE(refused.err.find(std::string("the picker does not offer ") + app), std::string::npos) << refused.err;
    }

    // A picker sliding away after a pick takes no second one, at once or while it is on its way.
    struct Twice {
        std::string parent, chosen, pause;
    };
    // The first case tries the second pick at once, the other 0.1 seconds later. Each uses a
    // parent of its own, because the first pick is saved on the device and the next run starts
    // from it.
    for (const Twice& t : {Twice{"com.apple.camera", "com.apple.weather", ""},
                           Twice{"com.apple.Maps", "com.apple.news", "wait 0.1\n"}}) {
        Result twice = runOnHost("swipe up " + t.parent + "\nwait 1\ntap-slot 3\nwait 1\npick " + t.chosen + "\n" +
                                 t.pause + "dump\npick com.apple.reminders\n");
        EXPECT_EQ(twice.status, 3) << t.parent;
        EXPECT_NE(twice.err.find("the picker is not on the screen"), std::string::npos) << twice.err;
        ASSERT_EQ(twice.dumps().size(), 1u) << t.parent;
        // back() is the stack made by this run, as the earlier ones stay in front of it. Slot 3
        // was filled while slots 1 and 2 were empty, and empty strings hold their places: for Maps
        // that is Maps, "", "", News. Reminders must not appear.
        EXPECT_EQ(twice.dumps()[0]["stacks"].back(), json::array({t.parent, "", "", t.chosen}));
    }
}

// Without --device a run (or apps) works on a fresh sample device, removed at the end unless
// --keep keeps it.
TEST_F(Sim, RunWithoutADeviceMakesAFreshSampleDevice) {
    // Takes the device folder from the message on standard error. The text after the marker is cut
    // at the end of the line and then at " (", so "in /x/device (a note)" yields /x/device. With
    // no marker the path is empty, which the first use below checks.
    auto deviceOf = [](const Result& r) {
        std::string marker = "a fresh sample device in ";
        size_t at = r.err.find(marker);
        if (at == std::string::npos) return fs::path();
        std::string folder = r.err.substr(at + marker.size());
        folder = folder.substr(0, folder.find('\n'));
        return fs::path(folder.substr(0, folder.find(" (")));
    };
    Result r = sim({"run", "-"}, "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.dumps().size(), 1u);
    fs::path removed = deviceOf(r);
    ASSERT_FALSE(removed.empty()) << r.err;
    // The parent folder is checked because the device is made inside a temporary folder of its
    // own, and that must go too.
    EXPECT_FALSE(fs::exists(removed.parent_path())) << "removed at exit";

    r = sim({"--keep", "run", "-"}, "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    fs::path kept = deviceOf(r);
    EXPECT_TRUE(fs::exists(kept / "var/mobile/Library/SpringBoard/IconState.plist")) << r.err;
    std::error_code ec;
    // TearDown removes only m_dir. A device kept with --keep lies elsewhere, so the test must
    // delete it itself.
    fs::remove_all(kept.parent_path(), ec);

    // `apps` follows the same rule as `run`: with no device named it makes a sample one, lists it
    // and removes it again.
    r = sim({"apps"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("com.apple.mobilenotes\tNotes"), std::string::npos);
    EXPECT_FALSE(fs::exists(deviceOf(r).parent_path()));
}

}  // namespace
