// The views group's registration, for one generation.
#include "springboard/views/views.h"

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
Generation s_generation = Generation::Modern;
}

namespace views {
Generation viewsGeneration() { return s_generation; }
}  // namespace views

void registerIconViewClasses(Generation g) {
    s_generation = g;
    SBIconBadgeViewClass();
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
    SBIconViewMapClass();  // Legacy only
}

}  // namespace springboard
