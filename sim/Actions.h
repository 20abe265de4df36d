// The script's actions, done in the running home screen as a user (or the system) would.
#pragma once

#include <string>

#include "sim/Script.h"

namespace sim {

// Does one action and settles the main queue. False with a message when it cannot be done
// (no icon view for the app on screen, no open stack, no picker...). `restart` is the runner's.
bool performAction(const Action& action, const std::string& device, std::string* error);

// The strokes a script makes: a quick swipe of 80 points in 0.1 s, and a tap.
inline constexpr double kSwipeLength = 80;
inline constexpr double kSwipeDuration = 0.1;
void swipeFrom(CGPoint start, Direction direction);
void tapAt(CGPoint point);
// A pan from a point by a movement, at an even speed, lifted at the end (so it flings with
// that speed).
void dragFrom(CGPoint start, CGPoint delta, double seconds);

}  // namespace sim
