/*
 * Drives the running home screen and reports its state, working on the live controllers and views.
 * Actions go one of two ways: a message sent to a controller, model or application object, or a
 * TouchSequence in screen coordinates that is injected. For a drag, a bundle ID is resolved to an
 * icon view, the view to its screen center, and that point to touches. HomeScreen has no data
 * members, so queries read the controllers afresh and two calls may differ. The icon controller is
 * used without a test for null, so the home screen must be built first.
 */
#include "springboard/HomeScreen.h"

#include "platform/foundation/values.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImpactFeedbackGenerator.h"
#include "springboard/controllers/SBCoverSheetPresentationManager.h"
#include "springboard/controllers/SBIconController.h"
#include "springboard/controllers/SBIconDragManager.h"
#include "springboard/controllers/SBSearchGesture.h"
#include "springboard/controllers/SBUIIconForceTouchViewController.h"
#include "springboard/controllers/SpringBoardApplication.h"
#include "springboard/controllers/controllers.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/model/SBNotificationDefaults.h"
#include "springboard/views/SBDockView.h"
#include "springboard/views/SBFolderController.h"
#include "springboard/views/SBIconListView.h"
#include "springboard/views/SBIconScrollView.h"
#include "springboard/views/SBIconView.h"

using namespace objc;

namespace springboard {

namespace {

std::shared_ptr<SBRootFolderController> rootController() {
    return cast<SBRootFolderController>(iconController()->m_rootFolderController);
}

// Null is read by the callers as "no folder is open".
std::shared_ptr<SBFolderController> openFolderController() {
    return cast<SBFolderController>(iconController()->m_openFolderController);
}

// Drawn: in a shown window, neither it nor an ancestor hidden or fully transparent.
bool isOnScreen(const UIView* view) {
    UIWindow* window = view ? view->window() : nullptr;
    if (!window) return false;
    // Only visibility flags are tested, not geometry, so a view scrolled past the window's edge
    // still counts. Alphas are tested one by one, not multiplied: 0.5 inside 0.5 passes, while 0
    // at any level fails.
    for (const UIView* v = view; v; v = v->superview())
        if (v->isHidden() || v->alpha() <= 0) return false;
    return true;
}

// A view that is no SBIconView gives an empty string, which matches no real bundle ID in
// iconViewOnScreen.
std::string bundleIDOf(const UIView* iconView) {
    auto* view = dynamic_cast<const SBIconView*>(iconView);
    return view ? ns::text(send<id>(view->icon(), "applicationBundleID"_sel)) : std::string();
}

// The walk starts at the superview, so an icon view does not count as being inside itself.
bool isInsideIconView(const UIView* view) {
    for (const UIView* v = view->superview(); v; v = v->superview())
        if (isKindOfClass(v, SBIconViewClass())) return true;
    return false;
}

enum class Nesting { Any, SubIconsOnly, TopLevelOnly };

// The icon views below a view, topmost first: later subviews before earlier ones, a view's
// descendants before the view.
void collectIconViews(const UIView* view, Nesting nesting, std::vector<UIView*>* out) {
    const auto& subviews = view->subviews();
    // Example with Any: for subviews A then B, where B holds the icon view b, the output is b, B,
    // A. Callers take the first match, so this order decides which view wins.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        UIView* sub = it->get();
        collectIconViews(sub, nesting, out);
        if (!isKindOfClass(sub, SBIconViewClass())) continue;
        // Nesting is judged along the whole superview chain, beyond the view the collection
        // started from. The recursion has already run by now, so skipping an icon view here does
        // not skip the icon views inside it.
        bool nested = isInsideIconView(sub);
        if (nesting == Nesting::SubIconsOnly && !nested) continue;
        if (nesting == Nesting::TopLevelOnly && nested) continue;
        out->push_back(sub);
    }
}

// A null view has a zero frame, so its center is (0, 0).
CGPoint screenCenter(UIView* view) {
    CGRect r = HomeScreen::shared().screenFrame(view ? view->self() : id());
    return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
}

std::shared_ptr<SBSearchGesture> searchGesture() { return cast<SBSearchGesture>(iconController()->m_searchGesture); }

std::shared_ptr<SBUIIconForceTouchViewController> shownMenu() {
    auto menu = cast<SBUIIconForceTouchViewController>(iconController()->m_forceTouchController);
    // A controller that exists but is not presented counts as no menu, so callers need only test
    // for null.
    return menu && menu->m_presented ? menu : nullptr;
}

}  // namespace

