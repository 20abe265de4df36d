// The controllers of what a folder shows: an open folder's pages (SBFolderController) and the
// home screen itself (SBRootFolderController: the pages in the scroll view and the dock).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/UIViewController.h"
#include "springboard/views/IconGrid.h"

class SBIconListView;
class SBIconScrollView;
class SBDockView;
class SBFloatingDockViewController;

// Runtime methods (selector: C++ signature):
//   initWithFolder: (id) -> id; folder -> id
//   iconListViews -> NSArray; currentIconListView -> id (the list at the content offset)
//   scrollView -> id; iconListViewAtIndex: (uint64_t) -> id
//   _compactFolder  -- moves icons forward to close gaps in the folder's lists (through the model)
//   viewDidLayoutSubviews  -- own method (UIKit sends it when the view lays out)
//   folderControllerWillClose: (id)  -- starts the close: runs the close handler
//   isOpen -> bool
// The view loads on `view`: a folder's view is centred on the screen and holds its scroll view
// of folder list views (3 x 3 each). A change of the folder's lists rebuilds the list views and
// lays the view out (setNeedsLayout + layoutIfNeeded), so viewDidLayoutSubviews follows.
class SBFolderController : public UIViewController {
public:
    const id& folder() const { return m_folder; }
    // The list views of the folder's lists, made anew first when the folder's lists changed
    // (a list added or dropped tells no observer).
    const std::vector<std::shared_ptr<SBIconListView>>& listViews();
    const std::shared_ptr<SBIconScrollView>& scrollView() const { return m_scrollView; }
    std::shared_ptr<SBIconListView> currentListView() const;
    UIViewRef view();  // loads it through the runtime (`view`)

    // Called by folderControllerWillClose: with the closing controller (the presenter sets it:
    // it animates the folder away). Without one, the view leaves its superview.
    std::function<void(const std::shared_ptr<SBFolderController>&)> m_closeHandler;

    // Makes list views for the folder's lists (keeping those of lists still there), without layout.
    virtual void reloadListViews();
    // Shows `lists` as list views at firstFrame moved right by pitch per index: a list already
    // shown keeps its view, a new one gets a `cls` view, views of lists gone leave the scroll
    // view. Each list is watched, so that its change calls listsChanged.
    void placeListViews(const std::vector<id>& lists, Class cls, springboard::views::ListKind kind, CGFloat pitch,
                        CGRect firstFrame);
    // The folder's lists changed: list views follow, then the view lays out (once more after a
    // pass that changed the lists again, never re-entrantly).
    void listsChanged();
    void layOutNow();      // setNeedsLayout + layoutIfNeeded on the view, sent through the runtime
    void compactFolder();  // body of _compactFolder
    bool listViewsMatchFolder() const;
    std::vector<id> folderLists() const;  // the list models shown as pages

    id m_folder;
    std::vector<std::shared_ptr<SBIconListView>> m_listViews;
    std::shared_ptr<SBIconScrollView> m_scrollView;
    std::vector<std::shared_ptr<void>> m_listObservations;
    bool m_open = true;
    bool m_inLayout = false;
    bool m_layoutAgain = false;
    int m_layoutPasses = 0;  // viewDidLayoutSubviews seen by the host's implementation
    virtual ~SBFolderController() = default;
};
Class SBFolderControllerClass();

// The home screen: pages (0, 20, 375, 551) in a full-screen scroll view of page width, and the
// dock (classic SBDockView, or on Modern hosts with a floating dock the floating dock view
// controller, a child of this one).
// Runtime methods: dockView -> id (SBDockView or SBFloatingDockView), dockListView -> id,
//   floatingDockViewController -> id (nil for the classic dock), and those of SBFolderController.
class SBRootFolderController : public SBFolderController {
public:
    const std::shared_ptr<SBDockView>& dockView() const { return m_dockView; }
    const std::shared_ptr<SBFloatingDockViewController>& floatingDock() const { return m_floatingDock; }
    std::shared_ptr<SBIconListView> dockListView() const;
    void reloadListViews() override;

    bool m_floatingDockStyle = false;
    std::shared_ptr<SBDockView> m_dockView;
    std::shared_ptr<SBFloatingDockViewController> m_floatingDock;
};
Class SBRootFolderControllerClass();

// The car display's: registered, never shown.
class SBStarkFolderController : public SBFolderController {};
Class SBStarkFolderControllerClass();

// Makes a folder's controller (alloc + initWithFolder: through the runtime) and loads its view.
std::shared_ptr<SBFolderController> makeFolderController(const id& folder);
// The root folder controller of the home screen. The dock's model is the root folder's dock list
// (sent: dock, else the list model the root folder answers for the dock).
std::shared_ptr<SBRootFolderController> makeRootFolderController(const id& rootFolder, bool floatingDock);
