// The dock: the classic dock view along the bottom, and on Modern hosts the floating dock
// (--dock floating), whose platter holds the dock's list view.
#pragma once

#include <memory>

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

class SBDockIconListView;

// Runtime methods: dockListView -> id; didMoveToWindow (own method calling UIView's)
class SBDockView : public UIView {
public:
    const std::shared_ptr<SBDockIconListView>& dockListView() const { return m_dockListView; }
    std::shared_ptr<UIView> m_backgroundView;
    std::shared_ptr<SBDockIconListView> m_dockListView;
};
Class SBDockViewClass();

// Modern only. Runtime methods: setClipsToBounds: (bool); setSubstitutedBackdropView: (id);
// substitutedBackdropView -> id (the backdrop view, a subview drawn behind the icons)
class SBFloatingDockPlatterView : public UIView {
public:
    UIViewRef m_backdropView;
};
Class SBFloatingDockPlatterViewClass();

// Modern only. Runtime methods: platterView -> id; dockListView -> id. Its pan recogniser (in
// "_gestureRecognizers") has the floating dock view controller as first target, action
// handleSwipe:.
class SBFloatingDockView : public UIView {
public:
    std::shared_ptr<SBFloatingDockPlatterView> m_platterView;
    std::shared_ptr<SBDockIconListView> m_dockListView;
    id m_swipeRecognizer;  // UIPanGestureRecognizer
};
Class SBFloatingDockViewClass();

// Modern only. Runtime methods: dockView -> id (the SBFloatingDockView, loaded with the view);
// handleSwipe: (id) -- counts the swipes it saw (the floating dock stays in place)
class SBFloatingDockViewController : public UIViewController {
public:
    std::shared_ptr<SBFloatingDockView> dockView() const;
    id m_dockModel;  // the list model its dock list view shows
    int m_swipes = 0;
};
Class SBFloatingDockViewControllerClass();

// Makes the dock of the chosen style with a list view of the dock model (alloc + initWithFrame:
// through the runtime). Classic: an SBDockView at kDockFrame. Floating: an
// SBFloatingDockViewController whose view (the SBFloatingDockView) has kDockFrame.
std::shared_ptr<SBDockView> makeDockView(const id& dockModel);
std::shared_ptr<SBFloatingDockViewController> makeFloatingDock(const id& dockModel);
