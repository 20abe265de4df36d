// Three other extensions clash with stacks: each is warned about once, with a flag in the settings
// domain, whenever the cover sheet's icon-animator clean-up runs. The same replacement holds that
// clean-up back while a stack is open.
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
// values. Every pass still makes its three file tests, reads and writes, as the checks carry no
// result between passes.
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

bool isInstalled(const Asked& clash) {
    id manager = send<id>(hostClass<"NSFileManager">(), "defaultManager"_sel);
    return send<bool>(manager, "fileExistsAtPath:"_sel, clash.path);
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
    for (const Asked& clash : asked()) {
        if (!isInstalled(clash)) {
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
