// Foundation's services over a device folder: property lists, user defaults, the notification
// centre, the file manager and bundles, sorting and formatting.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSSortDescriptor.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/device.h"
#include "platform/foundation/plist.h"

using namespace objc;
namespace fs = std::filesystem;

// Runs Foundation's services against a temporary folder that plays the phone's file system,
// comparing what the calls report with what lies on the host's disk. The DeviceFolder fixture
// makes that folder and points the device root at it, so phone paths given to the services and
// host paths built from m_root meet at the same files. Changes from another program come from a
// python3 child that replaces a property list by rename. Main-thread behaviour is driven by
// queuing blocks on the main queue and running them with runloop::settle. Tests that need no
// folder are plain TESTs, which must register the classes themselves before looking one up by
// name.
void registerFoundationClasses();

namespace {

// GoogleTest builds a new fixture object for each test, so every test here starts with an empty
// folder of its own. The device root and the registered classes belong to the process instead:
// TearDown removes the folder but leaves the root as it was set, and the next SetUp points it
// elsewhere.
class DeviceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        registerFoundationClasses();
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char templ[] = "/tmp/cairn-foundation-XXXXXX";
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
        // device root that was not set.
        ASSERT_TRUE(::mkdtemp(templ));
        m_root = templ;
        device::setRoot(m_root);
        m_prefs = m_root + "/var/mobile/Library/Preferences";
    }
    void TearDown() override {
        // The error_code overload reports a failed removal through ec instead of throwing, and the
        // result is ignored: a leftover folder does not fail a test.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // Takes a host path, already under m_root, not a phone path. An ofstream does not create
    // folders, so the parents are made first. An existing file is truncated, and the bytes go out
    // exactly as given.
    void writeText(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Another program writing a domain behind this process's back, as the settings tool does.
    void writeExternally(const std::string& domain, const std::string& pythonDict, bool binary = true) {
        // The child opens its temporary file inside this folder and would fail if it were missing.
        // SetUp makes the root alone, so the first write of a test has to create it.
        fs::create_directories(m_prefs);
        std::string script = m_root + "/write.py";
        // pythonDict is pasted into the script as Python source, which is why callers write True
        // and single quotes. The data goes to a .tmp file that is then renamed over the target, so
        // a reader meets either the old file or the new one, never half of one, and the path ends
        // up at a new inode.
        std::ofstream(script) << "import plistlib, os, sys\n"
                              << "path = sys.argv[1]\n"
                              << "data = plistlib.dumps(" << pythonDict << ", fmt=plistlib."
                              << (binary ? "FMT_BINARY" : "FMT_XML") << ")\n"
                              << "open(path + '.tmp', 'wb').write(data)\n"
                              << "os.rename(path + '.tmp', path)\n";
        std::string cmd = "python3 " + script + " " + m_prefs + "/" + domain + ".plist";
        // std::system waits for the child, so the change is on disk once this returns 0. The
        // assertion sits in a helper, so a failure leaves the helper and the calling test still
        // carries on.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // Reads the file directly, without going through defaults, so a test can tell what is stored
    // from what the process holds in memory.
    id onDisk(const std::string& domain) { return ns::readPropertyList(m_prefs + "/" + domain + ".plist"); }

    std::string m_root, m_prefs;
};

// A dictionary with values chosen to lose something in a careless round trip: text outside ASCII,
// booleans next to integers, a number too big for 32 bits, bytes including zero, and empty
// containers, one of them nested in a list.
id every() {
    return ns::dictionary({{"text", ns::str("héllo")},
                           {"yes", ns::boolean(true)},
                           {"no", ns::boolean(false)},
                           {"int", ns::integer(42)},
                           {"negative", ns::integer(-7)},
                           {"big", ns::integer(int64_t{1} << 40)},
                           {"real", ns::real(2.5)},
                           {"date", ns::date(600000000)},  // XML keeps whole seconds
                           {"data", ns::data({0, 1, 2, 255})},
                           {"list", ns::array({ns::str("a"), ns::array({}), ns::dictionary({{"k", ns::integer(1)}})})},
                           {"empty", ns::dictionary()}});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Property lists

TEST_F(DeviceFolder, PropertyListsRoundTripInBinaryAndXml) {
    id value = every();
    for (bool binary : {true, false}) {
        std::string path = m_root + (binary ? "/b.plist" : "/x.plist");
        std::string error;
        ASSERT_TRUE(ns::writePropertyList(path, value, &error, binary)) << error;
        std::ifstream in(path, std::ios::binary);
        std::string head(6, '\0');
        in.read(head.data(), 6);
        // A binary property list starts with the bytes "bplist" and an XML one does not, so the
        // comparison has to come out equal to the flag the file was written with.
        EXPECT_EQ(head == "bplist", binary);
        id back = ns::readPropertyList(path, &error);
        ASSERT_TRUE(back) << error;
        for (auto& [k, v] : ns::asDictionary(value)->entries())
            EXPECT_TRUE(ns::equal(ns::asDictionary(back)->get(k), v)) << k << (binary ? " in binary" : " in XML");
        auto* d = ns::asDictionary(back);
        // The kinds are checked directly, so a true that came back as the integer 1, or 2.5 that
        // came back as something other than a real, fails here whatever equality makes of it.
        EXPECT_EQ(ns::asNumber(d->get("yes"))->kind(), NSNumber::Kind::Bool);
        EXPECT_EQ(ns::asNumber(d->get("int"))->kind(), NSNumber::Kind::Integer);
        EXPECT_EQ(ns::asNumber(d->get("negative"))->integerValue(), -7);
        EXPECT_EQ(ns::asNumber(d->get("real"))->kind(), NSNumber::Kind::Real);
        // What comes from disk cannot be changed by whoever reads it.
        EXPECT_FALSE(std::dynamic_pointer_cast<NSMutableDictionary>(back));
    }
    // Nothing is left beside the file but its lock.
    for (auto& e : fs::directory_iterator(m_root)) {
        std::string name = e.path().filename().string();
        // A name without a leading dot passes, such as b.plist. A hidden name passes if it ends in
        // .plist.lock, so a hidden temporary file left by a write would be caught.
        EXPECT_TRUE(name[0] != '.' || name.ends_with(".plist.lock")) << name;
    }
}

TEST_F(DeviceFolder, PropertyListErrorsNameTheFileAndBadValuesWriteNothing) {
    std::string error;
    EXPECT_FALSE(ns::readPropertyList(m_root + "/missing.plist", &error));
    EXPECT_NE(error.find(m_root + "/missing.plist"), std::string::npos) << error;

    // Four ways to be unreadable: no known format, a binary header with a broken body, XML cut off
    // in the middle, and an empty file. The second string is built with an explicit length of 18,
    // which takes in its 17 characters and the literal's closing zero byte.
    for (std::string junk : {std::string("not a plist at all"), std::string("bplist00\x01\x02garbage", 18),
                             std::string("<?xml version=\"1.0\"?><plist><dict><key>a</key>"), std::string()}) {
        writeText(m_root + "/bad.plist", junk);
        // Cleared on each pass, as otherwise the path left by the previous message would satisfy
        // the search below.
        error.clear();
        EXPECT_FALSE(ns::readPropertyList(m_root + "/bad.plist", &error));
        EXPECT_NE(error.find(m_root + "/bad.plist"), std::string::npos) << error;
    }

    // An object that is no property-list value: the write fails and the old file stays.
    ASSERT_TRUE(ns::writePropertyList(m_root + "/keep.plist", ns::dictionary({{"a", ns::integer(1)}})));
    error.clear();
    // The bad value sits beside a good one. If the writer put out what it could before failing,
    // "a" would read 2 afterwards; the check below expects the 1 that was there before. The error
    // has to name the class of the offending object.
    id bad = ns::dictionary({{"a", ns::integer(2)}, {"view", make(NSObjectClass())}});
    EXPECT_FALSE(ns::writePropertyList(m_root + "/keep.plist", bad, &error));
    EXPECT_NE(error.find("NSObject"), std::string::npos) << error;
    EXPECT_TRUE(ns::equal(ns::readPropertyList(m_root + "/keep.plist"), ns::dictionary({{"a", ns::integer(1)}})));
    // A null value is refused as well, and the refusal must not leave an empty file behind.
    EXPECT_FALSE(ns::writePropertyList(m_root + "/nothing.plist", id(), &error));
    EXPECT_FALSE(fs::exists(m_root + "/nothing.plist"));
}

// ---------------------------------------------------------------------------------------------
// The device folder

TEST_F(DeviceFolder, PhonePathsResolveInsideTheDeviceOnly) {
    // An empty result means the path is refused. A trailing slash is dropped, and "." and ".." are
    // folded before the root is put in front: "/a/./b/../c" becomes "/a/c".
    // "/var/../../etc/passwd" goes down one level and up two, which leaves the device, so it
    // resolves to nothing and is not clamped to the root.
    struct Case {
        std::string phone, resolved;
    } cases[] = {
        {"/var/mobile/x.plist", m_root + "/var/mobile/x.plist"},
        {"/Applications/A.app/", m_root + "/Applications/A.app"},
        {"/a/./b/../c", m_root + "/a/c"},
        {"/", m_root},
        {"/..", ""},
        {"/var/../../etc/passwd", ""},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(device::resolve(c.phone), c.resolved) << c.phone;
    // The loader opens phone paths inside the folder: a missing one, or one leaving it, opens nothing.
    EXPECT_EQ(dlopen("/Library/MobileSubstrate/DynamicLibraries/None.dylib", RTLD_NOW), nullptr);
    // For the host, ".." above "/" is still "/", so a plain dlopen would look for
    // /usr/lib/libc.so.6 here. Getting null shows that the path was taken as a phone path and
    // refused.
    EXPECT_EQ(dlopen("/../usr/lib/libc.so.6", RTLD_NOW), nullptr);
}

// ---------------------------------------------------------------------------------------------
// User defaults

TEST_F(DeviceFolder, DefaultsWriteChangesOneKeyAndKeepsTheRestAsOnDisk) {
    const std::string domain = "com.example.keep";
    writeExternally(domain, "{'a': 1, 'b': 'old'}");
    EXPECT_EQ(ns::text(defaults::read(domain, "b")), "old");  // now held in memory

    // The settings tool changes the file; this process has not read it since.
    writeExternally(domain, "{'a': 1, 'b': 'new', 'c': True}", /*binary=*/false);
    // Memory holds b as "old" and knows nothing of c. A write that started from memory would put
    // "old" back and drop c, so the write has to merge d into the file as it is now, giving a, the
    // new b, c and d.
    ASSERT_TRUE(defaults::write(domain, "d", ns::integer(5)));

    id disk = onDisk(domain);
    EXPECT_TRUE(ns::equal(
        disk, ns::dictionary(
                  {{"a", ns::integer(1)}, {"b", ns::str("new")}, {"c", ns::boolean(true)}, {"d", ns::integer(5)}})))
        << ns::describe(disk);
    // The write also has to bring the copy in memory up to date: the next reads see both the key
    // just written and the other program's "new".
    EXPECT_EQ(ns::asNumber(defaults::read(domain, "d"))->integerValue(), 5);
    EXPECT_EQ(ns::text(defaults::read(domain, "b")), "new");

    // Null removes the key, and the file stays binary.
    ASSERT_TRUE(defaults::write(domain, "a", id()));
    // The file was last written from outside as XML, then rewritten by this process. Besides the
    // removal, the checks below show that the rewrite came out in binary and did not keep the XML.
    EXPECT_FALSE(ns::asDictionary(onDisk(domain))->get("a"));
    EXPECT_FALSE(defaults::read(domain, "a"));
    std::ifstream in(m_prefs + "/" + domain + ".plist", std::ios::binary);
    std::string head(6, '\0');
    in.read(head.data(), 6);
    EXPECT_EQ(head, "bplist");
}

TEST_F(DeviceFolder, DefaultsWriteTheFileOnlyWhenTheStoredValueChanges) {
    const std::string domain = "com.example.flags";
    const std::string file = m_prefs + "/" + domain + ".plist";
    writeExternally(domain, "{'n': 1, 'list': ['a', 1], 'flag': True}");
    EXPECT_TRUE(defaults::read(domain, "n"));
    // The cases run in order on one file, so each is compared with what the one before left. "n"
    // starts as the integer 1, becomes a boolean, then a real, and both changes count although the
    // values are equal. In "list" the difference lies one level down, in the second element.
    // Removing a key that is not there changes nothing.
    struct Case {
        const char* key;
        id value;
        bool written;
    } cases[] = {
        {"n", ns::integer(1), false},
        {"n", ns::boolean(true), true},  // equal in value, stored otherwise
        {"n", ns::real(1.0), true},
        {"list", ns::array({ns::str("a"), ns::integer(1)}), false},
        {"list", ns::array({ns::str("a"), ns::boolean(true)}), true},
        {"flag", ns::boolean(true), false},
        {"absent", id(), false},
    };
    for (const Case& c : cases) {
        // The inode number tells whether the file was rewritten: a replacement is a new file put
        // under the same name, while a skipped write leaves the number alone. Unlike a
        // modification time, it does not depend on the clock's resolution.
        ino_t before = fs::exists(file) ? [&] {
            struct stat st {};
            ::stat(file.c_str(), &st);
            return st.st_ino;
        }() : 0;
        // A write that is skipped because nothing changed still reports success.
        ASSERT_TRUE(defaults::write(domain, c.key, c.value));
        struct stat st {};
        ::stat(file.c_str(), &st);
        EXPECT_EQ(st.st_ino != before, c.written) << c.key << " = " << ns::describe(c.value);
        // Kinds::Same tells a boolean true from an integer 1 and from a real 1.0, which the second
        // and third cases need. For the absent key, null is compared with null.
        EXPECT_TRUE(ns::equal(ns::asDictionary(onDisk(domain))->get(c.key), c.value, ns::Kinds::Same)) << c.key;
    }
}

// However busy the machine, the first read after the other program is done sees its change.
TEST_F(DeviceFolder, DefaultsSeeAnExternalChangeAtTheNextRead) {
    const std::string domain = "com.example.watch";
    // This read comes before the file exists, so the process may already hold the domain as empty.
    // The creation that follows has to be noticed just as a later change is.
    EXPECT_FALSE(defaults::read(domain, "enabled"));  // no file: an empty domain
    writeExternally(domain, "{'enabled': False}");
    EXPECT_TRUE(ns::equal(defaults::read(domain, "enabled"), ns::boolean(false), ns::Kinds::Same));
    // There is no wait or retry between the write and the reads: the rename is complete when the
    // helper returns, and the very next read has to show it. Removing the file below likewise has
    // to bring back an empty domain at once.
    writeExternally(domain, "{'enabled': True, 'style': 'none'}");
    EXPECT_TRUE(ns::equal(defaults::read(domain, "enabled"), ns::boolean(true), ns::Kinds::Same));
    EXPECT_EQ(ns::text(defaults::read(domain, "style")), "none");
    fs::remove(m_prefs + "/" + domain + ".plist");
    EXPECT_FALSE(defaults::read(domain, "enabled"));
}

// On the main thread the change notices are looked at once per turn of the run loop: another
// program's change that lands during a turn is seen from the next turn on, this process's own
// writes at once, and reads on other threads or outside any turn look every time.
TEST_F(DeviceFolder, DefaultsOnTheMainThreadSeeAnotherProgramsChangeFromTheNextTurn) {
    // One row per kind of change. The loop runs "change" inside a turn of the run loop and
    // compares the reads around it with "after". A null "after" means that the key is gone.
    struct Case {
        const char* what;
        std::function<void(const std::string& domain)> change;
        id after;         // what "v" reads once changed
        bool seenInTurn;  // already by the next read of the same turn
    };
    std::vector<Case> cases = {
        {"another program writes", [this](const std::string& d) { writeExternally(d, "{'v': 2}"); }, ns::integer(2),
         false},
        {"another program removes the file", [this](const std::string& d) { fs::remove(m_prefs + "/" + d + ".plist"); },
         id(), false},
        {"this process writes", [](const std::string& d) { defaults::write(d, "v", ns::integer(3)); }, ns::integer(3),
         true},
        {"this process writes the file whole",
         [this](const std::string& d) {
             // This goes past defaults::write straight to the property-list writer, yet it counts
             // as the process's own write, so the new value has to be seen within the same turn.
             ns::writePropertyList(m_prefs + "/" + d + ".plist", ns::dictionary({{"v", ns::integer(4)}}));
         },
         ns::integer(4), true},
        // A write that changes the file reads it as it stands, so another program's change in
        // the same turn survives on disk and is seen at once.
        {"another program writes, then this process writes another key",
         [this](const std::string& d) {
             writeExternally(d, "{'v': 5}");
             defaults::write(d, "other", ns::integer(0));
         },
         ns::integer(5), true},
        // A write of what memory holds as of the turn's start is skipped: the other program's
        // change stands, as if it came just after.
        {"another program writes, then this process writes the value it read",
         [this](const std::string& d) {
             writeExternally(d, "{'v': 6}");
             defaults::write(d, "v", ns::integer(1));
         },
         ns::integer(6), false},
    };
    // Compares kinds too, and accepts null on both sides, which the case of the removed file
    // relies on.
    auto reads = [](const id& value, const id& expected) { return ns::equal(value, expected, ns::Kinds::Same); };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh domain, so nothing remembered from the case before can affect its
        // reads.
        std::string domain = "com.example.turn" + std::to_string(n++);
        writeExternally(domain, "{'v': 1}");
        // Loads v as 1 before the turn begins, so that there is a value in memory which the change
        // can make stale.
        ASSERT_TRUE(reads(defaults::read(domain, "v"), ns::integer(1)));  // outside a turn
        id firstInTurn, inTurn, nextTurn;
        // The outer block reads, changes and reads again within one turn. The inner block is
        // queued while the outer one runs, so it belongs to a later turn. The blocks write to
        // locals by reference, so they must have run before this pass of the loop ends, which is
        // what settle is for.
        dispatch_async(dispatch_get_main_queue(), [&] {
            firstInTurn = defaults::read(domain, "v");
            c.change(domain);
            inTurn = defaults::read(domain, "v");
            dispatch_async(dispatch_get_main_queue(), [&] { nextTurn = defaults::read(domain, "v"); });
        });
        runloop::settle();
        EXPECT_TRUE(reads(firstInTurn, ns::integer(1)));
        // For the first case the three reads give 1, 1 and 2: the other program's value is on disk
        // but not yet looked at. For this process's own write of 3 they give 1, 3 and 3.
        EXPECT_TRUE(reads(inTurn, c.seenInTurn ? c.after : ns::integer(1)));
        EXPECT_TRUE(reads(nextTurn, c.after));
        // Back outside any turn, where a read looks at the file's state again, the answer must
        // agree with that of the next turn.
        EXPECT_TRUE(reads(defaults::read(domain, "v"), c.after));
    }

    // Another thread looks at every read, even while the main thread is inside a turn.
    const std::string domain = "com.example.elsewhere";
    writeExternally(domain, "{'v': 1}");
    id onMain, onAnotherThread;
    dispatch_async(dispatch_get_main_queue(), [&] {
        onMain = defaults::read(domain, "v");
        writeExternally(domain, "{'v': 2}");
        // Joining inside the block keeps the main thread in its turn while the other thread reads.
        // Both read the same domain after the same change, the main thread having looked just
        // before it, and the other thread must get 2.
        std::thread([&] { onAnotherThread = defaults::read(domain, "v"); }).join();
    });
    runloop::settle();
    EXPECT_TRUE(reads(onMain, ns::integer(1)));
    EXPECT_TRUE(reads(onAnotherThread, ns::integer(2)));
}

TEST_F(DeviceFolder, DefaultsCreateTheirFileAndRefuseToDestroyABrokenOne) {
    const std::string domain = "com.example.new";
    // Nothing has made the Preferences folder yet either, since SetUp creates the root alone. The
    // write has to create the folders as well as the file.
    ASSERT_FALSE(fs::exists(m_prefs + "/" + domain + ".plist"));
    ASSERT_TRUE(defaults::write(domain, "k", ns::strings({"x", "y"})));
    EXPECT_TRUE(ns::equal(onDisk(domain), ns::dictionary({{"k", ns::strings({"x", "y"})}})));

    // A file that does not read as a dictionary would lose everything in it if rewritten.
    writeText(m_prefs + "/broken.plist", "<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    std::string error;
    // The write has to read the file first to keep its other keys. When that fails it gives up,
    // names the file in the error and leaves the bytes as they were, which the comparison below
    // checks in full.
    EXPECT_FALSE(defaults::write("broken", "k", ns::integer(1), &error));
    EXPECT_NE(error.find("broken.plist"), std::string::npos) << error;
    std::ifstream in(m_prefs + "/broken.plist");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<?xml version=\"1.0\"?><plist><dict><key>a</key>");

    // A domain name is a file name, never a path.
    EXPECT_FALSE(defaults::write("../../escape", "k", ns::integer(1)));
    EXPECT_FALSE(defaults::write("", "k", ns::integer(1)));
    EXPECT_EQ(defaults::domainPath("a/b"), "");
    EXPECT_FALSE(fs::exists(m_root + "/var/mobile/escape.plist"));
    EXPECT_FALSE(defaults::read("../../escape", "k"));
}

TEST_F(DeviceFolder, DefaultsReadFromManyThreadsWhileTheMainThreadWrites) {
    const std::string domain = "com.example.busy";
    // Both keys are on disk before a reader starts, so from then on a reader that finds either one
    // missing has met a half-made state.
    ASSERT_TRUE(defaults::write(domain, "n", ns::integer(0)));
    ASSERT_TRUE(defaults::write(domain, "fixed", ns::str("same")));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; r++) {
        readers.emplace_back([&] {
            int64_t last = 0;
            while (!stop.load()) {
                id value = defaults::read(domain, "n");
                auto* n = ns::asNumber(value);
                // The writer only counts upwards, so a smaller number than the last one seen means
                // that a reader was handed an older state. "fixed" is never rewritten and has to
                // survive each rewrite of the file around it.
                if (!n || n->integerValue() < last || ns::text(defaults::read(domain, "fixed")) != "same") bad++;
                if (n) last = n->integerValue();
            }
        });
    }
    for (int i = 1; i <= 60; i++) ASSERT_TRUE(defaults::write(domain, "n", ns::integer(i)));
    // The readers loop until they see this flag, so it must be set before the joins or they would
    // never return.
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(ns::asNumber(defaults::read(domain, "n"))->integerValue(), 60);
}

TEST_F(DeviceFolder, UserDefaultsClassReadsAndWritesWithAnExplicitDomain) {
    id defaultsObject = send<id>(objc_getClass("NSUserDefaults"), "standardUserDefaults"_sel);
    ASSERT_TRUE(defaultsObject);
    // Asking twice has to give the same object, not merely an equal one.
    EXPECT_EQ(defaultsObject, send<id>(objc_getClass("NSUserDefaults"), "standardUserDefaults"_sel));
    id domain = ns::str("com.hollowpine.cairn"), key = ns::str("shownDimAlert");
    EXPECT_FALSE(send<id>(defaultsObject, "objectForKey:inDomain:"_sel, key, domain));
    send(defaultsObject, "setObject:forKey:inDomain:"_sel, ns::boolean(true), key, domain);
    EXPECT_TRUE(ns::asNumber(send<id>(defaultsObject, "objectForKey:inDomain:"_sel, key, domain))->boolValue());
    // Looks at the file itself, which shows that the value set by message went to the domain's
    // file and not just to the object's memory.
    EXPECT_TRUE(ns::asNumber(ns::asDictionary(onDisk("com.hollowpine.cairn"))->get("shownDimAlert"))->boolValue());
    send(defaultsObject, "removeObjectForKey:inDomain:"_sel, key, domain);
    EXPECT_FALSE(send<id>(defaultsObject, "objectForKey:inDomain:"_sel, key, domain));
}

// ---------------------------------------------------------------------------------------------
// Notifications

TEST(NotificationCenter, ObserversRunInOrderFilteredByNameAndSender) {
    registerFoundationClasses();
    id center = send<id>(objc_getClass("NSNotificationCenter"), "defaultCenter"_sel);
    // The message and the C++ function have to reach the same centre, as otherwise observers added
    // through one would miss posts made through the other.
    ASSERT_EQ(center, defaultCenter());
    id sender = make(NSObjectClass()), other = make(NSObjectClass());
    std::vector<std::string> log;
    // Adds an observer that logs its tag, the notification's name, and "+" or "-" for whether a
    // sender came with it. The tag is captured by value because the block outlives this call; the
    // log is captured by reference and so has to outlive the observer.
    auto observe = [&](id name, id object, std::string tag) {
        return send<id>(center, "addObserverForName:object:queue:usingBlock:"_sel, name, object, nullptr,
                        std::function<void(id)>([&log, tag](id note) {
                            log.push_back(tag + ":" + ns::text(send<id>(note, "name"_sel)) +
                                          (send<id>(note, "object"_sel) ? "+" : "-"));
                        }));
    };
    id first = observe(ns::str("changed"), nullptr, "any");
    // A null name or sender matches anything. "all" gives neither, "sender" wants both to match,
    // and "otherName" listens for a name that is not posted, so it must stay out of the log.
    std::vector<id> tokens = {observe(ns::str("changed"), sender, "sender"), observe(nullptr, nullptr, "all"),
                              observe(ns::str("other"), nullptr, "otherName")};

    send(center, "postNotificationName:object:"_sel, ns::str("changed"), sender);
    EXPECT_EQ(log, (std::vector<std::string>{"any:changed+", "sender:changed+", "all:changed+"}));
    log.clear();
    send(center, "postNotificationName:object:"_sel, ns::str("changed"), other);
    EXPECT_EQ(log, (std::vector<std::string>{"any:changed+", "all:changed+"}));
    log.clear();
    send(center, "removeObserver:"_sel, first);
    // A post without a sender does not match an observer that asked for a particular one, so
    // "sender" stays silent although the name fits. "any" has just been removed, which leaves
    // "all".
    send(center, "postNotificationName:object:"_sel, ns::str("changed"), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"all:changed-"}));
    // The default centre lives on after the test. An observer left in it would write to a log that
    // no longer exists at the next matching post.
    for (auto& t : tokens) send(center, "removeObserver:"_sel, t);
}

