// The open stack as a user sees it: the host icon view that carries sub-icon views
// (CairnIconView, looked up by name), and those sub-icons with their slot positions.
#pragma once

#include <optional>
#include <vector>

#include "platform/uikit/UIView.h"

namespace sim {

struct OpenStack {
    UIViewRef parent;                 // the SBIconView
    std::vector<UIViewRef> subicons;  // in the order of the parent's subviews
};

// Null while no stack is open (or the extension has no sub-icon class).
std::optional<OpenStack> findOpenStack();
// The sub-icon at a position (its `position`), or null.
UIViewRef subiconAtPosition(const OpenStack& stack, int position);
std::optional<int64_t> positionOf(const UIViewRef& subicon);

}  // namespace sim
