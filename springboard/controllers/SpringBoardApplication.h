// The home screen's application object, class SpringBoard (a UIApplication subclass): which app
// is in front and which were launched.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UIApplication.h"

// Runtime methods: applicationDidFinishLaunching: (id) -- the host's notes the launch;
// launchApplicationWithIdentifier: (NSString) -- brings that app to the front;
// dismissForegroundApplication -- back to the home screen; foregroundApplicationIdentifier -> id.
class SpringBoard : public UIApplication {
public:
    bool hasForegroundApp() const { return m_foregroundApp.has_value(); }

    std::optional<std::string> m_foregroundApp;
    std::vector<std::string> m_launchedApps;
    bool m_finishedLaunching = false;
    UIWindowRef m_appWindow;  // the app in front covers the home screen
};
Class SpringBoardClass();

namespace springboard {
// The running SpringBoard object; made and installed as the shared application on first use.
std::shared_ptr<SpringBoard> springBoardApp();
}  // namespace springboard
