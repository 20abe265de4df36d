/*
 * Turns the end of an icon drag into a move in the model. The runtime methods remember the dragged
 * view weakly and count the drops that moved something; dropIcon does the work. It finds the list
 * view under the point and the list that holds the icon, turns the point into an index and
 * reinserts the icon there. The views supply only the geometry, while every change goes through
 * the list models.
 */
#include "springboard/controllers/SBIconDragManager.h"

#include <algorithm>

#include "platform/uikit/UIView.h"
#include "springboard/controllers/SBIconController.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/views/SBDockView.h"
#include "springboard/views/SBFolderController.h"
#include "springboard/views/SBIconListView.h"

using namespace objc;

namespace {

// The bounds are converted to window coordinates and then shifted by the window's origin, since a
// window need not start at the screen's corner. A view at y 10 in a window at y 20 is hit from
// screen y 30. A view without a window contains no point.
bool containsScreenPoint(const UIView* view, CGPoint p) {
    if (!view || !view->window()) return false;
    CGRect r = view->convertRectToView(view->bounds(), nullptr);
    CGRect w = view->window()->frame();
    return CGRectContainsPoint(CGRectOffset(r, w.origin.x, w.origin.y), p);
}

// The list view a drop at the screen point lands in: the open folder's page, the dock, or the page shown.
std::shared_ptr<SBIconListView> listViewAt(CGPoint p) {
    auto controller = springboard::iconController();
    // An open folder takes the drop alone: a point outside its view gives no list, not the page
    // behind it.
    if (auto folder = cast<SBFolderController>(controller->m_openFolderController)) {
        auto list = folder->currentListView();
        return containsScreenPoint(folder->view().get(), p) ? list : nullptr;
    }
    auto root = cast<SBRootFolderController>(controller->m_rootFolderController);
    if (!root) return nullptr;
    UIView* dock = root->dockView() ? static_cast<UIView*>(root->dockView().get()) : nullptr;
    // Without a dock view, the superview of the dock's list serves as the drop area.
    if (!dock && root->dockListView()) dock = root->dockListView()->superview();
    if (containsScreenPoint(dock, p)) return root->dockListView();
    return root->currentListView();
}

// Looks in the dock, then page by page, searching a page's folders before the next page. Null
// makes dropIcon refuse the drop.
SBIconListModelRef listHolding(const objc::Object* icon) {
    auto model = springboard::iconModel();
    if (!model || !model->rootFolder()) return nullptr;
    const auto& root = model->rootFolder();
    if (root->dock() && root->dock()->indexOf(icon) != springboard::kNotFound) return root->dock();
    for (const auto& list : root->lists()) {
        if (list->indexOf(icon) != springboard::kNotFound) return list;
        for (const id& entry : list->icons())
            if (auto* folderIcon = dynamic_cast<SBFolderIcon*>(entry.get()))
                if (auto folder = folderIcon->folder())
                    for (const auto& inner : folder->lists())
                        if (inner->indexOf(icon) != springboard::kNotFound) return inner;
    }
    return nullptr;
}

}  // namespace

Class SBIconDragManagerClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBIconDragManager>("SBIconDragManager", NSObjectClass());
        class_defineMethod(k, "iconViewWillBeginDrag:session:"_sel,
                           imp([](SBIconDragManager* self, SEL, Object* iconView, Object*) {
                               self->m_draggedIconView = iconView ? iconView->self() : id();
                           }));
        class_defineMethod(k, "iconView:didEndDragAtPoint:"_sel,
                           imp([](SBIconDragManager* self, SEL, Object* iconView, CGPoint point) {
                               // Cleared before the nil check, so a drag that ends without a view
                               // leaves no mark either.
                               self->m_draggedIconView.reset();
                               if (!iconView) return;
                               if (springboard::dropIcon(send<id>(iconView, "icon"_sel), point)) self->m_drops++;
                           }));
        class_defineMethod(k, "draggedIconView"_sel,
                           imp([](SBIconDragManager* self, SEL) { return self->m_draggedIconView.lock(); }));
        return k;
    }();
    return c;
}

namespace springboard {

bool dropIcon(const id& icon, CGPoint screenPoint) {
    if (!icon) return false;
    auto target = listViewAt(screenPoint);
    auto targetList = target ? cast<SBIconListModel>(target->model()) : nullptr;
    auto source = listHolding(icon.get());
    if (!targetList || !source) return false;
    auto targetFolder = targetList->folder();
    // A folder icon may land on a page or in the dock but not inside another folder.
    if (isKindOfClass(icon, SBFolderIconClass()) && targetFolder && !targetFolder->isRoot()) return false;

    CGPoint windowPoint = screenPoint;
    if (UIWindow* w = target->window())
        windowPoint = CGPointMake(screenPoint.x - w->frame().origin.x, screenPoint.y - w->frame().origin.y);
    CGPoint p = target->convertPointFromView(windowPoint, nullptr);
    uint64_t column = send<uint64_t>(target, "columnAtPoint:"_sel, p);
    uint64_t row = send<uint64_t>(target, "rowAtPoint:"_sel, p);
    uint64_t columns = send<uint64_t>(target, "iconColumnsForCurrentOrientation"_sel);
    // Places are counted row by row: with 4 columns, row 2 and column 1 give index 9.
    uint64_t index = row * columns + column;

    size_t oldIndex = source->indexOf(icon.get());
    if (source == targetList) {
        // The icon is itself one of the list's icons, so count is at least 1 and the last place is
        // count - 1. With 5 icons, an index of 9 becomes 4.
        index = std::min<uint64_t>(index, source->count() - 1);
        if (index == oldIndex) return false;
        sendInsertIcon(source, icon, index);  // an icon already in the list moves
        return true;
    }
    // The icon is not in this list yet, so count itself is allowed and means the end.
    index = std::min<uint64_t>(index, targetList->count());
    // The icon leaves its old list before it enters the new one, which is why oldIndex is read
    // earlier.
    removeIconFromModel(icon);
    id displaced = sendInsertIcon(targetList, icon, index);
    if (targetList->indexOf(icon.get()) == kNotFound) {
        sendInsertIcon(source, icon, oldIndex);  // refused: back where it was
        return false;
    }
    // An icon pushed out of the target list takes the place the dragged one left, so it stays in
    // the model.
    if (displaced) sendInsertIcon(source, displaced, oldIndex);
    return true;
}

}  // namespace springboard