TEST(NotificationCenter, BlocksMayAddRemoveAndPostDuringAPost) {
    registerFoundationClasses();
    id center = defaultCenter();
    std::vector<std::string> log;
    // Declared ahead of the first block, which captures it by reference, and filled in before
    // anything is posted. By the time that block runs it holds the token to remove.
    id second;
    auto add = [&](const char* name, std::function<void(id)> block) {
        return send<id>(center, "addObserverForName:object:queue:usingBlock:"_sel, ns::str(name), nullptr, nullptr,
                        std::move(block));
    };
    add("a", [&](id) {
        log.push_back("first");
        send(center, "removeObserver:"_sel, second);   // removed before its turn: not called
        add("a", [&](id) { log.push_back("late"); });  // added during the post: from the next one
        // A nested post runs to its end before the outer one goes on, so "b" is logged while the
        // first block is still running.
        send(center, "postNotificationName:object:"_sel, ns::str("b"), nullptr);
    });
    second = add("a", [&](id) { log.push_back("second"); });
    add("b", [&](id) { log.push_back("b"); });
    send(center, "postNotificationName:object:"_sel, ns::str("a"), nullptr);
    // The post of "a" calls the first block, which logs "first", removes the second observer, adds
    // the late one and posts "b". When the outer post resumes, the second is gone and the late one
    // is not yet due, so the log ends there.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "b"}));
}

