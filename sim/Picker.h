// The app picker as a user sees it: a window whose root view controller is a navigation
// controller showing an IconPickController (classes looked up by name).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/uikit/UIView.h"

namespace sim {

struct Picker {
    UIWindowRef window;
    id navigation;  // UINavigationController
    id controller;  // IconPickController
};

std::optional<Picker> findPicker();

// The user's actions on it. False with a message when the thing to touch is not there.
// pickApp drags the grid until the app's cell is wholly on the screen, then taps it; it fails
// when the picker does not offer the app or is not on the screen (sliding away).
bool pickApp(const Picker& picker, const std::string& bundleID, std::string* error);
bool searchPicker(const Picker& picker, const std::string& text, std::string* error);
bool cancelPicker(const Picker& picker, std::string* error);

// {title, search, sections: [{title, items}], visible, marked}: every item the picker's
// collection view offers, section by section as its data source gives them, those of them on the
// screen, and those that carry the selection mark.
nlohmann::ordered_json describePicker(const Picker& picker);

}  // namespace sim
