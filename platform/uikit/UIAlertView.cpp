/*
 * Builds an alert as a centred panel in a window of its own, and keeps a process-wide history of
 * what was shown. show() computes the frame from the texts and buttons, creates the views, opens
 * the window and adds a record. A tap travels from the button to its UIAlertButtonTarget and on to
 * dismiss(), which notifies the delegate, closes the window and marks the record. The functions in
 * the alerts namespace read that history and answer an alert through the same dismiss(). m_record
 * ties an alert to its history entry, so whatever empties the history must also reset it.
 */
#include "platform/uikit/UIAlertView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UIGestureRecognizer.h"

using namespace objc;

namespace {

// Both live for the whole process, like the windows they hold: a shown alert keeps itself alive
// through its window until it is dismissed.
std::vector<alerts::ShownAlert>& records() {
    // Allocated once and not deleted, so no static destructor runs on the list at process exit
    // while alerts may still refer to it.
    static auto* list = new std::vector<alerts::ShownAlert>;
    return *list;
}
std::vector<std::shared_ptr<UIAlertView>>& onScreenAlerts() {  // the platform keeps a shown alert alive
    static auto* list = new std::vector<std::shared_ptr<UIAlertView>>;
    return *list;
}

constexpr CGFloat kAlertWidth = 270;
constexpr CGFloat kButtonHeight = 44;

// What a button of an alert sends its tap to.
class UIAlertButtonTarget : public objc::Object {
public:
    // Weak because the alert owns its targets through m_buttonTargets; a strong pointer back would
    // form a cycle.
    std::weak_ptr<UIAlertView> m_alert;
    int64_t m_index = 0;
};

// The static initialiser runs its lambda on the first call only, so the class is defined once and
// later calls return the same one.
Class alertButtonTargetClass() {
    static Class c = [] {
        Class k = objc_defineClass<UIAlertButtonTarget>("_UIAlertButtonTarget", NSObjectClass());
        class_defineMethod(k, "buttonTapped"_sel, imp([](UIAlertButtonTarget* self, SEL) {
                               // lock() holds the alert for the length of the call, and gives null
                               // once the alert is gone, so a late tap does nothing. Passing true
                               // marks this as a click.
                               if (auto alert = self->m_alert.lock()) alert->dismiss(self->m_index, true);
                           }));
        return k;
    }();
    return c;
}

UIViewRef makeView(Class c, CGRect frame) { return cast<UIView>(send<id>(alloc(c), "initWithFrame:"_sel, frame)); }

UIViewRef makeLabel(const std::string& text, CGRect frame, CGFloat size, bool bold) {
    UIViewRef label = makeView(UILabelClass(), frame);
    send(label, "setText:"_sel, ns::str(text));
    send(label, "setFont:"_sel,
         send<id>(UIFontClass(), bold ? "boldSystemFontOfSize:"_sel : "systemFontOfSize:"_sel, size));
    send(label, "setTextAlignment:"_sel, int64_t{1});  // centred
    return label;
}

// Lines a text takes in the alert's width, at about half a point size per character.
CGFloat lineCount(const std::string& text, CGFloat size) {
    // Estimates rather than measures: at size 13 a line holds floor(238 / 6.5) = 36 characters, so
    // a text of 80 takes ceil(80 / 36) = 3 lines. The length is that of the std::string, in bytes.
    // Empty text takes no line, which lets show() leave the label out.
    if (text.empty()) return 0;
    CGFloat perLine = std::floor((kAlertWidth - 32) / (size * 0.5));
    return std::ceil(static_cast<CGFloat>(text.size()) / perLine);
}

}  // namespace