// ---------------------------------------------------------------------------------------------
// Files and bundles

TEST_F(DeviceFolder, FileManagerAndBundlesLookInsideTheDevice) {
    writeText(m_root + "/Library/MobileSubstrate/DynamicLibraries/Boxy3.dylib", "x");
    id fm = send<id>(objc_getClass("NSFileManager"), "defaultManager"_sel);
    EXPECT_TRUE(
        send<bool>(fm, "fileExistsAtPath:"_sel, ns::str("/Library/MobileSubstrate/DynamicLibraries/Boxy3.dylib")));
    EXPECT_FALSE(
        send<bool>(fm, "fileExistsAtPath:"_sel, ns::str("/Library/MobileSubstrate/DynamicLibraries/Dim.dylib")));
    EXPECT_FALSE(send<bool>(fm, "fileExistsAtPath:"_sel, ns::str("/../../etc/passwd")));

    // Attributes of the item itself: a link is the link, not what it reaches.
    fs::create_symlink("Boxy3.dylib", m_root + "/Library/MobileSubstrate/DynamicLibraries/Link.dylib");
    // Fetches one attribute by key, passing a null error pointer. When there are no attributes it
    // returns null, so a missing item fails the comparison instead of the test sending a message
    // to nothing.
    auto attribute = [&](const char* path, const char* key) {
        id attributes =
            send<id>(fm, "attributesOfItemAtPath:error:"_sel, ns::str(path), static_cast<const id*>(nullptr));
        return attributes ? send<id>(attributes, "objectForKey:"_sel, ns::str(key)) : id();
    };
    EXPECT_EQ(ns::text(attribute("/Library/MobileSubstrate/DynamicLibraries/Boxy3.dylib", "NSFileType")),
              "NSFileTypeRegular");
    EXPECT_TRUE(ns::equal(attribute("/Library/MobileSubstrate/DynamicLibraries/Boxy3.dylib", "NSFileSize"),
                          ns::integer(1), ns::Kinds::Any));
    EXPECT_EQ(ns::text(attribute("/Library/MobileSubstrate/DynamicLibraries/Link.dylib", "NSFileType")),
              "NSFileTypeSymbolicLink");
    EXPECT_EQ(ns::text(attribute("/Library/MobileSubstrate/DynamicLibraries", "NSFileType")), "NSFileTypeDirectory");
    struct stat st {};
    ASSERT_EQ(::stat((m_root + "/Library/MobileSubstrate/DynamicLibraries").c_str(), &st), 0);
    EXPECT_TRUE(ns::equal(attribute("/Library/MobileSubstrate/DynamicLibraries", "NSFileSystemFileNumber"),
                          ns::integer(static_cast<int64_t>(st.st_ino)), ns::Kinds::Any));
    id modified = attribute("/Library/MobileSubstrate/DynamicLibraries", "NSFileModificationDate");
    // File times count from 1970 and the reference date is the start of 2001, 978307200 seconds
    // later. A double of this size has steps of roughly a ten-millionth of a second, so the
    // nanoseconds cannot come back exactly and a tolerance of a microsecond is used.
    EXPECT_NEAR(send<double>(modified, "timeIntervalSinceReferenceDate"_sel),
                static_cast<double>(st.st_mtim.tv_sec - 978307200) + st.st_mtim.tv_nsec * 1e-9, 1e-6);
    EXPECT_FALSE(send<id>(fm, "attributesOfItemAtPath:error:"_sel, ns::str("/Library/Missing.dylib"),
                          static_cast<const id*>(nullptr)));
    EXPECT_FALSE(send<id>(fm, "attributesOfItemAtPath:error:"_sel, ns::str("/../../etc/passwd"),
                          static_cast<const id*>(nullptr)));

    Class bundleClass = objc_getClass("NSBundle");
    // Asked before the folder exists, this has to give null. The same path succeeds further down,
    // so a failed lookup must not be remembered.
    EXPECT_FALSE(send<id>(bundleClass, "bundleWithPath:"_sel, ns::str("/Library/Application Support/Cairn.bundle")));
    writeText(m_root + "/Library/Application Support/Cairn.bundle/plus@2x.png", "png");
    fs::create_directories(m_root + "/Applications/Notes.app");
    ASSERT_TRUE(ns::writePropertyList(m_root + "/Applications/Notes.app/Info.plist",
                                      ns::dictionary({{"CFBundleIdentifier", ns::str("com.apple.mobilenotes")}})));
    id bundle = send<id>(bundleClass, "bundleWithPath:"_sel, ns::str("/Library/Application Support/Cairn.bundle/"));
    ASSERT_TRUE(bundle);
    // The bundle reports the phone path, without the device root and without the trailing slash it
    // was opened with.
    EXPECT_EQ(ns::text(send<id>(bundle, "bundlePath"_sel)), "/Library/Application Support/Cairn.bundle");
    EXPECT_EQ(ns::text(send<id>(bundle, "pathForResource:ofType:"_sel, ns::str("plus@2x"), ns::str("png"))),
              "/Library/Application Support/Cairn.bundle/plus@2x.png");
    EXPECT_FALSE(send<id>(bundle, "pathForResource:ofType:"_sel, ns::str("plus"), ns::str("png")));
    id app = send<id>(bundleClass, "bundleWithPath:"_sel, ns::str("/Applications/Notes.app"));
    EXPECT_EQ(ns::text(send<id>(app, "bundleIdentifier"_sel)), "com.apple.mobilenotes");

    setMainBundleIdentifier("com.apple.springboard");
    EXPECT_EQ(ns::text(send<id>(send<id>(bundleClass, "mainBundle"_sel), "bundleIdentifier"_sel)),
              "com.apple.springboard");
}

