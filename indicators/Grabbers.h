// Where a grabber goes: slot 1 top, 2 right, 3 bottom, 4 left, any other the bottom-left corner,
// on an icon view W wide whose image is drawn at scale s. The square lies behind the image,
// inset from both ends of its edge, and sticks out past the edge by 4s.
#pragma once

#include "platform/coregraphics/geometry.h"

namespace cairn {
CGRect grabberFrame(int32_t side, double scale, double width, bool grabberStyle);
}
