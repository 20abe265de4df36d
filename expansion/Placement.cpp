// Placing the sub-icons of an open stack: fresh sub-icons for the shown slots, each sliding out
// from behind the parent to the cell its position and the edge flags give it, every other icon
// dimmed, and the parent's badge evaluated again.
#include <utility>
#include <vector>

#include "core/Hooks.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "core/State.h"
#include "editor/SubiconView.h"
#include "expansion/OpenRecord.h"
#include "expansion/StackGeometry.h"

using namespace objc;

namespace cairn {

namespace {

// The single-precision 0.2 of the original, widened.
constexpr double kDimDuration = static_cast<double>(0.2f);

// Whether a list's subviews are one plain wrapper view (of class UIView exactly) holding its icons.
bool isWrapper(const std::vector<id>& listSubviews) {
    return listSubviews.size() == 1 && send<bool>(listSubviews[0], "isMemberOfClass:"_sel, hostClass<"UIView">());
}

}  // namespace

// The icons of a list, or of its one plain wrapper view.
id iconContainer(const id& listView) {
    std::vector<id> subviews = subviewsOf(listView);
    return isWrapper(subviews) ? subviews[0] : listView;
}

// Dims every icon view of the list but `except`; with "tapToClose" they also stop taking touches.
// The open stack's record keeps each, for the close to undo.
void dimIcons(const id& listView, const Object* except, double duration) {
    bool tapToClose = setting<"tapToClose">(true);
    // The icon container's subviews, with the list asked for its own once.
    std::vector<id> views = subviewsOf(listView);
    if (isWrapper(views)) views = subviewsOf(views[0]);
    std::erase_if(views, [&](const id& view) { return view.get() == except || !isKind<"SBIconView">(view); });
    if (views.empty()) return;
    if (tapToClose)
        for (const id& view : views) send(view, "setUserInteractionEnabled:"_sel, false);
    recordDimmed(listView, views, tapToClose);
    // One animation block for all of them: it records for each view the animation a block of its
    // own would.
    animate(duration, [views = std::move(views)] {
        for (const id& view : views) send(view, "setAlpha:"_sel, 0.3);
    });
}

id currentPageListView() {
    return send<id>(send<id>(sharedIconController(), "_rootFolderController"_sel), "currentIconListView"_sel);
}

}  // namespace cairn

namespace cairn::hooks::SBIconView {

void expandSubiconsLeftEdge_rightEdge_topRow_bottomRow_animated(Object* self, SEL, bool leftEdge, bool rightEdge,
                                                                bool topRow, bool bottomRow, bool animated) {
    id icon = iconOf(self);
    if (!isKind<"SBApplicationIcon">(icon)) return;
    id bundleID = bundleIDOf(icon);
    id parent = self->self();
    std::shared_ptr<const Stacks> held = stacks();
    const id& stack = stackToShow(*held, textView(bundleID));
    id listView = parentListView(parent);
    GridSteps steps = gridSteps(parent, listView);
    bool editMode = state().stackEditMode;

    for (const id& old : itemsOf(send<id>(self, "subicons"_sel))) send(old, "removeFromSuperview"_sel);
    id subicons = mutableArrayOf();
    send(self, "setSubicons:"_sel, subicons);

    double width = frameOf(self).size.width;
    double scale = send<double>(self, "iconContentScale"_sel);
    double cornerRadius = send<double>(send<id>(self, "layer"_sel), "cornerRadius"_sel);
    std::vector<std::pair<id, CGPoint>> slides;  // each sub-icon and where it slides to
    for (int p = 1; p <= 4; p++) {
        id shown;
        if (slotFilled(stack, p))
            shown = objectAt(stack, static_cast<uint64_t>(p));
        else if (stack && !editMode)
            continue;  // a closed slot of an existing stack shows nothing
        // otherwise: a plus sub-icon (a new stack, or any empty slot while editing)

        id subicon =
            send<id>(alloc(CairnIconViewClass()), "initWithFrame:andID:"_sel, CGRectMake(0, 0, width, width), shown);
        send(subicon, "setIconContentScale:"_sel, scale);
        id layer = send<id>(subicon, "layer"_sel);
        send(layer, "setCornerRadius:"_sel, cornerRadius);
        // Beneath the parent's own icon, so it seems to slide out from behind it.
        send(layer, "setZPosition:"_sel, -10.0);
        send(subicon, "setParentBundleID:"_sel, bundleID);
        send(subicon, "setPosition:"_sel, int32_t{p});
        send(subicon, "setIsEditing:"_sel, editMode);
        // Added only now: it builds its content when it enters the window, with these in place.
        send(self, "addSubview:"_sel, subicon);
        send(subicons, "addObject:"_sel, subicon);

        slides.push_back({subicon, subiconOffset(p, leftEdge, rightEdge, topRow, bottomRow, steps.h, steps.v)});
    }
    // One spring block slides them all out: it records for each sub-icon the animation a block of
    // its own would, at the same moment, and none of them reads another's frame meanwhile.
    animateSpring(animated ? 0.5 : 0, 0.4, 1.0, [&slides] {
        for (const auto& [subicon, origin] : slides) {
            CGRect f = frameOf(subicon);
            send(subicon, "setFrame:"_sel, CGRect{origin, f.size});
        }
    });

    double dim = animated ? kDimDuration : 0;
    dimIcons(listView, self, dim);
    if (isKind<"SBDockIconListView">(listView)) dimIcons(currentPageListView(), self, dim);

    onMainQueue([parent] { send(iconOf(parent), "noteBadgeDidChange"_sel); });
}

}  // namespace cairn::hooks::SBIconView
