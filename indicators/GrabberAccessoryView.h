// The indicator view of one slot: a translucent white rounded bar ("grabbers") or the edge of the
// sub-app's icon ("previews"). Taken from, and given back to, the host's accessory-view pool.
#pragma once

#include "runtime/objc.h"

namespace cairn {
enum class IndicatorStyle { Grabbers, Previews, None, Other };
// The style visualIndicator names. A text never changes, so it is worked out again only when
// visualIndicator holds another object.
IndicatorStyle indicatorStyle();

// CRGrabberAccessoryView, a UIImageView made through the runtime when the first grabber is.
objc::Class CRGrabberAccessoryViewClass();
}  // namespace cairn
