// The indicator view of one slot: a translucent white rounded bar ("grabbers") or the edge of the
// sub-app's icon ("previews"). Taken from, and given back to, the host's accessory-view pool.
#pragma once

#include "runtime/objc.h"

namespace cairn {
// CRGrabberAccessoryView, a UIImageView made through the runtime when the extension loads.
objc::Class CRGrabberAccessoryViewClass();
}  // namespace cairn
