/*
 * Moves a folder between its icon and its full size by changing a transform and the backdrop's
 * alpha. Both directions share one closed transform and one set of timing values, so with the same
 * icon frame closing ends where opening started.
 */
#include "springboard/views/FolderZoom.h"

#include "platform/uikit/UIViewAnimation.h"

namespace springboard::views {

namespace {

constexpr double kSmallestZoom = 0.2;  // without an icon to zoom from

CGAffineTransform closedTransform(const UIView& folderView, std::optional<CGRect> iconFrame) {
    // Bounds and centre do not depend on the current transform, whereas a view's frame does, so
    // the untransformed rectangle is rebuilt from them.
    CGRect frame = folderView.bounds();
    frame.origin =
        CGPointMake(folderView.center().x - frame.size.width / 2, folderView.center().y - frame.size.height / 2);
    if (iconFrame) return zoomTransform(frame, *iconFrame);
    return CGAffineTransformMakeScale(kSmallestZoom, kSmallestZoom);
}

animation::Parameters zoom() { return {kFolderZoomDuration, 0, AnimationCurve::EaseInOut, 1, 0}; }

}  // namespace

CGAffineTransform zoomTransform(CGRect frame, CGRect target) {
    // A folder 288 wide over an icon 60 wide gives about 0.21. A frame without width keeps scale
    // 1, which avoids a division by zero.
    double scale = frame.size.width > 0 ? target.size.width / frame.size.width : 1;
    CGAffineTransform t = CGAffineTransformMakeScale(scale, scale);
    t.tx = CGRectGetMidX(target) - CGRectGetMidX(frame);
    t.ty = CGRectGetMidY(target) - CGRectGetMidY(frame);
    return t;
}

void zoomFolderOpen(UIView& folderView, UIView& backdrop, std::optional<CGRect> iconFrame) {
    // The start is set outside any animation, then the block animates to the open state.
    folderView.setTransform(closedTransform(folderView, iconFrame));
    backdrop.setAlpha(0);
    animation::animate(zoom(), [&] {
        folderView.setTransform(CGAffineTransformIdentity);
        backdrop.setAlpha(1);
    });
}

void zoomFolderClosed(UIView& folderView, UIView& backdrop, std::optional<CGRect> iconFrame, bool animated,
                      std::function<void()> done) {
    // A closing folder takes no more touches: the pages behind it do.
    folderView.setUserInteractionEnabled(false);
    backdrop.setUserInteractionEnabled(false);
    // Without animation the transform and the alphas stay as they are.
    if (!animated) {
        done();
        return;
    }
    CGAffineTransform closed = closedTransform(folderView, iconFrame);
    animation::animate(
        zoom(),
        [&] {
            folderView.setTransform(closed);
            backdrop.setAlpha(0);
        },
        [done = std::move(done)](bool) { done(); });
}

}  // namespace springboard::views
