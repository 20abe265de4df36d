// The home-screen process behind `cairn-sim serve`: boots the home screen with the extension as
// `run` does and runs it on its one main thread, driven by the server's requests over a socket.
// The clock moves with real time; while anything moves (a finger down, an animation) the screen
// is drawn up to 60 times a second and each new picture is sent to the server.
#pragma once

#include "sim/Runner.h"

namespace sim {

// Messages, one JSON object a line. From the server: {"id", "op", ...} with op "touch"
// ("pointer", "steps": [{"phase": down|move|hold|up|cancel, "x", "y", "t" (ms on the page's
// clock), "force" (down)}]), "button" ("name"), "search" ("text"), "dump", "apps",
// "defaults-changed" or "quit". To the server: {"id", "ok", "result"} or {"id", "ok": false,
// "status", "error"}; and {"event": "booted" | "boot-failed" | "stopped" ("error"), "frame"
// ("svg", "time") or "status" ("status")}.
[[noreturn]] void runPhone(const RunOptions& options, int fd);

// The buttons of the page, in the order it shows them; "restart" is the server's.
inline constexpr const char* kPhoneButtons[] = {"home", "cover-sheet", "lock", "unlock", "status-bar"};

// Bounds on what one request may carry and one touch may last.
inline constexpr size_t kMaxStepsPerRequest = 256;
inline constexpr size_t kMaxStepsPerTouch = 36000;  // ten minutes of moves at 60 a second
inline constexpr size_t kMaxPointerName = 64;
inline constexpr size_t kMaxSearchText = 256;

}  // namespace sim