// ---------------------------------------------------------------------------------------------
// Sorting and formatting

namespace {
// A sortable object whose two fields are reached in different ways: the name through a displayName
// method, the label through an exposed instance variable.
struct App : Object {
    std::string m_name;
    id m_label;
};
Class appClass() {
    // The static makes the definition run once per process, so each object shares one class and
    // the name is not defined a second time.
    static Class c = [] {
        Class k = objc_defineClass<App>("TestSortApp", NSObjectClass());
        // An empty name is reported as null, which is how the sorting test gets an item whose key
        // has no value.
        class_defineMethod(k, "displayName"_sel,
                           imp([](App* a, SEL) -> id { return a->m_name.empty() ? id() : id(ns::str(a->m_name)); }));
        // There is no "label" method, so valueForKey: with "label" has to find this variable by
        // its underscored name.
        class_exposeIvar(k, "_label", [](Object* o) { return static_cast<App*>(o)->m_label; });
        return k;
    }();
    return c;
}
id app(std::string name, std::string label = "") {
    auto a = objc::cast<App>(make(appClass()));
    a->m_name = std::move(name);
    a->m_label = ns::str(label);
    return a;
}
// Turns a sorted array into its labels, which are unique in the test and so tell apart items whose
// names compare equal.
std::vector<std::string> labels(const id& array) {
    std::vector<std::string> out;
    for (auto& v : *ns::asArray(array)) out.push_back(ns::text(send<id>(v, "valueForKey:"_sel, ns::str("label"))));
    return out;
}
}  // namespace

