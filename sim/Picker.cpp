#include "sim/Picker.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"
#include "sim/ObjectReader.h"
#include "sim/Script.h"

using namespace objc::literals;
using json = nlohmann::ordered_json;

namespace sim {

namespace {

id topController(const id& navigation) {
    if (id top = readObject(navigation, "topViewController"_sel)) return top;
    id controllers = readObject(navigation, "viewControllers"_sel);  // a new list: kept while it is read
    if (auto* list = ns::asArray(controllers); list && list->count()) return list->items().back();
    return nullptr;
}

UIViewRef controllerView(const id& controller) {
    // `view` loads it; a picker on screen has it loaded already.
    return objc::cast<UIView>(readObject(controller, "view"_sel));
}

void descendants(const UIViewRef& v, std::vector<UIViewRef>* out) {
    out->push_back(v);
    for (const UIViewRef& s : v->subviews()) descendants(s, out);
}

std::vector<UIViewRef> viewsOfKind(const UIViewRef& root, const char* className) {
    std::vector<UIViewRef> all, out;
    if (!root) return out;
    descendants(root, &all);
    for (const UIViewRef& v : all)
        if (isKind(v, className)) out.push_back(v);
    return out;
}

std::optional<std::string> cellBundleID(const UIViewRef& cell) { return readString(cell, "bundleID"_sel); }

id searchBar(const Picker& p) {
    id item = readObject(p.controller, "navigationItem"_sel);
    id search = readObject(item, "searchController"_sel);
    return readObject(search, "searchBar"_sel);
}

constexpr int kMaxDrags = 40;
constexpr double kDragMargin = 12;  // points the finger and the cell keep from the grid's edges
constexpr double kPanStart = 12;    // the finger's travel before the grid begins to follow
constexpr double kDragStep = 10;    // points a finger moves a frame

std::shared_ptr<UICollectionView> gridOf(const Picker& p) {
    auto grids = viewsOfKind(controllerView(p.controller), "UICollectionView");
    return grids.empty() ? nullptr : objc::cast<UICollectionView>(grids.front());
}

// A rectangle of the grid's content on the screen.
CGRect screenRectOf(UICollectionView& grid, CGRect r) {
    CGRect frame = screenFrameOf(&grid);
    return CGRectOffset(r, frame.origin.x - grid.contentOffset().x, frame.origin.y - grid.contentOffset().y);
}

// The part of the screen where the grid shows its cells: none while the picker slides away.
CGRect shownRegion(UICollectionView& grid) { return CGRectIntersection(screenFrameOf(&grid), kScreenBounds); }

bool overlaps(CGRect a, CGRect b) {
    CGRect r = CGRectIntersection(a, b);
    return r.size.width > 0 && r.size.height > 0;
}

struct OfferedItem {
    int64_t section, item;
    std::string bundleID;
    bool marked;
};
struct OfferedSection {
    std::string title;
    std::vector<OfferedItem> items;
};

// Every element the grid's data source offers, section by section, read from the views it gives
// for them (those on screen, and those it would give before showing one).
std::vector<OfferedSection> offered(UICollectionView& grid) {
    std::vector<OfferedSection> out;
    const int64_t sections = grid.numberOfSections();
    for (int64_t s = 0; s < sections; s++) {
        OfferedSection section;
        grid.withElementView(s, -1, [&](UICollectionReusableView& header) {
            for (const UIViewRef& l : viewsOfKind(objc::cast<UIView>(header.self()), "UILabel"))
                if (auto* label = dynamic_cast<UILabel*>(l.get())) section.title = label->m_text;
        });
        const int64_t count = grid.numberOfItemsInSection(s);
        for (int64_t i = 0; i < count; i++) {
            OfferedItem item{s, i, "", false};
            grid.withElementView(s, i, [&](UICollectionReusableView& cell) {
                id c = cell.self();
                item.bundleID = cellBundleID(objc::cast<UIView>(c)).value_or("");
                item.marked = readObject(c, "selectedOverlay"_sel) != nullptr;
            });
            section.items.push_back(item);
        }
        out.push_back(std::move(section));
    }
    return out;
}

}  // namespace

std::optional<Picker> findPicker() {
    Class navigationClass = objc::objc_getClass("UINavigationController");
    Class pickerClass = objc::objc_getClass("IconPickController");
    if (!navigationClass || !pickerClass) return std::nullopt;
    auto windows = visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const id& root = (*it)->rootViewController();
        if (!objc::isKindOfClass(root, navigationClass)) continue;
        id top = topController(root);
        if (objc::isKindOfClass(top, pickerClass)) return Picker{*it, root, top};
    }
    return std::nullopt;
}

