// The views group's registration, for one generation.
#include "springboard/views/views.h"

#include "springboard/views/SBCloseBoxView.h"
#include "springboard/views/SBDockView.h"
#include "springboard/views/SBFolderController.h"
#include "springboard/views/SBIconAccessoryViewPool.h"
#include "springboard/views/SBIconBadgeView.h"
#include "springboard/views/SBIconGestureRecognizers.h"
#include "springboard/views/SBIconListView.h"
#include "springboard/views/SBIconScrollView.h"
#include "springboard/views/SBIconView.h"
#include "springboard/views/SBIconViewMap.h"

namespace springboard {

namespace {
// Modern holds until registerIconViewClasses runs.
Generation s_generation = Generation::Modern;
}

namespace views {
Generation viewsGeneration() { return s_generation; }

bool homeScreenEditing() {
    using namespace objc::literals;
    Class c = objc::objc_getClass("SBIconController");
    // Class methods live on the metaclass, so that is what must be asked about sharedInstance;
    // asking the class itself would test instance methods.
    if (!c || !objc::class_respondsToSelector(c->metaClass(), "sharedInstance"_sel)) return false;
    id controller = objc::send<id>(c, "sharedInstance"_sel);
    // The selector is checked before it is sent, so a controller that lacks isEditing counts as
    // not editing.
    return objc::respondsToSelector(controller, "isEditing"_sel) && objc::send<bool>(controller, "isEditing"_sel);
}
}  // namespace views

void registerIconViewClasses(Generation g) {
    // This must come before the calls below: SBIconViewMapClass reads the generation through
    // viewsGeneration when first called and keeps its result. Set later, a Legacy host would be
    // left without the map, and a second call with another generation would not change the map
    // class already decided.
    s_generation = g;
    // The returned classes are dropped; the calls are made for their effect of defining each
    // class.
    SBIconBadgeViewClass();
    SBCloseBoxViewClass();
    SBIconTapGestureRecognizerClass();
    SBUIForceTouchGestureRecognizerClass();
    SBIconViewClass();
    SBFolderIconViewClass();
    SBStarkIconViewClass();
    SBIconListViewClass();
    SBRootIconListViewClass();
    SBFolderIconListViewClass();
    SBDockIconListViewClass();
    SBDockSuggestionsIconListViewClass();
    SBIconScrollViewClass();
    SBDockViewClass();
    SBFloatingDockPlatterViewClass();  // these four: Modern only (null on Legacy)
    SBFloatingDockViewClass();
    SBFloatingDockViewControllerClass();
    SBFolderControllerClass();
    SBRootFolderControllerClass();
    SBStarkFolderControllerClass();
    SBIconAccessoryViewPoolClass();
    // On Modern this defines nothing, and the null result is kept.
    SBIconViewMapClass();  // Legacy only
}

}  // namespace springboard
