// View controllers: view loading, layout callbacks and the navigation and search parts the app
// picker uses. Collection views live in UICollectionView.h.
#pragma once

#include "platform/uikit/UIView.h"

// init, view (loads it: loadView, then viewDidLoad, both sent through the runtime),
// isViewLoaded, loadView, viewDidLoad, viewWillLayoutSubviews, viewDidLayoutSubviews (sent when
// the controller's view lays out), title, setTitle:, navigationItem, navigationController,
// preferredStatusBarStyle -> int64_t, parentViewController
class UIViewController : public UIResponder {
public:
    UIViewRef m_view;
    std::string m_title;
    id m_navigationItem;  // UINavigationItem, made on first use
    weak_id m_navigationController;
    weak_id m_parent;
};
Class UIViewControllerClass();

void registerViewControllerClasses();
