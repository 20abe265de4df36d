// What closes an open stack: a tap elsewhere on a page, a scroll, the home button, a launch, the
// cover sheet, the parent leaving the screen, an uninstall. The host's
// edit-mode changes reach the open stack, and every home-screen page gets the downward swipe that
// opens search.
#include "interaction/DismissalTriggers.h"

#include "core/Hooks.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "core/State.h"
#include "expansion/Collapse.h"

using namespace objc;

namespace cairn {

namespace {

const char kInstalledKey = 0;

// A launch closes the open stack when "closeOnLaunch" says so; a folder opening always does, as
// it covers the stack.
void closeAfterIconTap(Object* iconView) {
    if (setting<"closeOnLaunch">(true) || isKind<"SBFolderIcon">(iconOf(iconView))) collapseFolder(true);
}

void tapToClose() {
    State& s = state();
    if (setting<"tapToClose">(true) && !s.subiconTapHandled) collapseFolder(true);
    s.subiconTapHandled = false;
}

void revealSearch() {
    if (!setting<"enabled">(true)) return;
    if (!settingIs<"spotlightAccess", "swipeDown">("swipeDown")) return;
    send(state().searchGesture, "revealAnimated:"_sel, true);
}

// Every list view's tap recogniser is enabled exactly while a stack is open. One observer of the
// notification serves them all, holding each weakly: a recogniser goes with its list view, and
// opening folder after folder leaves no observer behind. Each post reaches every live recogniser,
// as an observer per list view holding its recogniser would.
void followStackState(const id& tap) {
    static auto* taps = new std::vector<weak_id>;
    std::erase_if(*taps, [](const weak_id& t) { return t.expired(); });
    taps->push_back(tap);
    static const bool observing = [] {
        id center = send<id>(hostClass<"NSNotificationCenter">(), "defaultCenter"_sel);
        std::function<void(id)> observer = [](id) {
            bool open = static_cast<bool>(state().expandedIconView);
            for (size_t i = 0; i < taps->size(); i++)
                if (id recognizer = (*taps)[i].lock()) send(recognizer, "setEnabled:"_sel, open);
        };
        send<id>(center, "addObserverForName:object:queue:usingBlock:"_sel, expandedIconChangedName(), nullptr, nullptr,
                 observer);
        return true;
    }();
    (void)observing;
}

// Both edit-mode replacements: entering edit mode while a stack is open edits the stack instead
// of the home screen; leaving it always reaches the host.
template <class Slot>
void editModeStep(const Slot& original, Object* self, SEL cmd, bool editing, int64_t feedback) {
    State& s = state();
    if (!(s.expandedIconView && editing)) {
        original(self, cmd, editing, feedback);
        s.stackEditMode = editing;
    }
    editStack(editing);
}

}  // namespace

void closeIfParentLeftWindow(Object* iconView) {
    const id& parent = state().expandedIconView;
    if (parent.get() == iconView && !send<id>(iconView, "window"_sel)) collapseFolder(false);
}

void closeOnUninstall() { collapseFolder(true); }

}  // namespace cairn

namespace cairn::hooks {

namespace SBIconScrollView {
Original<void(CGPoint)> orig::setContentOffset;

// Whatever "enabled" says by now: a stack left open would go out of sight with its page.
void setContentOffset(Object* self, SEL cmd, CGPoint offset) {
    orig::setContentOffset(self, cmd, offset);
    collapseFolder(true);
}
}  // namespace SBIconScrollView

namespace SBIconController {
Original<void()> orig::handleHomeButtonTap;
Original<void(Object*)> orig::iconTapped;
Original<void(bool, int64_t)> orig::setIsEditing_withFeedbackBehavior;
Original<void(Object*)> orig::_coverSheetDidPresent;

void handleHomeButtonTap(Object* self, SEL cmd) {
    orig::handleHomeButtonTap(self, cmd);
    if (setting<"collapseOnPress">(true)) collapseFolder(true);
}

void iconTapped(Object* self, SEL cmd, Object* iconView) {
    orig::iconTapped(self, cmd, iconView);
    closeAfterIconTap(iconView);
}

void setIsEditing_withFeedbackBehavior(Object* self, SEL cmd, bool editing, int64_t feedback) {
    editModeStep(orig::setIsEditing_withFeedbackBehavior, self, cmd, editing, feedback);
}

void _coverSheetDidPresent(Object* self, SEL cmd, Object* presentation) {
    orig::_coverSheetDidPresent(self, cmd, presentation);
    collapseFolder(false);
}
}  // namespace SBIconController

namespace SBHIconManager {
Original<void(bool, int64_t)> orig::setEditing_withFeedbackBehavior;
Original<void(Object*)> orig::iconTapped;

void setEditing_withFeedbackBehavior(Object* self, SEL cmd, bool editing, int64_t feedback) {
    editModeStep(orig::setEditing_withFeedbackBehavior, self, cmd, editing, feedback);
}

void iconTapped(Object* self, SEL cmd, Object* iconView) {
    orig::iconTapped(self, cmd, iconView);
    closeAfterIconTap(iconView);
}
}  // namespace SBHIconManager

namespace SBIconListView {
Original<void()> orig::didMoveToWindow;

// The host sends didMoveToWindow each time the list enters or leaves a window; each list view
// gets its recognisers once.
void didMoveToWindow(Object* self, SEL cmd) {
    orig::didMoveToWindow(self, cmd);
    if (objc_getAssociatedObject(self, &kInstalledKey)) return;
    objc_setAssociatedObject(self, &kInstalledKey, number(true));

    static const id searchReveal = processClosure(revealSearch);
    static const id tapStep = processClosure(tapToClose);
    id folder = send<id>(send<id>(self, "model"_sel), "folder"_sel);
    if (folder && send<bool>(object_getClass(folder.get()), "isRootFolderClass"_sel)) {
        id swipe = send<id>(alloc(hostClass<"UISwipeGestureRecognizer">()), "initWithTarget:action:"_sel, searchReveal,
                            "invoke"_sel);
        send(swipe, "setDirection:"_sel, UISwipeGestureRecognizerDirectionDown);
        send(self, "addGestureRecognizer:"_sel, swipe);
    }
    id tap =
        send<id>(alloc(hostClass<"UITapGestureRecognizer">()), "initWithTarget:action:"_sel, tapStep, "invoke"_sel);
    send(tap, "setEnabled:"_sel, false);
    send(self, "addGestureRecognizer:"_sel, tap);
    followStackState(tap);
}
}  // namespace SBIconListView

}  // namespace cairn::hooks
