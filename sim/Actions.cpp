/*
 * Carries out one scripted action at a time on the simulated home screen. performAction finds the
 * action's target through the lookup helpers, then injects touches, calls the home screen
 * directly, works the app picker, writes a setting or produces output, and finally lets the run
 * loop settle. Failures come back as false with a message in *error, which is written without a
 * check and so must not be null. A target that cannot be found returns at once, before the
 * settling step.
 */
#include "sim/Actions.h"

#include <cmath>
#include <iostream>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScrollView.h"
#include "sim/Defaults.h"
#include "sim/Dump.h"
#include "sim/ObjectReader.h"
#include "sim/OpenStack.h"
#include "sim/Picker.h"
#include "sim/Pictures.h"
#include "sim/PlistJson.h"
#include "springboard/HomeScreen.h"
#include "springboard/model/SBApplication.h"

namespace sim {

namespace {

const char* kSettingsDomain = "com.hollowpine.cairn";

// Stores the message and returns false, so that a failing case can leave in a single return
// statement.
bool fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// Returns nil with *error set when the icon is not on screen. If a scroll view is still
// decelerating the message says so, which tells a wrong name or page from an action that came too
// early. The loop stops at the first such view, so the hint is added once.
id iconViewOf(const std::string& bundleID, std::string* error) {
    id view = springboard::HomeScreen::shared().iconViewOnScreen(bundleID);
    if (view) return view;
    *error = "no icon view for " + bundleID + " on screen";
    // The page it is on may be on its way in: a person waits for it to rest.
    for (const UIViewRef& v : viewsOnScreen())
        if (auto* scroll = dynamic_cast<UIScrollView*>(v.get()); scroll && scroll->isDecelerating()) {
            *error += " yet: the screen is still scrolling (wait until it rests)";
            break;
        }
    return view;
}

// Converts to screen coordinates, since the touch helpers take points on the screen and not in the
// icon's parent view.
CGPoint centreOnScreen(const id& view) { return centreOf(springboard::HomeScreen::shared().screenFrame(view)); }

// Without an application controller nothing counts as installed.
bool isInstalled(const std::string& bundleID) {
    auto controller = springboard::applicationController();
    return controller && controller->application(bundleID);
}

// Gives null with one of two messages, so a script can tell a stack that never opened from a
// position that holds no sub-icon.
UIViewRef slot(int position, std::string* error) {
    auto stack = findOpenStack();
    if (!stack) {
        *error = "no open stack";
        return nullptr;
    }
    UIViewRef s = subiconAtPosition(*stack, position);
    if (!s) *error = "the open stack has no sub-icon at position " + std::to_string(position);
    return s;
}

// Runs body only when a picker is on screen. The picker is a local of this function, so body must
// not keep the reference it is given.
bool withPicker(std::string* error, const std::function<bool(const Picker&)>& body) {
    auto picker = findPicker();
    if (!picker) return fail(error, "no app picker on screen");
    return body(*picker);
}

}  // namespace

// The end point is the start plus the unit vector times kSwipeLength, so swipes have the same
// length and duration in every direction.
void swipeFrom(CGPoint start, Direction direction) {
    CGPoint d = unitVector(direction);
    CGPoint end = CGPointMake(start.x + d.x * kSwipeLength, start.y + d.y * kSwipeLength);
    injectTouches(strokeSequence(start, end, kSwipeDuration));
}

void tapAt(CGPoint point) { injectTouches(tapSequence(point)); }

// The number of moves follows from the duration at 60 per second, less one, and is at least 6:
// half a second gives 30 - 1 = 29, while 0.05 s would give 2 and is raised to 6.
void dragFrom(CGPoint start, CGPoint delta, double seconds) {
    // A finger reports its place once a frame.
    int moves = std::max(6, static_cast<int>(std::lround(seconds * 60)) - 1);
    injectTouches(strokeSequence(start, CGPointMake(start.x + delta.x, start.y + delta.y), seconds, moves));
}

// Failures take one of two ways out. Most return false straight away, while picker steps and
// pictures put their result in ok and still pass through the settling at the end.
bool performAction(const Action& a, const std::string& device, std::string* error) {
    auto& home = springboard::HomeScreen::shared();
    bool ok = true;
    switch (a.kind) {
        case ActionKind::Swipe: {
            id view = iconViewOf(a.app, error);
            if (!view) return false;
            swipeFrom(centreOnScreen(view), a.direction);
            break;
        }
        case ActionKind::SwipeAt:
            swipeFrom(a.point, a.direction);
            break;
        case ActionKind::Tap: {
            id view = iconViewOf(a.app, error);
            if (!view) return false;
            tapAt(centreOnScreen(view));
            break;
        }
        case ActionKind::TapSlot: {
            UIViewRef s = slot(a.number, error);
            if (!s) return false;
            tapAt(centreOf(screenFrameOf(s.get())));
            break;
        }
        case ActionKind::TapAt:
            tapAt(a.point);
            break;
        case ActionKind::DragAt:
            dragFrom(a.point, a.delta, a.seconds);
            break;
        case ActionKind::Scroll:
            // Pages are numbered from 0, so with 3 pages the number 3 is already refused.
            if (a.number >= home.pageCount())
                return fail(error, "no page " + std::to_string(a.number) + " (there are " +
                                       std::to_string(home.pageCount()) + ")");
            home.scrollToPage(a.number);
            break;
        case ActionKind::Home:
            home.pressHome();
            break;
        case ActionKind::Edit:
            home.setEditing(a.flag);
            break;
        case ActionKind::Drag:
            // The view itself is not used, as drag takes the bundle ID. The lookup is there to
            // report a missing icon separately from a drag that failed.
            if (!iconViewOf(a.app, error)) return false;
            if (!home.drag(a.app, a.point)) return fail(error, "could not drag " + a.app);
            break;
        case ActionKind::ForceTouch: {
            id view = iconViewOf(a.app, error);
            if (!view) return false;
            if (!home.forceTouch(view)) return fail(error, "no quick-action menu for " + a.app);
            break;
        }
        case ActionKind::ForceTouchSlot: {
            UIViewRef s = slot(a.number, error);
            if (!s) return false;
            if (!home.forceTouch(s))
                return fail(error, "no quick-action menu for the sub-icon at " + std::to_string(a.number));
            break;
        }
        case ActionKind::DismissMenu:
            // Checked first so that dismissing a menu that is not there fails the script instead
            // of passing unnoticed. CloseFolder does the same for folders.
            if (!home.menuBundleID()) return fail(error, "no quick-action menu is shown");
            home.dismissMenu();
            break;
        case ActionKind::OpenFolder:
            if (!home.openFolder(a.text)) return fail(error, "no folder \"" + a.text + "\" on the page shown");
            break;
        case ActionKind::CloseFolder:
            if (!home.openFolderName()) return fail(error, "no folder is open");
            home.closeFolder();
            break;
        case ActionKind::CoverSheet:
            home.presentCoverSheet();
            break;
        case ActionKind::StatusBarTap:
            // Sent as an ordinary tap at a fixed point near the top edge, so it takes the same
            // route as any other touch.
            tapAt(CGPointMake(100, 10));
            break;
        case ActionKind::Lock:
            home.lock();
            break;
        case ActionKind::Unlock:
            home.unlock();
            break;
        case ActionKind::Pick:
            // The lambda captures by reference, which holds because withPicker calls it before
            // returning. With no picker it is not called and ok becomes false.
            ok = withPicker(error, [&](const Picker& p) { return pickApp(p, a.app, error); });
            break;
        case ActionKind::PickSearch:
            ok = withPicker(error, [&](const Picker& p) { return searchPicker(p, a.text, error); });
            break;
        case ActionKind::PickCancel:
            ok = withPicker(error, [&](const Picker& p) { return cancelPicker(p, error); });
            break;
        case ActionKind::Badge:
            // Checked here so that a mistyped bundle ID gives an error rather than a badge on an
            // app that does not exist.
            if (!isInstalled(a.app)) return fail(error, a.app + " is not installed");
            home.setBadge(a.app, a.value);
            break;
        case ActionKind::Badges:
            if (!isInstalled(a.app)) return fail(error, a.app + " is not installed");
            home.setBadgesEnabled(a.app, a.flag);
            break;
        case ActionKind::Install:
            // The reverse of the other checks: installing needs the app to be absent, so a
            // repeated install is an error.
            if (isInstalled(a.app)) return fail(error, a.app + " is already installed");
            if (!home.install(a.app, a.text, a.category)) return fail(error, "could not install " + a.app);
            break;
        case ActionKind::Uninstall:
            if (!isInstalled(a.app)) return fail(error, a.app + " is not installed");
            if (!home.uninstall(a.app)) return fail(error, "could not uninstall " + a.app);
            break;
        case ActionKind::DefaultsWrite:
            // As the settings screen does: straight to the domain file, from outside the process.
            if (!writeDomainKey(device, kSettingsDomain, a.text, a.value, error)) return false;
            break;
        case ActionKind::Wait:
            runloop::advance(a.seconds);
            break;
        case ActionKind::Dump:
            // An indent of -1 keeps the whole state on one line, and endl flushes it, so whatever
            // reads the output gets each dump as soon as it is made.
            std::cout << dumpState().dump(-1, ' ', false, kReplace) << std::endl;
            break;
        case ActionKind::Render:
            ok = renderPicture(a.text, error);
            break;
        case ActionKind::Frames:
            ok = renderFrames(a.text, a.seconds, a.number, error);
            break;
        // Nothing is done for this kind beyond settling, and it reports success.
        case ActionKind::Restart:
            break;
    }
    // Runs after the switch so that work started by the action is dealt with before the caller
    // goes on to the next one.
    runloop::settle();
    return ok;
}

}  // namespace sim