TEST(Sorting, ByKeyCaseInsensitiveStableAndNilFirst) {
    registerFoundationClasses();
    id items = ns::array({app("notes", "n1"), app("Calendar", "c"), app("", "nil"), app("Notes", "n2"),
                          app("app store", "a"), app("NOTES", "n3")});
    id byName = send<id>(objc_getClass("NSSortDescriptor"), "sortDescriptorWithKey:ascending:selector:"_sel,
                         ns::str("displayName"), true, "caseInsensitiveCompare:"_sel);
    id sorted = send<id>(items, "sortedArrayUsingDescriptors:"_sel, ns::array({byName}));
    // Ignoring case, the keys are null, "app store", "calendar" and three times "notes". The three
    // equal ones keep the order in which they were given, n1, n2, n3, which an unstable sort could
    // shuffle.
    EXPECT_EQ(labels(sorted), (std::vector<std::string>{"nil", "a", "c", "n1", "n2", "n3"}));

    // Descending, by compare: (case matters: upper case sorts first in ascending order).
    id desc = send<id>(objc_getClass("NSSortDescriptor"), "sortDescriptorWithKey:ascending:selector:"_sel,
                       ns::str("displayName"), false, "compare:"_sel);
    sorted = send<id>(items, "sortedArrayUsingDescriptors:"_sel, ns::array({desc}));
    // By character code, lower case is above upper case, so "notes" and "app store" come first.
    // "Notes" precedes "NOTES" because "o" is above "O". Null comes last, as descending order
    // turns round its place at the front too.
    EXPECT_EQ(labels(sorted), (std::vector<std::string>{"n1", "a", "n2", "n3", "c", "nil"}));

    // Dictionaries sort by their values.
    id dicts = ns::array({ns::dictionary({{"n", ns::integer(3)}}), ns::dictionary({{"n", ns::integer(1)}})});
    id byN = send<id>(objc_getClass("NSSortDescriptor"), "sortDescriptorWithKey:ascending:selector:"_sel, ns::str("n"),
                      true, "compare:"_sel);
    sorted = send<id>(dicts, "sortedArrayUsingDescriptors:"_sel, ns::array({byN}));
    EXPECT_EQ(ns::asNumber(ns::asDictionary(ns::asArray(sorted)->at(0))->get("n"))->integerValue(), 1);

    // An unknown key throws instead of reading as null, so a misspelt sort key cannot pass for
    // items without a value.
    EXPECT_THROW(send<id>(app("x"), "valueForKey:"_sel, ns::str("noSuchKey")), Exception);
}

