// Reading objects of the running process by selector, as an outside observer: a selector the
// object lacks reads as nothing, and the result type is taken from the method's own encoding.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

namespace sim {

std::optional<int64_t> readInteger(const id& obj, SEL sel);  // any integer encoding
std::optional<bool> readBool(const id& obj, SEL sel);
id readObject(const id& obj, SEL sel);  // null when absent or not an object result
std::optional<std::string> readString(const id& obj, SEL sel);
// [Class sharedInstance] of a class looked up by name; null when the class is missing.
id sharedInstanceOf(const char* className);

// Views of every shown window, topmost window first; each window's tree depth first with the
// front-most subviews first.
std::vector<UIViewRef> viewsOnScreen();
bool isKind(const id& obj, const char* className);  // false when the class is missing
CGRect screenFrameOf(const UIView* view);
CGPoint centreOf(CGRect r);

}  // namespace sim
