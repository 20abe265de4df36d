// The quick-action menu of an icon, shown by a firm press on its icon view.
#pragma once

#include <functional>
#include <string>

#include "platform/uikit/UIViewController.h"

// Runtime methods: dataProvider -> id (an object answering gestureRecognizer: the force-touch
// recogniser that opened the menu); dismissAnimated:withCompletionHandler: (bool,
// std::function<void()>) -- closes the menu and runs the handler on the next turn; iconView ->
// id; bundleIdentifier -> NSString (the app whose actions are shown); isPresented -> bool.
class SBUIIconForceTouchViewController : public UIViewController {
public:
    objc::weak_id m_iconView;
    std::string m_bundleID;
    id m_dataProvider;
    UIWindowRef m_window;
    bool m_presented = false;
};
objc::Class SBUIIconForceTouchViewControllerClass();

// gestureRecognizer -> id
class SBUIIconForceTouchIconViewProvider : public objc::Object {
public:
    id m_gestureRecognizer;
};
objc::Class SBUIIconForceTouchIconViewProviderClass();

namespace springboard {
// Makes the menu for an icon view and shows it; the recogniser is the one that recognised.
std::shared_ptr<SBUIIconForceTouchViewController> presentForceTouchMenu(const id& iconView, const id& recognizer);
}  // namespace springboard
