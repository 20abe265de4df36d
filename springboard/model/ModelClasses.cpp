// The model group's registration: every class of model/ for the running generation (the classes
// read springboard::generation() for the methods only one generation has).
#include "springboard/model/SBApplication.h"
#include "springboard/model/SBFolder.h"
#include "springboard/model/SBIcon.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/model/SBNotificationDefaults.h"
#include "springboard/registry.h"

namespace springboard {

void registerModelClasses(Generation) {
    SBApplicationInfoClass();
    SBApplicationClass();
    SBApplicationControllerClass();
    SBIconClass();
    SBLeafIconClass();
    SBApplicationIconClass();
    SBFolderIconClass();
    SBIconListModelClass();
    SBStarkIconListModelClass();
    SBFolderClass();
    SBRootFolderClass();
    SBIconModelClass();
    SBNotificationDefaultsClass();
}

}  // namespace springboard
