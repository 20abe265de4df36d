// Scripts of user actions, one a line: read and checked as a whole before anything runs.
#pragma once

#include <string>
#include <vector>

#include "platform/coregraphics/geometry.h"
#include "platform/foundation/values.h"

namespace sim {

enum class ActionKind {
    Swipe,           // swipe up|down|left|right APP
    SwipeAt,         // swipe-at X Y DIRECTION
    Tap,             // tap APP
    TapSlot,         // tap-slot N
    TapAt,           // tap-at X Y
    Scroll,          // scroll N
    Home,            // home
    Edit,            // edit on|off
    Drag,            // drag APP X Y
    DragAt,          // drag-at X Y DX DY [SECONDS]
    ForceTouch,      // force-touch APP
    ForceTouchSlot,  // force-touch-slot N
    DismissMenu,     // dismiss-menu
    OpenFolder,      // open-folder NAME
    CloseFolder,     // close-folder
    CoverSheet,      // cover-sheet
    StatusBarTap,    // status-bar-tap
    Lock,            // lock
    Unlock,          // unlock
    Pick,            // pick APP
    PickSearch,      // pick-search TEXT
    PickCancel,      // pick-cancel
    Badge,           // badge APP VALUE|none
    Badges,          // badges APP on|off
    Install,         // install ID NAME [CATEGORY]
    Uninstall,       // uninstall APP
    DefaultsWrite,   // defaults write KEY TYPE VALUE
    Restart,         // restart
    Wait,            // wait SECONDS
    Dump,            // dump
    Render,          // render FILE.svg
    Frames,          // frames DIR SECONDS FPS
};

enum class Direction { Up, Down, Left, Right };
CGPoint unitVector(Direction d);  // screen coordinates: y grows downwards

struct Action {
    ActionKind kind;
    int line = 0;
    std::string app;   // bundle ID (tap, swipe, drag, force-touch, pick, badge, badges, install, uninstall)
    std::string text;  // folder name, search text, display name, settings key, file or folder
    std::string category;
    Direction direction = Direction::Up;
    CGPoint point{};
    CGPoint delta{};  // drag-at's movement
    int number = 0;   // page, slot, frames per second
    double seconds = 0;
    bool flag = false;  // edit on, badges on
    id value;           // the badge (null for none) or the settings value
};

struct ScriptError {
    int line;
    std::string message;
};

// Parses the whole script. Blank lines and lines starting with "#" are skipped. Arguments are
// separated by spaces; "double quotes" keep spaces in one argument (with \" and \\ inside).
// False with the first error otherwise.
bool parseScript(const std::string& text, std::vector<Action>* actions, ScriptError* error);

// The action names, for help and messages.
const std::vector<std::string>& actionNames();

// Points an action touches lie on the screen, in points.
inline constexpr CGRect kScreenBounds = CGRectMake(0, 0, 375, 667);
// drag-at's stroke when no duration is given.
inline constexpr double kDefaultDragDuration = 0.5;

}  // namespace sim
