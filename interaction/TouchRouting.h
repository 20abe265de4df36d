// Touches into an open stack, whose sub-icons lie outside the parent's bounds.
#pragma once

#include "core/Foundation.h"

namespace cairn {

// The first of the parent's sub-icons that one of the touches (an NSSet or an NSArray of touches)
// lies on and that `accepts` (every one when null), touch by touch; nil for none. Sub-icon frames
// are in the parent's coordinates, so each touch is read in the sub-icon's superview.
objc::id subiconUnderTouches(const objc::id& parent, const objc::id& touches,
                             bool (*accepts)(const objc::id&) = nullptr);

}  // namespace cairn
