#include "editor/PickerCommit.h"

#include "core/Host.h"
#include "core/StackStore.h"
#include "editor/AppPicker.h"
#include "editor/SubiconView.h"

using namespace objc;

namespace cairn {

namespace {

constexpr uint64_t kCurveEaseOut = 131072;
constexpr uint64_t kFlexibleSize = 18;  // flexible width and flexible height
constexpr int64_t kBlurStyleDark = 2;
constexpr double kAlertWindowLevel = 2000;  // UIWindowLevelAlert

CGRect screenBounds() { return send<CGRect>(send<id>(hostClass<"UIScreen">(), "mainScreen"_sel), "bounds"_sel); }

id iconController() { return send<id>(CairnIconControllerClass(), "sharedInstance"_sel); }

// A fresh application icon for the app, put back on the home screen.
void returnToHomeScreen(const id& bundleID) {
    id controller = send<id>(hostClass<"SBApplicationController">(), "sharedInstance"_sel);
    id app = send<id>(controller, "applicationWithBundleIdentifier:"_sel, bundleID);
    id icon = send<id>(alloc(hostClass<"SBApplicationIcon">()), "initWithApplication:"_sel, app);
    send<id>(send<id>(sharedIconController(), "rootFolder"_sel), "addIcon:"_sel, icon);
}

// The chosen app leaves the folder whose controller shows the sub-icon, so that it is gone from
// the page at once.
void removeFromShownFolder(const id& subicon, const id& chosen) {
    id controller = send<id>(subicon, "_viewControllerForAncestor"_sel);
    if (!isKind<"SBFolderController">(controller)) return;
    id folder = send<id>(controller, "folder"_sel);
    for (const id& icon : itemsOf(send<id>(folder, "allIcons"_sel))) {
        if (!isKind<"SBApplicationIcon">(icon) || !ns::equal(bundleIDOf(icon), chosen)) continue;
        id indexPath = send<id>(folder, "indexPathForIcon:"_sel, icon);
        if (respondsToSelector(folder, "removeIconAtIndexPath:"_sel))
            send(folder, "removeIconAtIndexPath:"_sel, indexPath);
        else
            send(folder, "removeIconAtIndexPath:options:"_sel, indexPath, uint64_t{0});
        return;
    }
}

// What choosing `chosen` in the picker does to the sub-icon's stack: the app goes into the
// sub-icon's slot (a new stack when the parent has none), the app it showed goes back to the
// home screen, and choosing that same app again empties the slot. The list is changed as a copy
// and stored whole.
void commitChoice(const id& subicon, const id& picker, const id& chosen) {
    id parent = send<id>(subicon, "parentBundleID"_sel);
    id previous = send<id>(subicon, "bundleID"_sel);
    std::vector<id> list = itemsOf(send<id>(iconController(), "cairnFolders"_sel));

    // Only entry 0 is looked at: a stack whose slots are all empty is found too.
    size_t index = list.size();
    for (size_t i = 0; i < list.size(); i++) {
        std::vector<id> entries = itemsOf(list[i]);
        if (!entries.empty() && !ns::isEmpty(entries[0]) && ns::equal(entries[0], parent)) {
            index = i;
            break;
        }
    }
    bool found = index < list.size();
    bool displaced = false;

    if (found && previous) {
        std::vector<id> stack = itemsOf(list[index]);
        for (id& entry : stack) {
            if (ns::equal(entry, previous)) {
                entry = ns::str("");
                break;
            }
        }
        list[index] = ns::array(std::move(stack));
        displaced = true;
        send(iconController(), "needsSave"_sel);
    }

    if (previous && ns::equal(previous, chosen)) {
        // The app the sub-icon showed, taken out: it becomes a plus sub-icon over an empty slot.
        send(subicon, "setBundleID:"_sel, nullptr);
        send(subicon, "updateImage"_sel);
    } else {
        send(subicon, "setBundleID:"_sel, chosen);
        send(subicon, "updateImage"_sel);
        int32_t position = send<int32_t>(subicon, "position"_sel);
        if (found) {
            std::vector<id> stack = itemsOf(list[index]);
            size_t p = position > 0 ? static_cast<size_t>(position) : 0;
            if (stack.size() <= p) {
                while (stack.size() < p) stack.push_back(ns::str(""));
                stack.push_back(chosen);
            } else {
                stack[p] = chosen;
            }
            list[index] = ns::array(std::move(stack));
        } else {
            std::vector<id> stack{parent};
            for (int32_t i = 1; i < position; i++) stack.push_back(ns::str(""));
            stack.push_back(chosen);
            list.push_back(ns::array(std::move(stack)));
        }
        removeFromShownFolder(subicon, chosen);
    }

    send(iconController(), "setCairnFolders:"_sel, ns::array(std::move(list)));
    // Only once the stored list no longer holds it: the icon lists refuse a sub-app.
    if (displaced) returnToHomeScreen(previous);
    send(picker, "dismiss"_sel);
}

}  // namespace

void presentIconPicker(CairnIconView* subicon) {
    if (send<bool>(subicon, "displayingPicker"_sel)) return;
    send(subicon, "setDisplayingPicker:"_sel, true);

    id picker = make(IconPickControllerClass());
    send(picker, "setPreviousID:"_sel, send<id>(subicon, "bundleID"_sel));
    // The window owns the navigation controller, which owns the picker, which owns this action:
    // it holds neither the sub-icon nor the picker.
    weak_id weakSubicon = subicon->self(), weakPicker = picker;
    send(picker, "setAction:"_sel, IconPickAction([weakSubicon, weakPicker](id chosen) {
             id s = weakSubicon.lock(), p = weakPicker.lock();
             // A cell without an app offers nothing to put into a slot.
             if (!s || ns::isEmpty(chosen)) return;
             commitChoice(s, p, chosen);
         }));

    id navigation = send<id>(alloc(hostClass<"UINavigationController">()), "initWithRootViewController:"_sel, picker);
    send(navigation, "setDelegate:"_sel, picker);
    send(navigation, "setNavigationBarHidden:animated:"_sel, false, false);

    CGRect screen = screenBounds();
    CGSize size = screen.size;
    id window = send<id>(alloc(hostClass<"UIWindow">()), "initWithFrame:"_sel,
                         CGRectMake(0, size.height, size.width, size.height));
    send(window, "setHidden:"_sel, false);
    send(window, "setAlpha:"_sel, 1.0);
    send(window, "setWindowLevel:"_sel, kAlertWindowLevel + 1);

    send(subicon, "setPickerWindow:"_sel, window);
    send(picker, "setPlusButtonView:"_sel, subicon);
    // Only now: loading the picker's view reads plusButtonView.
    send(window, "setRootViewController:"_sel, navigation);

    send(hostClass<"UIView">(), "animateWithDuration:delay:options:animations:completion:"_sel, 0.3, 0.0, kCurveEaseOut,
         std::function<void()>([shown = weak_id(window), screen] { send(shown.lock(), "setFrame:"_sel, screen); }),
         std::function<void(bool)>());

    id effect = send<id>(hostClass<"UIBlurEffect">(), "effectWithStyle:"_sel, kBlurStyleDark);
    id blur = send<id>(alloc(hostClass<"UIVisualEffectView">()), "initWithEffect:"_sel, effect);
    send(blur, "setFrame:"_sel, screen);
    send(blur, "setAutoresizingMask:"_sel, kFlexibleSize);
    send(send<id>(navigation, "view"_sel), "insertSubview:atIndex:"_sel, blur, int64_t{0});
}

}  // namespace cairn
