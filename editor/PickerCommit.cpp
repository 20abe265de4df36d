#include "editor/PickerCommit.h"

#include <algorithm>

#include "core/Host.h"
#include "core/StackStore.h"
#include "editor/AppPicker.h"
#include "platform/uikit/constants.h"

using namespace objc;

namespace cairn {

namespace {

id iconController() { return send<id>(CairnIconControllerClass(), "sharedInstance"_sel); }

// What choosing `chosen` in the picker does to the sub-icon's stack: the app goes into the
// sub-icon's slot (a new stack when the parent has none), the app it showed leaves the stack, and
// choosing that same app again empties the slot. The list is changed as a copy and stored whole;
// storing it puts the app that left back on the home screen and takes the chosen one out of the
// layout, wherever it stands.
void commitChoice(const id& subicon, const id& picker, const id& chosen) {
    id parent = send<id>(subicon, "parentBundleID"_sel);
    id previous = send<id>(subicon, "bundleID"_sel);
    // An app uninstalled while the picker was open gets no stack and goes into none; the apps of
    // a parent that went came back with its stack.
    if (!installedApplication(parent) || !installedApplication(chosen)) {
        send(picker, "dismiss"_sel);
        return;
    }
    std::shared_ptr<const Stacks> held = stacks();
    std::vector<id> list = itemsOf(held->list());
    // The parent's stack, found also when all its slots are empty.
    size_t index = held->indexOfStack(textOf(parent));
    bool found = index < list.size();
    size_t position = static_cast<size_t>(std::max(send<int32_t>(subicon, "position"_sel), 0));

    if (found && previous) {
        std::vector<id> stack = itemsOf(list[index]);
        // The slot the sub-icon shows, so that a stack naming the app twice keeps the other.
        auto shown =
            position < stack.size() && equal(stack[position], previous)
                ? stack.begin() + static_cast<long>(position)
                : std::find_if(stack.begin() + 1, stack.end(), [&](const id& e) { return equal(e, previous); });
        if (shown != stack.end()) *shown = text<"">();
        list[index] = arrayOf(stack);
        send(iconController(), "needsSave"_sel);
    }

    if (previous && equal(previous, chosen)) {
        // The app the sub-icon showed, taken out: it becomes a plus sub-icon over an empty slot.
        send(subicon, "setBundleID:"_sel, nullptr);
        send(subicon, "updateImage"_sel);
    } else {
        send(subicon, "setBundleID:"_sel, chosen);
        send(subicon, "updateImage"_sel);
        if (found) {
            std::vector<id> stack = itemsOf(list[index]);
            if (stack.size() <= position) {
                while (stack.size() < position) stack.push_back(text<"">());
                stack.push_back(chosen);
            } else {
                stack[position] = chosen;
            }
            list[index] = arrayOf(stack);
        } else {
            std::vector<id> stack{parent};
            for (size_t i = 1; i < position; i++) stack.push_back(text<"">());
            stack.push_back(chosen);
            list.push_back(arrayOf(stack));
        }
    }

    send(iconController(), "setCairnFolders:"_sel, arrayOf(list));
    send(picker, "dismiss"_sel);
}

}  // namespace

void presentIconPicker(Object* subicon) {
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
             if (!s || isEmptyText(chosen)) return;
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
    send(window, "setWindowLevel:"_sel, UIWindowLevelAlert + 1);

    send(subicon, "setPickerWindow:"_sel, window);
    send(picker, "setPlusButtonView:"_sel, subicon);
    // Only now: loading the picker's view reads plusButtonView.
    send(window, "setRootViewController:"_sel, navigation);

    send(hostClass<"UIView">(), "animateWithDuration:delay:options:animations:completion:"_sel, 0.3, 0.0,
         UIViewAnimationOptionCurveEaseOut,
         std::function<void()>([shown = weak_id(window), screen] { send(shown.lock(), "setFrame:"_sel, screen); }),
         std::function<void(bool)>());

    id effect = send<id>(hostClass<"UIBlurEffect">(), "effectWithStyle:"_sel, UIBlurEffectStyleDark);
    id blur = send<id>(alloc(hostClass<"UIVisualEffectView">()), "initWithEffect:"_sel, effect);
    send(blur, "setFrame:"_sel, screen);
    send(blur, "setAutoresizingMask:"_sel, UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    send(send<id>(navigation, "view"_sel), "insertSubview:atIndex:"_sel, blur, int64_t{0});
}

}  // namespace cairn
