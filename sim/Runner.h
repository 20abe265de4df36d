// `cairn-sim run`: boots the home screen on a device and runs a script in it. Each boot is a
// process of its own (a forked child), so that `restart` really starts afresh: the child ends
// at `restart` and the next child boots from the device folder and goes on at the next line.
#pragma once

#include <functional>
#include <string>

#include "springboard/SpringBoard.h"

namespace sim {

struct RunOptions {
    std::string device;  // empty: a fresh sample device in a temporary folder
    springboard::Generation generation = springboard::Generation::Modern;
    bool rightToLeft = false;
    springboard::DockStyle dock = springboard::DockStyle::Classic;
    std::string script = "-";  // a file, or "-" for standard input
    bool keep = false;         // keep the fresh device made without --device
};

// Exit statuses of the simulator.
inline constexpr int kExitOK = 0;
inline constexpr int kExitError = 1;      // a missing device, a failed boot, a crash
inline constexpr int kExitBadScript = 2;  // bad usage, an unknown action or a malformed line
inline constexpr int kExitCannot = 3;     // an action that cannot be done

// The device to boot: the folder given, made absolute, or for an empty one a fresh sample device
// in a temporary folder (said on standard error, with the note after it). False with a message
// for a missing folder.
bool resolveDevice(std::string* device, std::string* error, const char* note = nullptr);

int runCommand(const RunOptions& options);

// Runs `body` on the device of the options: the one given, or a fresh sample device in a
// temporary folder (said on standard error) that is removed afterwards unless `keep`. Answers
// the body's status, or kExitError when the device is missing or cannot be made.
int withDevice(const RunOptions& options, const std::function<int(const std::string& device)>& body);

}  // namespace sim
