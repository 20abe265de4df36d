// The zoom of an open folder: the folder's view grows out of its folder icon while the backdrop
// fades in over the pages, and shrinks back into the icon when it closes.
#pragma once

#include <functional>
#include <optional>

#include "platform/uikit/UIView.h"

namespace springboard::views {

inline constexpr double kFolderZoomDuration = 0.4;

// The transform that shows a view whose frame is `frame` (no transform) over `target`: scaled
// about its centre to the target's width and moved onto the target's centre.
CGAffineTransform zoomTransform(CGRect frame, CGRect target);

// `iconFrame` is the folder icon's frame in the folder view's superview, when it is shown; without
// it the folder grows from (and shrinks to) its own centre.
void zoomFolderOpen(UIView& folderView, UIView& backdrop, std::optional<CGRect> iconFrame);
// Animated to the icon and then `done`, or `done` at once when not animated.
void zoomFolderClosed(UIView& folderView, UIView& backdrop, std::optional<CGRect> iconFrame, bool animated,
                      std::function<void()> done);

}  // namespace springboard::views
