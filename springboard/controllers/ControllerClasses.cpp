// The controllers group's registration, by generation.
#include "springboard/controllers/SBCoverSheetPresentationManager.h"
#include "springboard/controllers/SBHIconManager.h"
#include "springboard/controllers/SBIconController.h"
#include "springboard/controllers/SBIconDragManager.h"
#include "springboard/controllers/SBSearchGesture.h"
#include "springboard/controllers/SBUIIconForceTouchViewController.h"
#include "springboard/controllers/SpringBoardApplication.h"
#include "springboard/controllers/StatusBarWindow.h"
#include "springboard/controllers/controllers.h"

namespace springboard {

namespace {
// Not read before registration; controllersGeneration() asks generation() until s_registered is
// true.
Generation s_generation = Generation::Modern;
bool s_registered = false;
}  // namespace

// After registration the generation passed there wins, even if generation() would answer
// differently.
Generation controllers::controllersGeneration() { return s_registered ? s_generation : generation(); }

// The generation is stored before the first class function runs. Those functions build their class
// once, and SBIconControllerClass() chooses its method set by generation at that moment, so a
// later change would not reach it.
void registerControllerClasses(Generation g) {
    s_generation = g;
    s_registered = true;
    SBIconControllerClass();
    if (g == Generation::Modern) SBHIconManagerClass();
    SBIconDragManagerClass();
    SBUIIconForceTouchIconViewProviderClass();
    SBUIIconForceTouchViewControllerClass();
    SBSearchGestureClass();
    SBCoverSheetPresentationManagerClass();
    SpringBoardClass();
}

}  // namespace springboard