void UIAlertView::show() {
    // A repeated show must not open a second window or add a second record. After a dismissal the
    // flag is false again, and showing the same alert adds a new record.
    if (m_visible) return;
    const CGRect screen = mainScreen()->m_bounds;
    const bool sideBySide = m_buttons.size() == 2;
    // Two buttons share one row; any other number is stacked, one row each, and no buttons means
    // no rows.
    const size_t rows = sideBySide ? 1 : m_buttons.size();
    const CGFloat titleHeight = m_alertTitle.empty() ? 0 : 22;
    const CGFloat messageHeight = lineCount(m_message, 13) * 16;
    // With a title, an 80-character message and two buttons this is 20 + 22 + 4 + 48 + 20 = 114,
    // and the alert is 114 + 44 = 158 high. The 4 is the space above the message and goes away
    // with it; the label frames below repeat these same offsets.
    const CGFloat textHeight = 20 + titleHeight + (messageHeight > 0 ? 4 + messageHeight : 0) + 20;
    const CGFloat height = textHeight + static_cast<CGFloat>(rows) * kButtonHeight;

    // Build the alert's content afresh.
    for (UIViewRef sub : std::vector<UIViewRef>(m_subviews)) sub->removeFromSuperview();
    // Targets of an earlier show go together with the buttons they served.
    m_buttonTargets.clear();
    send(this, "setFrame:"_sel,
         CGRectMake((screen.size.width - kAlertWidth) / 2, (screen.size.height - height) / 2, kAlertWidth, height));
    send(this, "setBackgroundColor:"_sel, makeColor(0.97, 0.97, 0.97, 1));
    m_layer->m_cornerRadius = 13;
    if (titleHeight > 0)
        addSubview(makeLabel(m_alertTitle, CGRectMake(16, 20, kAlertWidth - 32, titleHeight), 17, true));
    if (messageHeight > 0)
        addSubview(
            makeLabel(m_message, CGRectMake(16, 20 + titleHeight + 4, kAlertWidth - 32, messageHeight), 13, false));
    // Side by side, the buttons start at x = 0 and x = 135, each 135 wide. Stacked, button i
    // starts i * 44 below the text, at full width.
    for (size_t i = 0; i < m_buttons.size(); i++) {
        CGRect frame =
            sideBySide
                ? CGRectMake(static_cast<CGFloat>(i) * kAlertWidth / 2, textHeight, kAlertWidth / 2, kButtonHeight)
                : CGRectMake(0, textHeight + static_cast<CGFloat>(i) * kButtonHeight, kAlertWidth, kButtonHeight);
        auto button = cast<UIView>(send<id>(UIButtonClass(), "buttonWithType:"_sel, int64_t{1}));
        if (!button) continue;
        send(button, "setTitle:forState:"_sel, ns::str(m_buttons[i]), uint64_t{0});
        send(button, "setFrame:"_sel, frame);
        auto target = cast<UIAlertButtonTarget>(make(alertButtonTargetClass()));
        target->m_alert = selfAs<UIAlertView>();
        // The index into m_buttons, which is what the delegate receives. It follows the loop
        // counter, so a skipped button does not shift the later ones.
        target->m_index = static_cast<int64_t>(i);
        // A control does not retain its targets, so the alert has to hold them while its buttons
        // can be tapped.
        m_buttonTargets.push_back(target);
        send(button, "addTarget:action:forControlEvents:"_sel, target, "buttonTapped"_sel, UIControlEventTouchUpInside);
        addSubview(button);
    }

    m_window = cast<UIWindow>(send<id>(alloc(UIWindowClass()), "initWithFrame:"_sel, screen));
    send(m_window, "setWindowLevel:"_sel, UIWindowLevelAlert);
    send(m_window, "setBackgroundColor:"_sel, makeColor(0, 0, 0, 0.4));  // dims what is behind
    // From here the window holds the alert and the alert holds the window. dismiss() breaks this
    // loop by removing the view and resetting m_window.
    m_window->addSubview(selfAs<UIView>());
    send(m_window, "setHidden:"_sel, false);
    m_visible = true;

    alerts::ShownAlert record;
    record.title = m_alertTitle;
    record.message = m_message;
    record.buttons = m_buttons;
    // The record's pointer is weak, so the history alone does not keep a finished alert alive.
    record.alert = selfAs<UIAlertView>();
    // Taken before the push, so the size is the index the new record is about to get.
    m_record = records().size();
    records().push_back(std::move(record));
    onScreenAlerts().push_back(selfAs<UIAlertView>());
}

// Tells the delegate in the order clicked, will dismiss, did dismiss, with the teardown between
// the last two. The clicked message goes out only for a tap or its simulated equal.
void UIAlertView::dismiss(int64_t buttonIndex, bool clicked) {
    if (!m_visible) return;
    // Closing the window and leaving onScreenAlerts may drop the last other references; this one
    // keeps the object valid until the function returns.
    auto keep = selfAs<UIAlertView>();
    // One strong reference for the whole sequence, so the delegate cannot vanish between two
    // messages.
    id delegate = m_delegate.lock();
    if (clicked && delegate && respondsToSelector(delegate, "alertView:clickedButtonAtIndex:"_sel))
        send(delegate, "alertView:clickedButtonAtIndex:"_sel, keep, buttonIndex);
    if (delegate && respondsToSelector(delegate, "alertView:willDismissWithButtonIndex:"_sel))
        send(delegate, "alertView:willDismissWithButtonIndex:"_sel, keep, buttonIndex);
    // Cleared before the did-dismiss message, so a delegate that dismisses again from there gets
    // an immediate return, and one that shows the alert again starts afresh.
    m_visible = false;
    if (m_window) {
        send(m_window, "setHidden:"_sel, true);
        removeFromSuperview();
        m_window.reset();
    }
    // After alerts::clear() the index is SIZE_MAX, the test fails and there is no record to
    // update.
    if (m_record < records().size()) {
        records()[m_record].dismissed = true;
        records()[m_record].dismissedWithButton = buttonIndex;
    }
    onScreenAlerts().erase(std::remove(onScreenAlerts().begin(), onScreenAlerts().end(), keep), onScreenAlerts().end());
    if (delegate && respondsToSelector(delegate, "alertView:didDismissWithButtonIndex:"_sel))
        send(delegate, "alertView:didDismissWithButtonIndex:"_sel, keep, buttonIndex);
}

