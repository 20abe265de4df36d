/*
 * Judges a dump of the home screen against the property lists on the device and runs table cases
 * that apply this check after each step. The layout, the settings domain and the installed apps
 * are read afresh from disk on each call, while the stacks come from the dump, so the check
 * compares what the running screen holds with what was written. Faults are gathered as text
 * instead of stopping at the first one. The case runner drives a home screen booted in the test's
 * process, then boots the same files again in another process and applies the same check there.
 */
#include "tests/stacks/Reachability.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/foundation/plist.h"
#include "sim/PlistJson.h"
#include "tests/stacks/StackSim.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace stacks {

namespace {

// Answers null both for a file that does not exist and for one that cannot be parsed, and drops
// the error text. Callers therefore test is_object() before they look anything up.
json readPlist(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return nullptr;
    std::string error;
    id value = ns::readPropertyList(path.string(), &error);
    return value ? sim::toJson(value) : json(nullptr);
}

// A value that is not a string becomes "", the same mark that stands for a folder in a Row and for
// an empty slot in a stack, so null and "" compare as equal from here on.
std::string text(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// The bundle IDs of the installed apps that are not hidden.
std::set<std::string> shownApps(const fs::path& device) {
    // The error_code form of directory_iterator yields no entries when the folder cannot be
    // opened, so the result is then an empty set and nothing is thrown.
    std::set<std::string> apps;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(device / "Applications", ec)) {
        json info = readPlist(entry.path() / "Info.plist");
        if (!info.is_object()) continue;
        bool hidden = false;
        if (info.contains("SBAppTags") && info["SBAppTags"].is_array())
            for (const json& tag : info["SBAppTags"]) hidden = hidden || tag == "hidden";
        std::string bundleID = text(info.value("CFBundleIdentifier", json()));
        if (!hidden && !bundleID.empty()) apps.insert(bundleID);
    }
    return apps;
}

// A list of the layout as the screen shows it: bundle IDs, "" for a folder.
using Row = std::vector<std::string>;

// The apps are a multiset because the count matters: an app placed twice, say on a page and in a
// folder, has to be seen as two.
struct Layout {
    std::vector<Row> pages;
    Row dock;
    std::map<std::string, std::vector<Row>> folders;  // by display name
    std::multiset<std::string> apps;                  // every app it holds, folders' included
};

// Calls itself for the pages of a folder, so the folder's apps land in the same layout.apps as
// those of the pages and dock, while the row itself gets only "" to keep the folder's place. Two
// folders with one display name share an entry, the pages of the second following those of the
// first.
Row readRow(const json& list, Layout& layout) {
    Row row;
    if (!list.is_array()) return row;
    for (const json& item : list) {
        if (item.is_object()) {
            row.push_back("");
            std::vector<Row>& pages = layout.folders[text(item.value("displayName", json()))];
            for (const json& page : item.value("iconLists", json::array())) pages.push_back(readRow(page, layout));
        } else {
            row.push_back(text(item));
            layout.apps.insert(text(item));
        }
    }
    return row;
}

// Without a readable layout file the layout stays empty, and the rule then reports the shown apps
// as unreachable.
Layout readLayout(const fs::path& device) {
    Layout layout;
    json state = readPlist(device / "var/mobile/Library/SpringBoard/IconState.plist");
    if (!state.is_object()) return layout;
    layout.dock = readRow(state.value("buttonBar", json::array()), layout);
    for (const json& page : state.value("iconLists", json::array())) layout.pages.push_back(readRow(page, layout));
    return layout;
}

// Gives an object in every case, since json's value() lookup throws on anything else. Missing
// settings then fall back to the defaults named at each lookup.
json readDomain(const fs::path& device) {
    json domain = readPlist(device / "var/mobile/Library/Preferences/com.hollowpine.cairn.plist");
    return domain.is_object() ? domain : json::object();
}

// The stacks in use: the first stack of each parent, by parent.
struct InUse {
    std::vector<std::string> parents;  // list order
    std::map<std::string, std::vector<std::string>> stackOf;
    std::map<std::string, std::string> parentOf;  // sub-app -> the parent of the first stack holding it
};

// List order decides. For [["a","b"],["c","b"],["a","d"]] the parents are a and c. The sub-app b
// belongs to a, because emplace keeps the first entry, and d belongs to nobody, because the second
// stack of a is skipped whole. Slots keep their positions in stackOf, empty ones included, since
// the check of the open stack looks them up by index.
InUse stacksInUse(const json& list) {
    InUse in;
    if (!list.is_array()) return in;
    for (const json& stack : list) {
        if (!stack.is_array() || stack.empty()) continue;
        std::string parent = text(stack[0]);
        if (parent.empty() || in.stackOf.count(parent)) continue;
        std::vector<std::string> entries;
        for (const json& e : stack) entries.push_back(text(e));
        in.stackOf[parent] = entries;
        in.parents.push_back(parent);
        for (size_t i = 1; i < entries.size(); i++)
            if (!entries[i].empty() && entries[i] != parent) in.parentOf.emplace(entries[i], parent);
    }
    return in;
}

// Uses text() as readRow does, so an icon without a string bundle ID becomes "" and the two rows
// can be compared directly.
Row screenRow(const json& list) {
    Row row;
    for (const json& icon : list.at("icons")) row.push_back(text(icon.at("bundleID")));
    return row;
}

std::string show(const Row& row) {
    std::string s = "[";
    for (size_t i = 0; i < row.size(); i++) s += (i ? ", " : "") + (row[i].empty() ? std::string("(folder)") : row[i]);
    return s + "]";
}

// Only false and a number equal to zero turn the stacks off. A missing key or a value of some
// other type counts as on.
bool enabled(const json& domain) {
    const json& value = domain.value("enabled", json(true));
    return value.is_boolean() ? value.get<bool>() : !(value.is_number() && value.get<double>() == 0);
}

// Compares the number of grabbers on each page and dock icon with the filled slots of its stack:
// ["a","b","","c"] wants 2. An app without a stack wants 0, so a leftover grabber on it is a fault
// too. The parent whose stack is open is passed over, as are icons in other kinds of list.
std::vector<std::string> grabberFaults(const json& dump, const json& domain) {
    std::vector<std::string> faults;
    if (!enabled(domain) || domain.value("visualIndicator", json("grabbers")) == "none") return faults;
    InUse in = stacksInUse(dump.at("stacks"));
    std::string openParent = dump.at("open").is_object() ? text(dump.at("open").at("parent")) : "";
    for (const json& list : dump.at("lists")) {
        if (list.at("kind") != "page" && list.at("kind") != "dock") continue;
        for (const json& icon : list.at("icons")) {
            std::string app = text(icon.at("bundleID"));
            if (app.empty() || app == openParent) continue;
            size_t want = 0;
            if (auto it = in.stackOf.find(app); it != in.stackOf.end())
                for (size_t i = 1; i < it->second.size(); i++) want += !it->second[i].empty();
            size_t got = icon.at("grabbers").size();
            if (got != want)
                faults.push_back(app + " shows " + std::to_string(got) + " grabbers for " + std::to_string(want) +
                                 " sub-apps");
        }
    }
    return faults;
}

}  // namespace