HomeScreen& HomeScreen::shared() {
    static HomeScreen home;
    return home;
}

objc::id HomeScreen::iconViewOnScreen(const std::string& bundleID) const {
    std::vector<UIView*> candidates;
    // Candidates are gathered from front to back and the first match wins: an app shown both in
    // the open folder and in the dock gives the folder's view.
    if (auto folder = openFolderController()) {
        if (auto list = folder->currentListView()) collectIconViews(list.get(), Nesting::Any, &candidates);
    }
    auto root = rootController();
    std::vector<const UIView*> homeLists;
    if (root && root->currentListView()) homeLists.push_back(root->currentListView().get());
    if (root && root->dockListView()) homeLists.push_back(root->dockListView().get());
    // Two passes over both lists, so that a sub-icon in the dock still comes before a top-level
    // icon on the page. A single pass would put all of the page's icons ahead of the dock's.
    for (const UIView* list : homeLists) collectIconViews(list, Nesting::SubIconsOnly, &candidates);
    for (const UIView* list : homeLists) collectIconViews(list, Nesting::TopLevelOnly, &candidates);
    // A match that is not drawn is passed over and the search goes on, so a hidden copy does not
    // mask a visible one further back.
    for (UIView* view : candidates)
        if (bundleIDOf(view) == bundleID && isOnScreen(view)) return view->self();
    return nullptr;
}

CGRect HomeScreen::screenFrame(const objc::id& view) const {
    auto* v = dynamic_cast<UIView*>(view.get());
    if (!v) return CGRectZero;
    // Converting to a null view gives window coordinates; the window's origin is then added to
    // reach the screen's. A view at (10, 20) in a window placed at (0, 100) comes out at (10,
    // 120). Without a window there is no offset to add.
    CGRect r = v->convertRectToView(v->bounds(), nullptr);
    if (UIWindow* w = v->window()) r = CGRectOffset(r, w->frame().origin.x, w->frame().origin.y);
    return r;
}

void HomeScreen::scrollToPage(int page) {
    auto root = rootController();
    auto scroll = root ? root->scrollView() : nullptr;
    if (!scroll) return;
    // The lower bound of 0 covers a scroll view with no pages, as std::clamp needs its low end to
    // be no higher than its high end.
    int last = std::max<int>(0, static_cast<int>(scroll->pageCount()) - 1);
    page = std::clamp(page, 0, last);
    // The offset is the page times the visible width: with three pages 375 wide, page 7 is clamped
    // to 2 and scrolls to x = 750.
    send(scroll, "setContentOffset:"_sel, CGPointMake(page * scroll->bounds().size.width, 0));
}

void HomeScreen::pressHome() { send(iconController(), "handleHomeButtonTap"_sel); }

void HomeScreen::setEditing(bool editing) {
    auto controller = iconController();
    // The receiver and the selector both depend on the generation: the modern one takes the switch
    // on the icon manager, the other on the icon controller itself.
    if (controllers::isModern())
        send(controller->m_iconManager, "setEditing:"_sel, editing);
    else
        send(controller, "setIsEditing:"_sel, editing);
}

bool HomeScreen::openFolder(const std::string& name) {
    auto root = rootController();
    auto model = iconModel();
    if (!root || !model) return false;
    // The folder's icon view where a user would tap it: its page is scrolled to first.
    for (size_t page = 0; page < root->listViews().size(); page++) {
        // Pages are searched in order and the dock last, so of several folders with the same name
        // the first one found is opened, even if another is on the current page.
        for (const auto& view : root->listViews()[page]->iconViews()) {
            auto folderIcon = cast<SBFolderIcon>(view->icon());
            if (!folderIcon || !folderIcon->folder() || folderIcon->folder()->displayName() != name) continue;
            if (static_cast<int>(page) != currentPage()) scrollToPage(static_cast<int>(page));
            // The tap goes to the icon view's delegate as a message, not as a touch. The result is
            // read straight after, so it is true only if the folder is already open when the
            // message returns.
            send(send<id>(view, "delegate"_sel), "iconTapped:"_sel, view);
            return openFolderName() == name;
        }
    }
    // The dock belongs to no page, so nothing is scrolled before the tap.
    if (auto dock = root->dockListView()) {
        for (const auto& view : dock->iconViews()) {
            auto folderIcon = cast<SBFolderIcon>(view->icon());
            if (!folderIcon || !folderIcon->folder() || folderIcon->folder()->displayName() != name) continue;
            send(send<id>(view, "delegate"_sel), "iconTapped:"_sel, view);
            return openFolderName() == name;
        }
    }
    return false;
}

