// What the simulator and the tests ask of the running home screen: the user's actions, done as
// a user would (touches where a user touches, host calls where the system makes them), and the
// state they look at.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/coregraphics/geometry.h"
#include "runtime/objc.h"

namespace springboard {

struct Alert {
    std::string title, message;
    std::vector<std::string> buttons;
};

class HomeScreen {
public:
    static HomeScreen& shared();

    // Views on screen. The icon view showing APP wherever it is shown (a page, the dock, an open
    // folder, an open stack's sub-icon), the topmost one; null when none is on screen.
    objc::id iconViewOnScreen(const std::string& bundleID) const;
    CGRect screenFrame(const objc::id& view) const;

    // Actions.
    void scrollToPage(int page);  // through the scroll view's setContentOffset:
    void pressHome();             // the home button
    void setEditing(bool editing);
    bool openFolder(const std::string& name);
    void closeFolder();
    void presentCoverSheet();
    void lock();
    void unlock();
    void setBadge(const std::string& bundleID, objc::id value);  // NSNumber, NSString or null
    void setBadgesEnabled(const std::string& bundleID, bool enabled);
    bool install(const std::string& bundleID, const std::string& name, const std::string& category);
    bool uninstall(const std::string& bundleID);
    bool drag(const std::string& bundleID, CGPoint to);  // long press, move, release
    bool forceTouch(const objc::id& iconView);           // a firm press on the view
    void dismissMenu();
    void tapAt(CGPoint screenPoint);  // an injected tap, wherever it lands
    void statusBarTap();              // an injected tap on the middle of the status bar

    // State.
    bool isLocked() const;
    bool isEditing() const;
    int currentPage() const;
    int pageCount() const;
    std::optional<std::string> openFolderName() const;
    std::optional<std::string> foregroundApp() const;
    const std::vector<std::string>& launchedApps() const;
    int haptics() const;
    bool searchShown() const;
    std::vector<Alert> alerts() const;  // every alert shown, in order
    std::optional<std::string> menuBundleID() const;

    // The list views shown: every page, the dock, the open folder's.
    struct ListInfo {
        std::string kind;  // "page", "dock" or "folder"
        int index;
        std::string name;
        objc::id listView;
    };
    std::vector<ListInfo> lists() const;
    // Icon views present in a list view, in model order.
    std::vector<objc::id> iconViews(const objc::id& listView) const;
    std::optional<std::string> badgeText(const objc::id& iconView) const;
};

}  // namespace springboard
