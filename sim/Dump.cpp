/*
 * Takes a snapshot of the running home screen as JSON, from two sources: the typed queries of
 * HomeScreen, and objects read by selector for what the extension adds. The selector readers
 * answer empty for a missing object or method, so most absent things come out as null and the dump
 * goes on. Helpers build the nested parts and dumpState joins them. The JSON type keeps insertion
 * order, so the order of the assignments is the order of the output.
 */
#include "sim/Dump.h"

#include "platform/dispatch/dispatch.h"
#include "sim/ObjectReader.h"
#include "sim/OpenStack.h"
#include "sim/Picker.h"
#include "sim/PlistJson.h"
#include "springboard/HomeScreen.h"
#include "springboard/registry.h"

using namespace objc::literals;
using json = nlohmann::ordered_json;

namespace sim {

namespace {

// Written as [x, y, width, height].
json rect(CGRect r) {
    return json::array({rounded(r.origin.x), rounded(r.origin.y), rounded(r.size.width), rounded(r.size.height)});
}

json optionalText(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

// The bundle ID an icon view shows: its icon's applicationBundleID (null for a folder icon).
json iconBundleID(const id& iconView) {
    id icon = readObject(iconView, "icon"_sel);
    // A null icon needs no test of its own: the reader answers empty for it, as it does for an
    // icon without this method.
    auto bundleID = readString(icon, "applicationBundleID"_sel);
    if (!bundleID || bundleID->empty()) return nullptr;
    return *bundleID;
}

json grabbers(const UIViewRef& iconView) {
    json out = json::array();
    auto* list = ns::asArray(readObject(iconView, "grabbers"_sel));
    if (!list) return out;
    for (const id& g : *list) {
        auto view = objc::cast<UIView>(g);
        if (!view) continue;
        // A grabber may sit inside another view, so its frame is converted from its superview to
        // the icon view. In a plain container at (10, 20), a grabber at (5, 5) is reported at (15,
        // 25).
        CGRect frame =
            view->superview() ? view->superview()->convertRectToView(view->frame(), iconView.get()) : view->frame();
        // Stays null when the grabber is no image view, has no image, or its image names no
        // application icon.
        json image = nullptr;
        if (auto* imageView = dynamic_cast<UIImageView*>(view.get());
            imageView && imageView->m_image && !imageView->m_image->m_applicationIcon.empty())
            image = imageView->m_image->m_applicationIcon;
        out.push_back({{"frame", rect(frame)}, {"image", image}});
    }
    return out;
}

// Edit mode as the icon view shows it: its layer turning, and a delete badge among its subviews.
bool jiggles(const UIViewRef& iconView) {
    id keys = readObject(iconView->layer(), "animationKeys"_sel);  // kept while it is read
    auto* list = ns::asArray(keys);
    // Any animation on the layer counts, whatever its key. A missing or empty list reads as not
    // jiggling.
    return list && list->count() > 0;
}

bool showsDeleteBadge(const UIViewRef& iconView) {
    // Only direct subviews are searched, and a badge that is present but hidden does not count.
    for (const UIViewRef& v : iconView->subviews())
        if (isKind(v, "SBCloseBoxView") && !v->isHidden()) return true;
    return false;
}

json lists() {
    auto& home = springboard::HomeScreen::shared();
    json out = json::array();
    for (const auto& info : home.lists()) {
        json icons = json::array();
        for (const id& v : home.iconViews(info.listView)) {
            auto view = objc::cast<UIView>(v);
            if (!view) continue;
            // `frame` is in the coordinates of the view's superview, `screenFrame` in those of the
            // screen, so the two differ when the list is offset or scrolled.
            icons.push_back({
                {"bundleID", iconBundleID(v)},
                {"frame", rect(view->frame())},
                {"screenFrame", rect(home.screenFrame(v))},
                {"alpha", rounded(view->alpha())},
                {"interactive", view->isUserInteractionEnabled()},
                {"badge", optionalText(home.badgeText(v))},
                {"grabbers", grabbers(view)},
                {"jiggles", jiggles(view)},
                {"deleteBadge", showsDeleteBadge(view)},
            });
        }
        out.push_back({{"kind", info.kind}, {"index", info.index}, {"name", info.name}, {"icons", icons}});
    }
    return out;
}

json stacks() {
    id controller = sharedInstanceOf("CairnIconController");
    // Null means there is no controller to ask, while an empty array means the controller is there
    // but gave no stacks object. A reader of the dump can tell the two apart.
    if (!controller) return nullptr;
    id folders = readObject(controller, "cairnFolders"_sel);
    return folders ? json(toJson(folders)) : json::array();
}

json openStack() {
    auto stack = findOpenStack();
    if (!stack) return nullptr;
    json subicons = json::array();
    for (const UIViewRef& s : stack->subicons) {
        auto bundleID = readString(s, "bundleID"_sel);
        id iconView = readObject(s, "iconView"_sel);
        auto labelHidden = readBool(iconView, "isLabelHidden"_sel);
        // The position is optional: a sub-icon that does not answer with an integer gets null, not
        // 0, which could be mistaken for a real slot.
        auto position = positionOf(s);
        subicons.push_back({
            {"position", position ? json(*position) : json(nullptr)},
            {"bundleID", bundleID && !bundleID->empty() ? json(*bundleID) : json(nullptr)},
            {"editing", readBool(s, "isEditing"_sel).value_or(false)},
            // A plus sub-icon has no label at all.
            {"labelHidden", labelHidden.value_or(true)},
            {"frame", rect(s->frame())},
            {"screenFrame", rect(screenFrameOf(s.get()))},
        });
    }
    // The parent's ID is read through its icon, as for any icon view, while a sub-icon answers
    // `bundleID` itself.
    return {{"parent", iconBundleID(stack->parent)}, {"subicons", subicons}};
}

json alerts() {
    json out = json::array();
    for (const auto& a : springboard::HomeScreen::shared().alerts())
        out.push_back({{"title", a.title}, {"message", a.message}, {"buttons", a.buttons}});
    return out;
}

}  // namespace

json dumpState() {
    auto& home = springboard::HomeScreen::shared();
    json out;
    out["time"] = rounded(runloop::now(), 1e6);
    out["host"] = springboard::generation() == springboard::Generation::Legacy ? "legacy" : "modern";
    out["locked"] = home.isLocked();
    out["editing"] = home.isEditing();
    out["page"] = home.currentPage();
    out["folder"] = optionalText(home.openFolderName());
    out["foreground"] = optionalText(home.foregroundApp());
    out["launched"] = home.launchedApps();
    out["haptics"] = home.haptics();
    out["search"] = home.searchShown();
    out["alerts"] = alerts();
    out["menu"] = optionalText(home.menuBundleID());
    out["stacks"] = stacks();
    out["open"] = openStack();
    out["lists"] = lists();
    // Searched once and kept, so that the test and the description use the same picker.
    auto picker = findPicker();
    out["picker"] = picker ? describePicker(*picker) : json(nullptr);
    return out;
}

}  // namespace sim