void HomeScreen::closeFolder() { send(iconController(), "closeFolderAnimated:"_sel, true); }

// Shows the cover sheet and takes it away again without touching the locked flag, unlike lock(),
// which leaves it up.
void HomeScreen::presentCoverSheet() {
    auto manager = coverSheetManager();
    manager->present();
    manager->dismiss();
}

void HomeScreen::lock() {
    // The flag is set before the sheet is presented, so code that runs during present() already
    // finds the device locked. unlock() keeps the same order.
    setDeviceLocked(true);
    coverSheetManager()->present();
}

void HomeScreen::unlock() {
    setDeviceLocked(false);
    coverSheetManager()->dismiss();
}

void HomeScreen::setBadge(const std::string& bundleID, objc::id value) {
    auto controller = applicationController();
    // A bundle ID with no application, or a call before the application controller exists, does
    // nothing.
    if (auto app = controller ? controller->application(bundleID) : nullptr)
        send(app, "setBadgeNumberOrString:"_sel, value);
}

void HomeScreen::setBadgesEnabled(const std::string& bundleID, bool enabled) {
    // The setting is changed before the icon is told; the other way round, a badge worked out on
    // that message would use the old setting.
    setBadgingEnabled(bundleID, enabled);
    // The settings change reaches the icon's badge as a badge change.
    auto model = iconModel();
    if (auto icon = model ? model->icon(bundleID) : nullptr) send(icon, "noteBadgeDidChange"_sel);
}

bool HomeScreen::install(const std::string& bundleID, const std::string& name, const std::string& category) {
    return installApplication(bundleID, name, category);
}

bool HomeScreen::uninstall(const std::string& bundleID) { return uninstallApplication(bundleID); }

bool HomeScreen::drag(const std::string& bundleID, CGPoint to) {
    id view = iconViewOnScreen(bundleID);
    if (!view) return false;
    auto manager = cast<SBIconDragManager>(iconController()->m_dragManager);
    // The drop count is taken before the touches and compared afterwards. True therefore means
    // that a drop was counted during the gesture, not that the icon ended up at the requested
    // point.
    int drops = manager ? manager->m_drops : 0;
    CGPoint from = screenCenter(static_cast<UIView*>(view.get()));
    // Held still past the long press, then moved to the place and let go.
    TouchSequence seq;
    seq.steps.push_back({from, 0});
    seq.steps.push_back({from, 0.6});
    const int moves = 8;
    for (int i = 1; i <= moves; i++) {
        double f = static_cast<double>(i) / moves;
        // Eight even steps, 0.05 s apart. Going from x = 100 to x = 180, step 2 has f = 0.25 and
        // lands on x = 120 at 0.7 s; step 8 reaches the target at 1.0 s.
        seq.steps.push_back({CGPointMake(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f), 0.6 + 0.05 * i});
    }
    // The target is repeated 0.1 s later, at 1.1 s, so the finger is at rest when the sequence
    // ends.
    seq.steps.push_back({to, 0.6 + 0.05 * moves + 0.1});
    injectTouches(seq);
    return manager && manager->m_drops > drops;
}

bool HomeScreen::forceTouch(const objc::id& iconView) {
    auto* view = dynamic_cast<UIView*>(iconView.get());
    if (!view) return false;
    CGPoint c = screenCenter(view);
    TouchSequence seq;
    seq.force = 1;
    // The point stays put and the press lasts 0.2 s, well short of the 0.6 s hold that drag() uses
    // to pick up an icon.
    seq.steps = {{c, 0}, {c, 0.1}, {c, 0.2}};
    injectTouches(seq);
    // True means that some menu is presented now; menuBundleID() tells which app it belongs to.
    return shownMenu() != nullptr;
}

