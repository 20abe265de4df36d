// The indicator view of one slot: a translucent white rounded bar ("grabbers") or the edge of the
// sub-app's icon ("previews"). Taken from, and given back to, the host's accessory-view pool.
#pragma once

#include "platform/uikit/UIView.h"

class CRGrabberAccessoryView : public UIImageView {};

namespace cairn {
objc::Class CRGrabberAccessoryViewClass();
}
