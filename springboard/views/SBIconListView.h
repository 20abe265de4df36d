// A list of icons on screen: one page, the dock, or one page of an open folder. It shows one icon
// view per icon of its list model, placed on the grid, and rebuilds them when the model changes.
// Icon views are direct subviews of the list view.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/UIView.h"
#include "springboard/views/IconGrid.h"

class SBIconView;

// Runtime methods (selector: C++ signature):
//   model -> id (SBIconListModel); setModel: (id)
//   viewForIcon: (id) -> id (Modern) / iconViewForIcon: (id) -> id (Legacy): nil when not shown
//   configureIconView:forIcon: (id, id) (Modern; the host's: refreshes the badge)
//   iconColumnsForCurrentOrientation, iconRowsForCurrentOrientation -> uint64_t
//   columnAtPoint:, rowAtPoint: (CGPoint) -> uint64_t  (model column: mirrored right to left)
//   horizontalIconPadding, verticalIconPadding -> double
//   layoutIconsNow  -- moves the icon views it holds back to their grid places
//   originForIconAtIndex: (uint64_t) -> CGPoint  -- the grid place of a model index
//   icons -> NSArray (the model's icons shown), iconViews -> NSArray (model order)
//   isEditing -> bool; setEditing: (bool)  -- passes edit mode on to its icon views (new ones
//     too); a list made while the home screen edits starts editing
//   didMoveToWindow, hitTest:withEvent: (CGPoint, id) -> id  -- own methods calling UIView's
class SBIconListView : public UIView {
public:
    void setEditing(bool editing);  // body of setEditing:

    const id& model() const { return m_model; }
    const springboard::views::IconGrid& grid() const { return m_grid; }
    springboard::views::ListKind kind() const { return m_kind; }
    // The icon views in model order (a view removed from the list view stays listed until the
    // model changes; see isShown()).
    const std::vector<std::shared_ptr<SBIconView>>& iconViews() const { return m_iconViews; }
    std::shared_ptr<SBIconView> iconViewForIcon(const objc::Object* icon) const;  // shown ones only

    // Sets the model and rebuilds the icon views (subscribing to the model's changes).
    void setModel(const id& model);
    // Makes the icon views again from the model: views of icons still there are kept.
    void reloadIcons();
    void layoutIconsNow();

    springboard::views::ListKind m_kind = springboard::views::ListKind::Page;
    springboard::views::IconGrid m_grid;
    id m_model;
    std::vector<std::shared_ptr<SBIconView>> m_iconViews;
    bool m_editing = false;
    std::shared_ptr<void> m_modelObservation;  // dropping it unsubscribes
};
Class SBIconListViewClass();

class SBRootIconListView : public SBIconListView {};  // a page of the home screen
Class SBRootIconListViewClass();
class SBFolderIconListView : public SBIconListView {};  // a page of an open folder
Class SBFolderIconListViewClass();
class SBDockIconListView : public SBIconListView {};  // the dock's row, 4 x 1
Class SBDockIconListViewClass();
class SBDockSuggestionsIconListView : public SBIconListView {};  // registered, not shown
Class SBDockSuggestionsIconListViewClass();

// Makes a list view of the class for the kind (alloc + initWithFrame: through the runtime) and
// gives it the model.
std::shared_ptr<SBIconListView> makeIconListView(Class cls, springboard::views::ListKind kind, CGRect frame,
                                                 const id& model);