TEST(Formatting, DirectivesTakeTheirArgumentsInOrder) {
    registerFoundationClasses();
    Class string = ns::NSStringClass();
    // The template number in sendVariadic is the count of fixed arguments: 1 here for the format,
    // and 2 for raise:format: below, which takes a name first. What follows them is variable.
    auto format = [&](const char* fmt, auto... args) {
        return ns::text(sendVariadic<id, 1>(string, "stringWithFormat:"_sel, ns::str(fmt), args...));
    };
    EXPECT_EQ(format("/Library/MobileSubstrate/DynamicLibraries/%@.dylib", ns::str("Boxy3")),
              "/Library/MobileSubstrate/DynamicLibraries/Boxy3.dylib");
    EXPECT_EQ(format("%@ has %i of %d (%@) 100%%", ns::str("page"), 2, 5, ns::integer(7)), "page has 2 of 5 (7) 100%");
    // Both numbers are 2 to the power of 40 in size, whose low 32 bits are zero. Reading either as
    // a 32-bit value would print 0, and a wrong width could also put the later arguments out of
    // step.
    EXPECT_EQ(format("%ld, %lu, %s, %f", int64_t{-1} << 40, uint64_t{1} << 40, "text", 0.5),
              "-1099511627776, 1099511627776, text, 0.500000");
    // A null object prints as "(null)". A boolean prints as 1 through %@, although ns::describe
    // shows it as YES.
    EXPECT_EQ(format("nil: %@, %@", nullptr, ns::boolean(true)), "nil: (null), 1");
    EXPECT_EQ(format("trailing %"), "trailing %");
    // An unknown directive is copied through as it stands, as is a lone percent sign at the end,
    // so odd text in a format is kept and not lost.
    EXPECT_EQ(format("%q kept"), "%q kept");
    try {
        sendVariadic<void, 2>(objc_getClass("NSException"), "raise:format:"_sel, ns::str("NSGenericException"),
                              ns::str("%@ of %i"), ns::str("one"), 2);
        // Reached if the message returns, which would otherwise let the test pass without checking
        // the exception.
        FAIL() << "raise:format: returned";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSGenericException");
        EXPECT_EQ(e.reason(), "one of 2");
    }
}