void HomeScreen::dismissMenu() {
    // The selector takes two arguments, so an empty function is passed where no completion handler
    // is wanted.
    if (auto menu = shownMenu())
        send(menu, "dismissAnimated:withCompletionHandler:"_sel, true, std::function<void()>());
}

void HomeScreen::tapAt(CGPoint screenPoint) { injectTouches(tapSequence(screenPoint)); }

void HomeScreen::statusBarTap() {
    auto window = iconController()->m_statusBarWindow;
    // Without a status bar window the tap goes to (187.5, 10), the middle of a bar 20 high across
    // the 375-wide screen that boot() configures.
    CGRect r = window ? window->frame() : CGRectMake(0, 0, 375, 20);
    tapAt(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
}

bool HomeScreen::isLocked() const { return send<bool>(sharedApplication(), "isLocked"_sel); }

bool HomeScreen::isEditing() const { return homeScreenIsEditing(); }

int HomeScreen::currentPage() const {
    auto root = rootController();
    // 0 means either the first page or that there is no scroll view yet; pageCount() tells them
    // apart when it is 0 too.
    return root && root->scrollView() ? static_cast<int>(root->scrollView()->currentPageIndex()) : 0;
}

int HomeScreen::pageCount() const {
    auto root = rootController();
    return root ? static_cast<int>(root->listViews().size()) : 0;
}

std::optional<std::string> HomeScreen::openFolderName() const {
    auto folder = openFolderController();
    // No value means no open folder, which keeps that case apart from an open folder whose name is
    // empty.
    if (!folder) return std::nullopt;
    return ns::text(send<id>(folder->folder(), "displayName"_sel));
}

std::optional<std::string> HomeScreen::foregroundApp() const { return springBoardApp()->m_foregroundApp; }

// The reference is to the application object's own list, which later launches can change; copy it
// to compare before and after.
const std::vector<std::string>& HomeScreen::launchedApps() const { return springBoardApp()->m_launchedApps; }

int HomeScreen::haptics() const { return static_cast<int>(haptics::impacts()); }

std::vector<Alert> HomeScreen::alerts() const {
    std::vector<Alert> out;
    // The fields are copied, so the result does not change when further alerts are shown.
    for (const auto& shown : alerts::shown()) out.push_back({shown.title, shown.message, shown.buttons});
    return out;
}

bool HomeScreen::searchShown() const {
    auto search = searchGesture();
    return search && search->isRevealed();
}

std::optional<std::string> HomeScreen::menuBundleID() const {
    auto menu = shownMenu();
    if (!menu) return std::nullopt;
    return menu->m_bundleID;
}

std::vector<HomeScreen::ListInfo> HomeScreen::lists() const {
    std::vector<ListInfo> out;
    if (auto root = rootController()) {
        for (size_t i = 0; i < root->listViews().size(); i++)
            out.push_back({"page", static_cast<int>(i), "", root->listViews()[i]});
        if (auto dock = root->dockListView()) out.push_back({"dock", 0, "", dock});
    }
    // Indexes start again at 0 for the folder's lists, so a list is identified by kind and index
    // together. Only folder entries carry a name.
    if (auto folder = openFolderController()) {
        std::string name = ns::text(send<id>(folder->folder(), "displayName"_sel));
        for (size_t i = 0; i < folder->listViews().size(); i++)
            out.push_back({"folder", static_cast<int>(i), name, folder->listViews()[i]});
    }
    return out;
}

std::vector<objc::id> HomeScreen::iconViews(const objc::id& listView) const {
    std::vector<objc::id> out;
    auto list = cast<SBIconListView>(listView);
    if (!list) return out;
    // Views the list keeps but has taken out of its view tree are left out. Hidden or transparent
    // ones stay in, unlike in iconViewOnScreen().
    for (const auto& view : list->iconViews())
        if (view->superview() && view->isDescendantOfView(list.get())) out.push_back(view);
    return out;
}

std::optional<std::string> HomeScreen::badgeText(const objc::id& iconView) const {
    auto view = cast<SBIconView>(iconView);
    if (!view) return std::nullopt;
    std::string text = view->badgeText();
    // An empty text is reported as no badge, so a returned string has at least one character.
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace springboard
