#include "platform/platform.h"

#include "platform/foundation/values.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

void registerFoundationClasses();

namespace platform {

void load() {
    static const bool loaded = [] {
        ns::NSStringClass();
        registerFoundationClasses();
        registerViewClasses();
        registerGestureClasses();
        registerViewControllerClasses();
        return true;
    }();
    (void)loaded;
}

}  // namespace platform

// Classes are there as soon as the library is, as with the platform's frameworks.
[[maybe_unused]] static const int kLoaded = (platform::load(), 0);
