// View controllers: view loading, layout callbacks and the navigation and search parts the app
// picker uses. Collection views live in UICollectionView.h, constraints in NSLayoutConstraint.h.
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

class UILabel;
class UIButton;

// init, view (loads it: loadView, then viewDidLoad, both sent through the runtime, once),
// setView:, isViewLoaded, loadView, viewDidLoad, viewWillLayoutSubviews, viewDidLayoutSubviews
// (sent when the controller's view lays out; nothing by default), title, setTitle: (NSString),
// navigationItem, navigationController, parentViewController,
// preferredStatusBarStyle -> int64_t (0, dark content)
class UIViewController : public UIResponder {
public:
    // The view, loaded through the runtime on first use.
    UIViewRef view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(UIViewRef v);
    id navigationItem();              // made on first use
    id navigationController() const;  // the nearest one up the parent chain

    UIViewRef m_view;
    std::string m_title;
    id m_navigationItem;  // UINavigationItem, made on first use
    weak_id m_navigationController;
    weak_id m_parent;
    bool m_loadingView = false;
};
Class UIViewControllerClass();

// target, action, title, style: a button of a navigation bar. The target is weak, as on the
// platform (the target usually owns the item through its navigation item).
// initWithTitle:style:target:action: (NSString, int64_t, id, SEL) -> id, title, target, action,
// style -> int64_t
class UIBarButtonItem : public objc::Object {
public:
    // Sends the action to the target: without argument when the selector has no colon, else
    // with the item as sender.
    void sendAction();

    std::string m_title;
    int64_t m_style = 0;
    weak_id m_target;
    SEL m_action = nullptr;
};
Class UIBarButtonItemClass();

// title, setTitle:, rightBarButtonItem, setRightBarButtonItem:, searchController,
// setSearchController:, hidesSearchBarWhenScrolling, setHidesSearchBarWhenScrolling: (bool)
// A change redraws the bar that shows the item.
class UINavigationItem : public objc::Object {
public:
    void changed();

    std::string m_title;
    id m_rightBarButtonItem;
    id m_searchController;
    bool m_hidesSearchBarWhenScrolling = true;
    weak_id m_bar;         // UINavigationBar that shows this item
    weak_id m_controller;  // the controller whose item this is (its title is the fallback)
};
Class UINavigationItemClass();

inline constexpr CGFloat UIStatusBarHeight = 20;
inline constexpr CGFloat UINavigationBarHeight = 44;
inline constexpr CGFloat UINavigationBarLargeTitleHeight = 96;

// translucent, setTranslucent: (bool, default YES), barStyle, setBarStyle: (int64_t),
// prefersLargeTitles, setPrefersLargeTitles: (bool), items (NSArray), topItem.
// Shows the top item's title as a UILabel and its right bar button item as a real UIButton
// whose touch-up-inside sends the item's action.
class UINavigationBar : public UIView {
public:
    CGFloat barHeight() const { return m_prefersLargeTitles ? UINavigationBarLargeTitleHeight : UINavigationBarHeight; }
    id topItem() const { return m_items.empty() ? id() : m_items.back(); }
    void pushItem(const id& item);
    // Brings the title label and the right button in line with the top item.
    void refresh();
    void placeItems();  // places them for the bar's width

    bool m_translucent = true;
    int64_t m_barStyle = 0;
    bool m_prefersLargeTitles = false;
    std::vector<id> m_items;  // UINavigationItem, the top last
    std::shared_ptr<UILabel> m_titleLabel;
    std::shared_ptr<UIButton> m_rightButton;
    id m_rightButtonItem;  // the item the button stands for
};
Class UINavigationBarClass();

// initWithRootViewController: (id) -> id, viewControllers (NSArray), topViewController,
// pushViewController:animated:, delegate, setDelegate: (weak), navigationBar,
// setNavigationBarHidden:animated: (bool, bool), isNavigationBarHidden.
// Its view holds the bar at the top below the status bar (96 high with large titles, else 44),
// the top item's search bar under it when it has a search controller, and the top controller's
// view filling the rest.
class UINavigationController : public UIViewController {
public:
    id topViewController() const { return m_viewControllers.empty() ? id() : m_viewControllers.back(); }
    // Places bar, search bar and the top controller's view in the loaded view.
    void layoutContainer();

    std::vector<id> m_viewControllers;
    weak_id m_delegate;
    std::shared_ptr<UINavigationBar> m_navigationBar;
    bool m_navigationBarHidden = false;
    UIViewRef m_shownSearchBar;
};
Class UINavigationControllerClass();

inline constexpr CGFloat UISearchBarHeight = 52;

// text, setText: (NSString; how a user's typing arrives), placeholder, setPlaceholder:.
// A change of the text sends updateSearchResultsForSearchController: to the controller's
// results updater.
class UISearchBar : public UIView {
public:
    void setText(const std::string& text);

    std::string m_text;
    std::string m_placeholder = "Search";
    weak_id m_searchController;
    std::shared_ptr<UILabel> m_textLabel;
};
Class UISearchBarClass();

// initWithSearchResultsController: (id) -> id, searchBar, searchResultsController, isActive,
// setActive: (bool), obscuresBackgroundDuringPresentation,
// setObscuresBackgroundDuringPresentation: (bool), searchResultsUpdater,
// setSearchResultsUpdater: (weak)
class UISearchController : public UIViewController {
public:
    void updateResults();

    std::shared_ptr<UISearchBar> m_searchBar;
    id m_searchResultsController;
    bool m_active = false;
    bool m_obscuresBackgroundDuringPresentation = true;
    weak_id m_searchResultsUpdater;
};
Class UISearchControllerClass();

// Registers every class of the controllers, collection views, constraints, alert view and
// haptics.
void registerViewControllerClasses();