bool pickApp(const Picker& picker, const std::string& bundleID, std::string* error) {
    auto grid = gridOf(picker);
    std::optional<std::pair<int64_t, int64_t>> path;
    if (grid)
        for (const OfferedSection& section : offered(*grid))
            for (const OfferedItem& item : section.items)
                if (!path && item.bundleID == bundleID) path = {{item.section, item.item}};
    if (!path) {
        *error = "the picker does not offer " + bundleID;
        return false;
    }
    // Drags that move the cell onto the screen, the way a finger scrolls: each one as long as
    // the grid shown allows, held still before it lifts so that nothing flings.
    for (int drag = 0; drag <= kMaxDrags; drag++) {
        CGRect region = shownRegion(*grid);
        if (region.size.height < kDragMargin * 4) {
            *error = "the picker is not on the screen";
            return false;
        }
        std::optional<CGRect> cell = grid->layoutFrame(path->first, path->second);
        if (!cell) break;
        CGRect onScreen = screenRectOf(*grid, *cell);
        if (CGRectGetMinY(onScreen) >= CGRectGetMinY(region) && CGRectGetMaxY(onScreen) <= CGRectGetMaxY(region)) {
            injectTouches(tapSequence(centreOf(onScreen)));
            return true;
        }
        if (drag == kMaxDrags) break;
        // How far the content must move, as far as it can move.
        double shift = CGRectGetMaxY(onScreen) > CGRectGetMaxY(region)
                           ? CGRectGetMaxY(onScreen) - CGRectGetMaxY(region) + kDragMargin
                           : CGRectGetMinY(onScreen) - CGRectGetMinY(region) - kDragMargin;
        CGPoint offset = grid->contentOffset();
        shift = grid->clampedOffset(CGPointMake(offset.x, offset.y + shift)).y - offset.y;
        if (std::fabs(shift) < 1) break;
        // The finger's travel: the content's shift and the few points the pan takes to begin.
        double travel = std::min(std::fabs(shift) + kPanStart, region.size.height - 2 * kDragMargin);
        double x = CGRectGetMidX(region);
        double from = shift > 0 ? CGRectGetMaxY(region) - kDragMargin : CGRectGetMinY(region) + kDragMargin;
        double to = shift > 0 ? from - travel : from + travel;
        int moves = std::max(6, static_cast<int>(travel / kDragStep));
        TouchSequence seq = strokeSequence(CGPointMake(x, from), CGPointMake(x, to), moves / 60.0, moves);
        double end = seq.steps.back().time;
        seq.steps.push_back({CGPointMake(x, to), end + 0.1});  // still, so it lifts without speed
        seq.steps.push_back({CGPointMake(x, to), end + 0.15});
        injectTouches(seq);
    }
    *error = "could not scroll " + bundleID + "'s cell onto the screen";
    return false;
}

bool searchPicker(const Picker& picker, const std::string& text, std::string* error) {
    id bar = searchBar(picker);
    if (!bar || !objc::respondsToSelector(bar, "setText:"_sel)) {
        *error = "the picker has no search field";
        return false;
    }
    // How typing arrives; the search bar tells the results updater.
    objc::send<void>(bar, "setText:"_sel, ns::str(text));
    return true;
}

bool cancelPicker(const Picker& picker, std::string* error) {
    // The button the navigation bar shows for the top item's right bar button item.
    auto navigation = objc::cast<UINavigationController>(picker.navigation);
    auto bar = navigation ? navigation->m_navigationBar : nullptr;
    auto button = bar ? bar->m_rightButton : nullptr;
    if (!button || !button->window() || button->isHidden()) {
        *error = "the picker shows no right bar button";
        return false;
    }
    injectTouches(tapSequence(centreOf(screenFrameOf(button.get()))));
    return true;
}

json describePicker(const Picker& picker) {
    json out;
    id item = readObject(picker.controller, "navigationItem"_sel);
    auto title = readString(item, "title"_sel);
    if (!title) title = readString(picker.controller, "title"_sel);
    out["title"] = title ? json(*title) : json(nullptr);
    auto search = readString(searchBar(picker), "text"_sel);
    out["search"] = search ? *search : "";

    json sections = json::array(), visible = json::array(), marked = json::array();
    if (auto grid = gridOf(picker)) {
        CGRect region = shownRegion(*grid);
        for (const OfferedSection& section : offered(*grid)) {
            json items = json::array();
            for (const OfferedItem& i : section.items) {
                json value = i.bundleID.empty() ? json(nullptr) : json(i.bundleID);
                items.push_back(value);
                if (i.marked) marked.push_back(value);
                std::optional<CGRect> frame = grid->layoutFrame(i.section, i.item);
                if (frame && overlaps(screenRectOf(*grid, *frame), region)) visible.push_back(value);
            }
            sections.push_back({{"title", section.title}, {"items", items}});
        }
    }
    out["sections"] = sections;
    out["visible"] = visible;
    out["marked"] = marked;
    return out;
}

}  // namespace sim