Class UIAlertViewClass() {
    static Class c = [] {
        Class k = objc_defineClass<UIAlertView>("UIAlertView", UIViewClass());
        class_defineMethod(k, "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:"_sel,
                           imp([](UIAlertView* self, SEL, Object* title, Object* message, Object* delegate,
                                  Object* cancel, Object* others) -> id {
                               id me = send<id>(self, "initWithFrame:"_sel, CGRectZero);
                               self->m_alertTitle = ns::text(title);
                               self->m_message = ns::text(message);
                               self->m_delegate = delegate ? delegate->self() : id();
                               self->m_buttons.clear();
                               // The cancel button must go in first to get index 0. Without one,
                               // m_cancelButtonIndex keeps its -1 and the other buttons start at
                               // 0.
                               if (ns::asString(cancel)) {
                                   self->m_buttons.push_back(ns::text(cancel));
                                   self->m_cancelButtonIndex = 0;
                               }
                               if (auto list = ns::asArray(others)) {
                                   // Elements that are not strings are passed over and take no
                                   // index. Cancel "No" with others "Yes" and "Later" gives the
                                   // indexes 0, 1 and 2.
                                   for (const id& t : *list)
                                       if (ns::asString(t)) self->m_buttons.push_back(ns::text(t));
                               } else if (ns::asString(others)) {
                                   self->m_buttons.push_back(ns::text(others));  // a single title
                               }
                               return me;
                           }));
        class_defineMethod(k, "show"_sel, imp([](UIAlertView* self, SEL) { self->show(); }));
        class_defineMethod(k, "title"_sel,
                           imp([](UIAlertView* self, SEL) -> id { return ns::str(self->m_alertTitle); }));
        class_defineMethod(k, "message"_sel,
                           imp([](UIAlertView* self, SEL) -> id { return ns::str(self->m_message); }));
        class_defineMethod(k, "delegate"_sel,
                           imp([](UIAlertView* self, SEL) -> id { return self->m_delegate.lock(); }));
        class_defineMethod(k, "cancelButtonIndex"_sel,
                           imp([](UIAlertView* self, SEL) { return self->m_cancelButtonIndex; }));
        class_defineMethod(k, "numberOfButtons"_sel,
                           imp([](UIAlertView* self, SEL) { return static_cast<int64_t>(self->m_buttons.size()); }));
        class_defineMethod(k, "buttonTitleAtIndex:"_sel, imp([](UIAlertView* self, SEL, int64_t i) -> id {
                               if (i < 0 || static_cast<size_t>(i) >= self->m_buttons.size()) return id();
                               return ns::str(self->m_buttons[static_cast<size_t>(i)]);
                           }));
        class_defineMethod(k, "isVisible"_sel, imp([](UIAlertView* self, SEL) { return self->m_visible; }));
        // Passing false leaves out the clicked message, as no button was tapped; the will and did
        // messages still go out.
        class_defineMethod(k, "dismissWithClickedButtonIndex:animated:"_sel,
                           imp([](UIAlertView* self, SEL, int64_t i, bool) { self->dismiss(i, false); }));
        return k;
    }();
    return c;
}

namespace alerts {

std::vector<ShownAlert> shown() { return records(); }

// An index is listed while its record is not marked dismissed and its alert object still exists.
std::vector<size_t> onScreen() {
    std::vector<size_t> out;
    for (size_t i = 0; i < records().size(); i++)
        if (!records()[i].dismissed && !records()[i].alert.expired()) out.push_back(i);
    return out;
}

bool dismiss(size_t index, int64_t button) {
    if (index >= records().size() || records()[index].dismissed) return false;
    auto alert = records()[index].alert.lock();
    // The button range is checked here because UIAlertView::dismiss takes the index as given.
    if (!alert || !alert->m_visible || button < 0 || static_cast<size_t>(button) >= alert->m_buttons.size())
        return false;
    alert->dismiss(button, true);
    return true;
}

void clear() {
    records().clear();
    // An alert still on screen must forget its old index; otherwise its later dismissal could mark
    // a newer record that has taken the same position.
    for (const auto& a : onScreenAlerts()) a->m_record = SIZE_MAX;
}

}  // namespace alerts

// Calling the two functions runs their static initialisers, which defines the classes before
// something looks them up by name.
void registerAlertViewClasses() {
    alertButtonTargetClass();
    UIAlertViewClass();
}
