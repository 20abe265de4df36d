// Opening a stack: the guards, the stack lookup, the edge flags, the neighbours of the parent's
// row and column moved aside, then the sub-icons (Placement.cpp) and a haptic tap. An open stack
// is placed again the same way when the layout changes beneath it.
#include "expansion/Expansion.h"

#include <algorithm>

#include "core/Hooks.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "core/State.h"
#include "expansion/Collapse.h"
#include "expansion/OpenRecord.h"
#include "expansion/StackGeometry.h"

using namespace objc;

namespace cairn {

namespace {

// A neighbour's icon view, to be moved k times by (dx, dy).
struct NeighbourMove {
    id view;
    int k;
    double dx, dy;
};

// The icon view at the index, to be moved k times (not looked up when it does not move).
void addNeighbour(std::vector<NeighbourMove>& moves, const id& listView, const id& model, int64_t index, int k,
                  double dx, double dy) {
    if (k == 0) return;
    id icon = send<id>(model, "iconAtIndex:"_sel, static_cast<uint64_t>(index));
    moves.push_back({viewForIcon(listView.get(), icon.get()), k, dx, dy});
}

// Each move is a change of the centre read when it is made, so the shifts add up. All of them in
// one spring block rather than a block per move: the block records for each change the same
// spring a block of its own would.
void moveNeighbours(const std::vector<NeighbourMove>& moves, double duration) {
    if (moves.empty()) return;
    animateSpring(duration, 0.4, 1.0, [&moves] {
        for (const NeighbourMove& m : moves)
            for (int i = 0; i < m.k; i++) {
                CGPoint c = send<CGPoint>(m.view, "center"_sel);
                send(m.view, "setCenter:"_sel, CGPointMake(c.x + m.dx, c.y + m.dy));
            }
    });
}

// The edge flags of the parent's grid place, and its row's and column's neighbours moved aside
// to make room for the positions that are filled.
EdgeFlags makeRoom(const id& parent, const id& listView, const std::function<bool(int)>& filled, bool animated) {
    id model = send<id>(listView, "model"_sel);
    uint64_t rawIndex = send<uint64_t>(model, "indexForIcon:"_sel, iconOf(parent));
    int64_t cols = static_cast<int64_t>(send<uint64_t>(listView, "iconColumnsForCurrentOrientation"_sel));
    int64_t rows = static_cast<int64_t>(send<uint64_t>(listView, "iconRowsForCurrentOrientation"_sel));
    int64_t column =
        static_cast<int64_t>(send<uint64_t>(listView, "columnAtPoint:"_sel, send<CGPoint>(parent, "center"_sel)));
    int64_t n = static_cast<int64_t>(send<uint64_t>(model, "numberOfIcons"_sel));
    int64_t max = static_cast<int64_t>(send<uint64_t>(model, "maxNumberOfIcons"_sel));
    // A parent its list model does not hold has no grid place: it opens, and nothing moves.
    bool placed = cols > 0 && rawIndex < static_cast<uint64_t>(n);
    int64_t index = placed ? static_cast<int64_t>(rawIndex) : -1;

    EdgeFlags e;
    e.left = column == 0 && filled(4);
    e.right = column == cols - 1 && filled(2);
    e.top = placed && index < cols && max / cols > 1 && filled(1);
    e.bottom = (rows == 1 || (placed && index >= max - cols)) && filled(3);

    GridSteps steps = gridSteps(parent, listView);
    double d = animated ? 0.5 : 0;
    if (placed) {
        std::vector<NeighbourMove> moves;
        int up = filled(1) + (e.bottom && filled(3));
        for (int64_t i = index - cols; i >= 0; i -= cols) addNeighbour(moves, listView, model, i, up, 0, -steps.v);
        int down = filled(3) + (e.top && filled(1));
        for (int64_t i = index + cols; i < n; i += cols) addNeighbour(moves, listView, model, i, down, 0, steps.v);
        int before = filled(4) + (e.right && filled(2));
        for (int64_t j = 0; j < column; j++) {
            int64_t i = index - 1 - j;
            if (i >= 0 && i < n) addNeighbour(moves, listView, model, i, before, -steps.h, 0);
        }
        int after = filled(2) + (e.left && filled(4));
        for (int64_t j = 0; j <= cols - column - 2; j++) {
            int64_t i = index + 1 + j;
            if (i >= n) break;
            addNeighbour(moves, listView, model, i, after, steps.h, 0);
        }
        moveNeighbours(moves, d);
    }
    return e;
}

}  // namespace

void placeOpenStackAgain() {
    id parent = state().expandedIconView;
    if (!parent) return;  // none open: every insertion at boot asks
    id listView = parentListView(parent);
    if (!isKind<"SBIconListView">(listView)) return;  // it has left: closeIfParentLeftWindow closes it
    std::vector<id> subicons = itemsOf(send<id>(parent, "subicons"_sel));
    auto shown = [&](int position) {
        return std::any_of(subicons.begin(), subicons.end(),
                           [&](const id& s) { return send<int32_t>(s, "position"_sel) == position; });
    };
    send(listView, "layoutIconsNow"_sel);
    EdgeFlags e = makeRoom(parent, listView, shown, false);
    GridSteps steps = gridSteps(parent, listView);
    for (const id& subicon : subicons) {
        CGRect f = frameOf(subicon);
        f.origin =
            subiconOffset(send<int32_t>(subicon, "position"_sel), e.left, e.right, e.top, e.bottom, steps.h, steps.v);
        send(subicon, "setFrame:"_sel, f);
    }
    // Icons the list made afresh are dimmed as the others are.
    dimIcons(listView, parent.get(), 0);
    if (isKind<"SBDockIconListView">(listView)) dimIcons(currentPageListView(), parent.get(), 0);
}

}  // namespace cairn

namespace cairn::hooks::SBIconView {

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
    std::string bundleID = textOf(bundleIDOf(icon));
    if (bundleID.empty()) return;

    std::shared_ptr<const Stacks> held = stacks();
    const id& stack = stackToShow(*held, bundleID);
    bool newStack = !stack;
    if (newStack && !s.stackEditMode && !setting<"allowNew">(true)) return;
    bool allSlots = newStack || s.stackEditMode;
    auto filled = [&](int slot) { return allSlots || slotFilled(stack, slot); };

    send(self, "removeGrabbers"_sel);
    s.expandedIconView = parent;
    beginOpenRecord(listView);
    s.openRecord.forEditing = s.stackEditMode;
    // Its observers read expandedIconView, so it is set first.
    postExpandedIconChanged();

    EdgeFlags edges = makeRoom(parent, listView, filled, animated);
    send(self, "expandSubiconsLeftEdge:rightEdge:topRow:bottomRow:animated:"_sel, edges.left, edges.right, edges.top,
         edges.bottom, animated);

    if (setting<"hapticEnabled">(true)) {
        id generator = make(hostClass<"UIImpactFeedbackGenerator">());
        send(generator, "prepare"_sel);
        send(generator, "impactOccurred"_sel);
    }
}

}  // namespace cairn::hooks::SBIconView
