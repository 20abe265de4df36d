/*
 * Finds the open stack by its shape in the view tree: an icon view with sub-icon views directly
 * beneath it. The search follows viewsOnScreen, so the frontmost such view wins.
 */
#include "sim/OpenStack.h"

#include "sim/ObjectReader.h"

using namespace objc::literals;

namespace sim {

std::optional<OpenStack> findOpenStack() {
    Class subiconClass = objc::objc_getClass("CairnIconView");
    Class iconViewClass = objc::objc_getClass("SBIconView");
    if (!subiconClass || !iconViewClass) return std::nullopt;
    for (const UIViewRef& v : viewsOnScreen()) {
        // A sub-icon is passed over as a host, even if its class derives from SBIconView.
        if (!objc::isKindOfClass(v.get(), iconViewClass) || objc::isKindOfClass(v.get(), subiconClass)) continue;
        OpenStack stack{v, {}};
        for (const UIViewRef& sub : v->subviews())
            if (objc::isKindOfClass(sub.get(), subiconClass)) stack.subicons.push_back(sub);
        if (!stack.subicons.empty()) return stack;
    }
    return std::nullopt;
}

std::optional<int64_t> positionOf(const UIViewRef& subicon) { return readInteger(subicon, "position"_sel); }

UIViewRef subiconAtPosition(const OpenStack& stack, int position) {
    // A sub-icon whose position cannot be read never matches, since an empty optional equals no
    // number.
    for (const UIViewRef& s : stack.subicons)
        if (positionOf(s) == position) return s;
    return nullptr;
}

}  // namespace sim