// Goes from the files to the screen: first the stored list, then the place of each app, then the
// rows shown, the open stack and the grabbers. Each part adds its own faults whatever the earlier
// ones found, so one cause may give several lines.
std::vector<std::string> reachabilityFaults(const json& dump, const fs::path& device, Checks checks) {
    std::vector<std::string> faults;
    std::set<std::string> apps = shownApps(device);
    Layout layout = readLayout(device);
    json domain = readDomain(device);
    json stored = domain.value("cairnFolders", json::array());
    const json& held = dump.at("stacks");

    // The comparison is exact, so the order of the stacks and their empty slots count. A domain
    // without the key stands for an empty list.
    if (checks.storedList && held != stored)
        faults.push_back("the list held, " + held.dump() + ", is not the stored one, " + stored.dump());

    // Walks a set made from the multiset, so an app placed three times is reported once.
    for (const std::string& app : std::set<std::string>(layout.apps.begin(), layout.apps.end())) {
        if (layout.apps.count(app) > 1) faults.push_back(app + " stands in the layout more than once");
        if (!apps.count(app)) faults.push_back(app + " stands in the layout but is not installed or is hidden");
    }

    bool stacksOn = enabled(domain);
    InUse in = stacksInUse(held);
    for (const std::string& app : apps) {
        bool placed = layout.apps.count(app) != 0;
        auto sub = in.parentOf.find(app);
        // With the stacks off, or for an app that is no sub-app, the layout is the only place
        // left. Otherwise the app must be absent from the layout and its parent present in it, so
        // a parent that is itself only a sub-app of another stack is a fault for its own sub-apps.
        if (!stacksOn || sub == in.parentOf.end()) {
            if (!placed) faults.push_back(app + " is neither in the layout nor in a stack");
            continue;
        }
        if (placed)
            faults.push_back(app + " stands in the layout and in the stack of " + sub->second);
        else if (!layout.apps.count(sub->second))
            faults.push_back(app + " is in the stack of " + sub->second + ", which is not in the layout");
    }

    // The screen shows the layout file.
    for (const json& list : dump.at("lists")) {
        std::string kind = list.at("kind");
        int index = list.at("index");
        const Row* file = nullptr;
        // Static, so that the pointer taken to it below stays valid. A page or folder page that
        // the file lacks is compared with this empty row, so it passes only when it shows no
        // icons.
        static const Row none;
        if (kind == "page")
            file = static_cast<size_t>(index) < layout.pages.size() ? &layout.pages[static_cast<size_t>(index)] : &none;
        else if (kind == "dock")
            file = &layout.dock;
        else if (kind == "folder") {
            auto it = layout.folders.find(list.at("name"));
            file = it != layout.folders.end() && static_cast<size_t>(index) < it->second.size()
                       ? &it->second[static_cast<size_t>(index)]
                       : &none;
        }
        // Lists of any other kind have no counterpart in the layout file.
        if (!file) continue;
        Row shown = screenRow(list);
        if (shown != *file)
            faults.push_back(kind + " " + std::to_string(index) + " shows " + show(shown) + " but the layout holds " +
                             show(*file));
    }
    // The loop above sees only lists that are on the screen, so pages the screen left out need
    // this count. With 2 pages shown and 4 in the file, pages 2 and 3 are reported unless they are
    // empty.
    size_t shownPages = 0;
    for (const json& list : dump.at("lists")) shownPages += list.at("kind") == "page";
    for (size_t i = shownPages; i < layout.pages.size(); i++)
        if (!layout.pages[i].empty()) faults.push_back("page " + std::to_string(i) + " of the layout is not shown");

    // An open stack shows its parent's stack: each filled slot its app, every other slot nothing
    // or a plus; a parent without a sub-app shows plus sub-icons only.
    const json& open = dump.at("open");
    if (open.is_object() && stacksOn) {
        std::string parent = text(open.at("parent"));
        std::vector<std::string> stack;
        if (auto it = in.stackOf.find(parent); it != in.stackOf.end()) stack = it->second;
        bool hasSubApp = false;
        for (size_t i = 1; i < stack.size(); i++) hasSubApp = hasSubApp || !stack[i].empty();
        std::set<int> shownSlots;
        for (const json& s : open.at("subicons")) {
            if (!s.at("position").is_number()) continue;
            int p = s.at("position");
            // For the stack ["a","","b"] position 1 wants "", position 2 wants "b" and position 3,
            // past the end, wants "" again. The cast turns a negative position into a huge one,
            // which also wants "".
            std::string want = hasSubApp && static_cast<size_t>(p) < stack.size() ? stack[static_cast<size_t>(p)] : "";
            std::string got = text(s.at("bundleID"));
            if (got != want)
                faults.push_back("the open stack of " + parent + " shows " + (got.empty() ? "a plus" : got) +
                                 " at position " + std::to_string(p) + " where its stack holds " +
                                 (want.empty() ? "an empty slot" : want));
            shownSlots.insert(p);
        }
        // The reverse direction: a filled slot for which no sub-icon appeared at all. Only
        // positions 1 to 4 are required to appear.
        for (size_t p = 1; hasSubApp && p <= 4 && p < stack.size(); p++)
            if (!stack[p].empty() && !shownSlots.count(static_cast<int>(p)))
                faults.push_back("the open stack of " + parent + " shows nothing at position " + std::to_string(p) +
                                 " where its stack holds " + stack[p]);
    }
    if (checks.grabbers)
        for (std::string& f : grabberFaults(dump, domain)) faults.push_back(std::move(f));
    return faults;
}

