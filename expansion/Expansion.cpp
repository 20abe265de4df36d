// Opening a stack: the guards, the stack lookup, the edge flags, the neighbours of the parent's
// row and column moved aside, then the sub-icons (Placement.cpp) and a haptic tap.
#include "core/Hooks.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "core/State.h"
#include "expansion/Collapse.h"
#include "expansion/OpenRecord.h"
#include "expansion/StackGeometry.h"

using namespace objc;

namespace cairn::hooks::SBIconView {

namespace {

// Moves the icon view of each visited index k times by (dx, dy), each move a spring of its own
// whose closure reads the centre when it runs, so the shifts add up.
void moveNeighbour(const id& listView, const id& model, int64_t index, int k, double dx, double dy, double duration) {
    id icon = send<id>(model, "iconAtIndex:"_sel, static_cast<uint64_t>(index));
    id view = viewForIcon(listView.get(), icon.get());
    for (int i = 0; i < k; i++) {
        animateSpring(duration, 0.4, 1.0, [view, dx, dy] {
            CGPoint c = send<CGPoint>(view, "center"_sel);
            send(view, "setCenter:"_sel, CGPointMake(c.x + dx, c.y + dy));
        });
    }
}

}  // namespace

void expandIcon(Object* self, SEL, bool animated) {
    if (isKind<"SBStarkIconView">(self)) return;
    if (!setting<"enabled">(true)) return;
    id parent = self->self();
    id listView = parentListView(parent);
    if (setting<"disableInDock">(false) && isKind<"SBDockIconListView">(listView)) return;
    State& s = state();
    if (s.expandedIconView) {
        // A swipe never closes one stack and opens another in the same call.
        collapseFolder(true);
        return;
    }
    id icon = iconOf(self);
    if (!isKind<"SBApplicationIcon">(icon)) return;
    std::string bundleID = ns::text(bundleIDOf(icon));
    if (bundleID.empty()) return;

    std::shared_ptr<const Stacks> held = stacks();
    const NSArray* stack = held->openableWithParent(bundleID);
    bool newStack = !stack;
    if (newStack && !s.stackEditMode && !setting<"allowNew">(true)) return;
    bool allSlots = newStack || s.stackEditMode;
    auto filled = [&](int slot) { return allSlots || slotFilled(stack, slot); };

    send(self, "removeGrabbers"_sel);
    s.expandedIconView = parent;
    beginOpenRecord(listView);
    // Its observers read expandedIconView, so it is set first.
    postExpandedIconChanged();

    id model = send<id>(listView, "model"_sel);
    uint64_t rawIndex = send<uint64_t>(model, "indexForIcon:"_sel, icon);
    int64_t cols = static_cast<int64_t>(send<uint64_t>(listView, "iconColumnsForCurrentOrientation"_sel));
    int64_t rows = static_cast<int64_t>(send<uint64_t>(listView, "iconRowsForCurrentOrientation"_sel));
    int64_t column =
        static_cast<int64_t>(send<uint64_t>(listView, "columnAtPoint:"_sel, send<CGPoint>(self, "center"_sel)));
    int64_t n = static_cast<int64_t>(send<uint64_t>(model, "numberOfIcons"_sel));
    int64_t max = static_cast<int64_t>(send<uint64_t>(model, "maxNumberOfIcons"_sel));
    // A parent its list model does not hold has no grid place: it opens, and nothing moves.
    bool placed = cols > 0 && rawIndex < static_cast<uint64_t>(n);
    int64_t index = placed ? static_cast<int64_t>(rawIndex) : -1;

    bool leftEdge = column == 0 && filled(4);
    bool rightEdge = column == cols - 1 && filled(2);
    bool topRow = placed && index < cols && max / cols > 1 && filled(1);
    bool bottomRow = (rows == 1 || (placed && index >= max - cols)) && filled(3);

    GridSteps steps = gridSteps(parent, listView);
    double d = animated ? 0.5 : 0;
    if (placed) {
        int up = filled(1) + (bottomRow && filled(3));
        for (int64_t i = index - cols; i >= 0; i -= cols) moveNeighbour(listView, model, i, up, 0, -steps.v, d);
        int down = filled(3) + (topRow && filled(1));
        for (int64_t i = index + cols; i < n; i += cols) moveNeighbour(listView, model, i, down, 0, steps.v, d);
        int before = filled(4) + (rightEdge && filled(2));
        for (int64_t j = 0; j < column; j++) {
            int64_t i = index - 1 - j;
            if (i >= 0 && i < n) moveNeighbour(listView, model, i, before, -steps.h, 0, d);
        }
        int after = filled(2) + (leftEdge && filled(4));
        for (int64_t j = 0; j <= cols - column - 2; j++) {
            int64_t i = index + 1 + j;
            if (i >= n) break;
            moveNeighbour(listView, model, i, after, steps.h, 0, d);
        }
    }

    send(self, "expandSubiconsLeftEdge:rightEdge:topRow:bottomRow:animated:"_sel, leftEdge, rightEdge, topRow,
         bottomRow, animated);

    if (setting<"hapticEnabled">(true)) {
        id generator = make(hostClass<"UIImpactFeedbackGenerator">());
        send(generator, "prepare"_sel);
        send(generator, "impactOccurred"_sel);
    }
}

}  // namespace cairn::hooks::SBIconView
