// Three other extensions clash with stacks: each is warned about once, with a flag in the settings
// domain, whenever the cover sheet's icon-animator clean-up runs. The same replacement holds that
// clean-up back while a stack is open.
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

bool isInstalled(const char* name) {
    static const id format = string(installPath(kExtensionLibraryPath));
    id path = stringWithFormat(format, string(name));
    id manager = send<id>(hostClass<"NSFileManager">(), "defaultManager"_sel);
    return send<bool>(manager, "fileExistsAtPath:"_sel, path);
}

void writeFlag(const char* flag, bool value) { writeSetting(flag, number(value)); }

void showWarning(const char* message) {
    id alert = send<id>(alloc(hostClass<"UIAlertView">()),
                        "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:"_sel, text<"Warning">(),
                        string(message), nullptr, text<"I understand">(), nullptr);
    send(alert, "show"_sel);
}

void checkClashes() {
    for (const Clash& clash : kClashes) {
        if (!isInstalled(clash.name)) {
            writeFlag(clash.flag, false);
            continue;
        }
        if (PreferencesBool(string(clash.flag).get(), false)) continue;
        showWarning(clash.message);
        writeFlag(clash.flag, true);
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