namespace {

// Joins the faults into one string, so that comparing it with "" prints them all in a single
// failure.
std::string lines(const std::vector<std::string>& faults) {
    std::string out;
    for (const std::string& f : faults) out += f + "\n";
    return out;
}

}  // namespace

// The ASSERT macros return from this function, so a script that fails ends the case before the
// restart, whereas a broken rule is recorded and the steps go on.
void runCase(springboard::Generation generation, const Case& c) {
    const std::vector<Step>& steps = c.steps;
    BootedDevice device(generation, c.settings);
    json last = nullptr, before = device.dump();
    for (size_t i = 0; i < steps.size(); i++) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + step.script);
        // A step passed over changes neither `before` nor `last`, so the next condition is asked
        // about the state that the last performed step left.
        if (step.when && !step.when(before)) continue;
        if (step.call) step.call();
        std::string error;
        ASSERT_TRUE(device.perform(step.script, &error)) << error;
        json dump = device.dump();
        EXPECT_EQ(lines(reachabilityFaults(dump, device.path(), step.checks)), "") << dump.dump();
        if (!step.stacks.is_null()) {
            EXPECT_EQ(dump.at("stacks"), step.stacks);
            // Kept from the latest performed step that names a list. Later steps without one do
            // not clear it, and it is what the restart is compared with when the case gives no
            // list of its own.
            last = step.stacks;
        }
        if (step.expect) step.expect(dump);
        before = std::move(dump);
    }
    SCOPED_TRACE("after a restart");
    // The new process reads the same device files, so this shows whether the state was really
    // stored and not just held in memory. The default checks apply here, whatever the steps had
    // switched off.
    SimResult r = device.runAfterRestart();
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(lines(reachabilityFaults(r.dumps[0], device.path())), "") << r.dumps[0].dump();
    json expected = c.restarted.is_null() ? last : c.restarted;
    if (!expected.is_null()) {
        EXPECT_EQ(r.dumps[0].at("stacks"), expected);
    }
}

// GoogleTest allows only letters, digits and underscores in these names and needs them unique, so
// the same holds for the names of the cases in a table.
std::string caseName(const testing::TestParamInfo<CaseOnHost>& info) {
    auto& [generation, c] = info.param;
    return std::string(c.name) + (generation == springboard::Generation::Legacy ? "_Legacy" : "_Modern");
}

// GoogleTest finds this by the namespace of Case, and would otherwise print the raw bytes of the
// parameter.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

}  // namespace stacks
