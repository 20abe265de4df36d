// Pictures of the screen: one SVG of the current state, or a series of frames while the clock
// moves, with a page that plays them.
#pragma once

#include <string>

namespace sim {

// The shown windows laid out and drawn at the clock's current time.
std::string pictureOfScreen();
// Writes pictureOfScreen() to svgPath (replaced whole, its folder made when missing).
bool renderPicture(const std::string& svgPath, std::string* error);
// Moves the clock by `seconds` in steps of 1/fps, writing the picture after each step into
// `folder` as frame-0001.svg, frame-0002.svg... and an index.html that plays them.
bool renderFrames(const std::string& folder, double seconds, int fps, std::string* error);
// The name of frame `index` (from 1) of a series of `count`.
std::string frameFileName(int index, int count);

// At most this many frames in one series.
inline constexpr int kMaxFrames = 100000;

}  // namespace sim
