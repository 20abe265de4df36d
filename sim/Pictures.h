// Pictures of the screen: one SVG of the current state, or a series of frames while the clock
// moves. The renderer fills these in; until it exists both answer false with a message.
#pragma once

#include <string>

namespace sim {

bool picturesAvailable();
bool renderPicture(const std::string& svgPath, std::string* error);
// Moves the clock by `seconds`, writing fps pictures a second into `folder`.
bool renderFrames(const std::string& folder, double seconds, int fps, std::string* error);

}  // namespace sim