// The messages a caller on the phone reads and makes values with.
TEST(Values, MadeAndReadByMessages) {
    registerFoundationClasses();
    id s = send<id>(ns::NSStringClass(), "stringWithUTF8String:"_sel, "com.example.a");
    EXPECT_STREQ(send<const char*>(s, "UTF8String"_sel), "com.example.a");
    // A null C string gives a null object, not an empty string and not a crash.
    EXPECT_EQ(send<id>(ns::NSStringClass(), "stringWithUTF8String:"_sel, static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(ns::describe(send<id>(ns::NSNumberClass(), "numberWithBool:"_sel, true)), "YES");
    EXPECT_EQ(ns::describe(send<id>(ns::NSNumberClass(), "numberWithInteger:"_sel, int64_t{-3})), "-3");
    EXPECT_EQ(ns::text(send<id>(ns::integer(12), "stringValue"_sel)), "12");

    std::vector<id> items{ns::str("a"), ns::str("b")};
    id list =
        send<id>(ns::NSArrayClass(), "arrayWithObjects:count:"_sel, static_cast<const id*>(items.data()), uint64_t{2});
    // Asks for the exact class, so a mutable array handed out in its place would fail here, as it
    // would at the addObject: check below.
    EXPECT_TRUE(isMemberOfClass(list, ns::NSArrayClass()));
    EXPECT_EQ(send<uint64_t>(list, "indexOfObject:"_sel, ns::str("b")), 1u);
    EXPECT_EQ(send<uint64_t>(list, "indexOfObject:"_sel, ns::str("c")), NSNotFound);
    EXPECT_FALSE(respondsToSelector(list, "addObject:"_sel));

    id m = send<id>(ns::NSMutableArrayClass(), "arrayWithArray:"_sel, list);
    ASSERT_TRUE(isMemberOfClass(m, ns::NSMutableArrayClass()));
    // Starting from a and b, inserting at index 2, equal to the count, appends z. Replacing index
    // 0 gives b, b, z. removeObject: takes out every equal member and not just the first, which
    // leaves z.
    send(m, "insertObject:atIndex:"_sel, ns::str("z"), uint64_t{2});
    send(m, "replaceObjectAtIndex:withObject:"_sel, uint64_t{0}, ns::str("b"));
    send(m, "removeObject:"_sel, ns::str("b"));
    EXPECT_EQ(ns::describe(m), "(\"z\")");
    send(m, "removeObjectAtIndex:"_sel, uint64_t{0});
    EXPECT_EQ(send<uint64_t>(m, "count"_sel), 0u);
    EXPECT_THROW(send(m, "removeObjectAtIndex:"_sel, uint64_t{0}), Exception);
    // The array is empty now, so index 0 would still be allowed for an insertion but 1 is past the
    // end and throws. Removal already throws at 0, since it needs an existing item.
    EXPECT_THROW(send(m, "insertObject:atIndex:"_sel, ns::str("x"), uint64_t{1}), Exception);
    EXPECT_EQ(send<uint64_t>(send<id>(ns::NSMutableArrayClass(), "array"_sel), "count"_sel), 0u);

    id set = ns::set({ns::str("x"), ns::integer(1)});
    EXPECT_TRUE(send<bool>(set, "containsObject:"_sel, ns::str("x")));
    EXPECT_FALSE(send<bool>(set, "containsObject:"_sel, ns::str("y")));
    EXPECT_EQ(send<uint64_t>(send<id>(set, "allObjects"_sel), "count"_sel), 2u);
}

TEST(Sets, MembersAreFoundByValueAndEqualValuesAreOneMember) {
    registerFoundationClasses();
    id plain = make(objc_getClass("NSObject"));  // equal to itself only
    std::vector<id> given = {ns::str("com.apple.notes"), ns::integer(1), ns::real(-0.0),
                             ns::strings({"a", "b"}),    plain,          ns::real(1.0),
                             ns::str("com.apple.notes")};
    auto set = ns::set(given);
    // Seven values go in. The real 1.0 equals the integer 1 and the last text repeats the first,
    // so both are dropped and five remain.
    EXPECT_EQ(set->count(), 5u);  // 1.0 is 1, the second text is the first
    // The first of equal values is the member, and the members keep the order they were given in.
    ASSERT_EQ(set->items().size(), 5u);
    // The two duplicates come last in the input, so the members are its first five values and can
    // be compared by index. Object identity is compared, which shows that the first of two equal
    // values was kept.
    for (size_t i = 0; i < 5; i++) EXPECT_EQ(set->items()[i], given[i]) << i;
    // Numbers are looked up by value whatever their kind, so true finds the integer 1 and the
    // integer 0 finds the real -0.0. Text is matched with its case and lists with their order. A
    // plain object is found by identity, so a new one of the same class is not a member.
    struct Case {
        id probe;
        bool member;
    } cases[] = {
        {ns::str("com.apple.notes"), true},
        {ns::str("com.apple.Notes"), false},
        {ns::real(1.0), true},
        {ns::integer(1), true},
        {ns::boolean(true), true},
        {ns::integer(0), true},
        {ns::real(0.5), false},
        {ns::strings({"a", "b"}), true},
        {ns::strings({"b", "a"}), false},
        {ns::real(std::nan("")), false},
        {nullptr, false},
        {plain, true},
        {make(objc_getClass("NSObject")), false},
    };
    for (const Case& c : cases) EXPECT_EQ(set->contains(c.probe), c.member) << ns::describe(c.probe);
    // Sets are equal whatever the order of their members. The other set also holds the integer 0
    // where this one has -0.0, so members are matched by value here too.
    EXPECT_TRUE(ns::equal(
        set, ns::set({ns::strings({"a", "b"}), ns::integer(0), plain, ns::str("com.apple.notes"), ns::integer(1)})));
}
