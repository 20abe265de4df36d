// The home screen's classes, registered at boot for one generation. Each group registers its
// classes by name beside their definitions; boot calls the groups in this order.
#pragma once

namespace springboard {

// Older hosts (no SBHIconManager, SBIconViewMap, iconViewForIcon:...) and newer ones.
enum class Generation { Legacy, Modern };
Generation generation();  // the running host's, fixed at boot

// model/: applications, icons, the icon model, folders, list models, notification defaults.
void registerModelClasses(Generation g);
// views/: icon views, list views, the dock, the scroll view, folder views and controllers, the
// accessory-view pool, SBIconViewMap.
void registerIconViewClasses(Generation g);
// controllers/: SBIconController, SBHIconManager, drag, force touch, search, status bar, cover
// sheet, the SpringBoard application class.
void registerControllerClasses(Generation g);

// Builds the windows and views of the home screen from the icon model (after the model is
// loaded and before applicationDidFinishLaunching:).
void buildHomeScreen();

}  // namespace springboard
