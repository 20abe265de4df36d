// Three other extensions clash with stacks: each is warned about once, with a flag in the settings
// domain, whenever the cover sheet's icon-animator clean-up runs. The same replacement holds that
// clean-up back while a stack is open.
#include <optional>
#include <vector>

#include "core/Hooks.h"
#include "core/Host.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/State.h"

using namespace objc;

namespace cairn {

namespace {

struct Clash {
    const char* name;
    const char* flag;
    const char* message;
};

const Clash kClashes[] = {
    {"Boxy3", "shownBoxyAlert",
     "You appear to be using Boxy3. That tweak is known to have some UI bugs when expanding a Cairn stack. Please "
     "uninstall it if you are getting this issue."},
    {"BetterBadges", "shownBBAlert",
     "You appear to be using BetterBadges. Cairn is known to interfere with the swipe-up gesture to see the badge "
     "when using \"Better Mode\", sorry for the inconvenience."},
    {"Dim", "shownDimAlert",
     "You appear to be using Dim. Dim is known to entirely break Cairn so I would recommend uninstalling it, sorry "
     "for the inconvenience."},
};

// What each pass asks with, made at the first pass: the library paths (the install prefix is
// the build's, the format's result the same text at every pass), the flag keys and the two flag
// values.
struct Asked {
    id path, flag;
    const char* message;
};

const std::vector<Asked>& asked() {
    static const std::vector<Asked> all = [] {
        id format = string(installPath(kExtensionLibraryPath));
        std::vector<Asked> made;
        for (const Clash& clash : kClashes)
            made.push_back({stringWithFormat(format, string(clash.name)), string(clash.flag), clash.message});
        return made;
    }();
    return all;
}

id fileManager() { return send<id>(hostClass<"NSFileManager">(), "defaultManager"_sel); }

// The item itself, a link as the link; nil when there is none.
id attributesOf(const id& path) {
    return send<id>(fileManager(), "attributesOfItemAtPath:error:"_sel, path, static_cast<const id*>(nullptr));
}

bool isLink(const id& attributes) {
    id type = send<id>(attributes, "objectForKey:"_sel, text<"NSFileType">());
    return textView(type) == "NSFileTypeSymbolicLink";
}

// The libraries' folder as one look at it sees it. Adding, removing or renaming an entry sets
// the folder's modification time to the moment of the change, and the file system's stamps are
// fine enough that a change after a look gets a later one.
struct FolderStamp {
    int64_t device = 0, inode = 0;
    double modified = 0;  // since the reference date, to a fraction of a microsecond
    bool operator==(const FolderStamp&) const = default;
};

std::optional<FolderStamp> folderStamp() {
    static const id folder = [] {
        std::string path = installPath(kExtensionLibraryPath);
        return string(path.substr(0, path.rfind('/')));
    }();
    id attributes = attributesOf(folder);
    // A linked folder's stamp is the link's, which its entries do not change.
    if (!attributes || isLink(attributes)) return std::nullopt;
    auto integer = [&](const id& key) {
        return send<int64_t>(send<id>(attributes, "objectForKey:"_sel, key), "integerValue"_sel);
    };
    id modified = send<id>(attributes, "objectForKey:"_sel, text<"NSFileModificationDate">());
    if (!modified) return std::nullopt;
    return FolderStamp{integer(text<"NSFileSystemNumber">()), integer(text<"NSFileSystemFileNumber">()),
                       send<double>(modified, "timeIntervalSinceReferenceDate"_sel)};
}

// The three file tests of the last pass, and the folder's stamp taken just before them.
struct LastTests {
    std::optional<FolderStamp> folder;  // none: the next pass tests again
    std::vector<bool> installed;
};

// Whether each library is installed. The answers of the last pass are the ones the three file
// tests would give again while the folder's stamp is unchanged: none of its entries can have
// been added, removed or renamed since, and an entry that was no link is the file it was. A link
// can reach another file, or none, without its folder changing, so a pass that met one tests
// again next time, as does one whose folder could not be stamped. The stamp is taken before the
// tests: a change made during them shows at the next pass.
const std::vector<bool>& installedLibraries() {
    static LastTests last;  // the clean-up runs on the main thread only
    std::optional<FolderStamp> folder = folderStamp();
    if (folder && last.folder == folder) return last.installed;
    last.installed.clear();
    bool linked = false;
    for (const Asked& clash : asked()) {
        // An entry that is no link is there; a link is there when what it reaches is.
        id attributes = attributesOf(clash.path);
        bool link = attributes && isLink(attributes);
        linked = linked || link;
        last.installed.push_back(link ? send<bool>(fileManager(), "fileExistsAtPath:"_sel, clash.path)
                                      : bool(attributes));
    }
    last.folder = linked ? std::nullopt : folder;
    return last.installed;
}

void writeFlag(const Asked& clash, bool value) {
    static const id yes = number(true), no = number(false);
    writeSetting(clash.flag, value ? yes : no);
}

void showWarning(const char* message) {
    id alert = send<id>(alloc(hostClass<"UIAlertView">()),
                        "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:"_sel, text<"Warning">(),
                        string(message), nullptr, text<"I understand">(), nullptr);
    send(alert, "show"_sel);
}

void checkClashes() {
    const std::vector<bool>& installed = installedLibraries();
    for (size_t i = 0; i < asked().size(); i++) {
        const Asked& clash = asked()[i];
        if (!installed[i]) {
            writeFlag(clash, false);
            continue;
        }
        if (PreferencesBool(clash.flag.get(), false)) continue;
        showWarning(clash.message);
        writeFlag(clash, true);
    }
}

}  // namespace

}  // namespace cairn

namespace cairn::hooks::SBCoverSheetPresentationManager {

Original<void()> orig::_cleanupIconAnimator;

void _cleanupIconAnimator(Object* self, SEL cmd) {
    // Held back while a stack is open; the collapse calls it again with none open.
    if (!state().expandedIconView || !setting<"enabled">(true)) orig::_cleanupIconAnimator(self, cmd);
    checkClashes();
}

}  // namespace cairn::hooks::SBCoverSheetPresentationManager
