#include "sim/Picker.h"

#include <algorithm>

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"
#include "sim/ObjectReader.h"

using namespace objc::literals;
using json = nlohmann::ordered_json;

namespace sim {

namespace {

id topController(const id& navigation) {
    if (id top = readObject(navigation, "topViewController"_sel)) return top;
    if (auto* list = ns::asArray(readObject(navigation, "viewControllers"_sel)); list && list->count())
        return list->items().back();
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

std::vector<UIViewRef> cells(const Picker& p) { return viewsOfKind(controllerView(p.controller), "IconViewCell"); }

std::optional<std::string> cellBundleID(const UIViewRef& cell) { return readString(cell, "bundleID"_sel); }

id searchBar(const Picker& p) {
    id item = readObject(p.controller, "navigationItem"_sel);
    id search = readObject(item, "searchController"_sel);
    return readObject(search, "searchBar"_sel);
}

bool before(const CGRect& a, const CGRect& b) {
    if (a.origin.y != b.origin.y) return a.origin.y < b.origin.y;
    return a.origin.x < b.origin.x;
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
    for (const UIViewRef& cell : cells(picker)) {
        if (cellBundleID(cell) != bundleID) continue;
        injectTouches(tapSequence(centreOf(screenFrameOf(cell.get()))));
        return true;
    }
    *error = "the picker shows no " + bundleID;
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

    // Headers carry a label with the section's title; cells belong to the header above them.
    UIViewRef root = controllerView(picker.controller);
    struct Placed {
        CGRect frame;
        UIViewRef view;
    };
    std::vector<Placed> headers, items;
    Class cellClass = objc::objc_getClass("IconViewCell");
    for (const UIViewRef& v : viewsOfKind(root, "UICollectionReusableView")) {
        if (cellClass && objc::isKindOfClass(v.get(), cellClass)) continue;
        if (v->isHidden()) continue;
        headers.push_back({screenFrameOf(v.get()), v});
    }
    for (const UIViewRef& c : cells(picker))
        if (!c->isHidden()) items.push_back({screenFrameOf(c.get()), c});
    auto order = [](const Placed& a, const Placed& b) { return before(a.frame, b.frame); };
    std::sort(headers.begin(), headers.end(), order);
    std::sort(items.begin(), items.end(), order);

    json sections = json::array();
    for (const Placed& h : headers) {
        std::string text;
        for (const UIViewRef& l : viewsOfKind(h.view, "UILabel"))
            if (auto* label = dynamic_cast<UILabel*>(l.get())) text = label->m_text;
        sections.push_back({{"title", text}, {"items", json::array()}});
    }
    json marked = json::array();
    for (const Placed& c : items) {
        auto bundleID = cellBundleID(c.view);
        json value = bundleID ? json(*bundleID) : json(nullptr);
        // The section whose header is the last one above the cell.
        int section = -1;
        for (size_t i = 0; i < headers.size(); i++)
            if (headers[i].frame.origin.y <= c.frame.origin.y) section = static_cast<int>(i);
        if (section < 0) {
            if (sections.empty()) sections.push_back({{"title", nullptr}, {"items", json::array()}});
            section = 0;
        }
        sections[section]["items"].push_back(value);
        if (readObject(c.view, "selectedOverlay"_sel)) marked.push_back(value);
    }
    out["sections"] = sections;
    out["marked"] = marked;
    return out;
}

}  // namespace sim
