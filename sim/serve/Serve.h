// `cairn-sim serve`: the live phone in a browser. Boots the home screen with the extension (as
// `run` does) in a process of its own and serves one page on 127.0.0.1: the screen as it is
// drawn, driven by the mouse as touches, with the phone's buttons, the settings screen, the
// stored stacks and the state as `dump` prints it. Every page open sees the same phone.
#pragma once

#include <string>
#include <vector>

#include "sim/Runner.h"

namespace sim {

inline constexpr int kDefaultServePort = 8375;

// `serve [--port N]`: serves until interrupted (exit status 0); 1 when the home screen does not
// boot or the port cannot be had, 2 for bad usage. In the home-screen process it starts (told
// by its environment), runs the phone instead.
int serveCommand(const RunOptions& options, const std::vector<std::string>& args);

}  // namespace sim
