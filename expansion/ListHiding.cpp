#include "core/Hooks.h"

using namespace objc;

namespace cairn::hooks {

namespace SBFolderController {

Original<void()> orig::viewDidLayoutSubviews;
void viewDidLayoutSubviews(objc::Object* self, SEL cmd) { orig::viewDidLayoutSubviews(self, cmd); }

Original<void(objc::Object*)> orig::folderControllerWillClose;
void folderControllerWillClose(objc::Object* self, SEL cmd, objc::Object* a0) {
    orig::folderControllerWillClose(self, cmd, a0);
}

}  // namespace SBFolderController

namespace SBIconListModel {

Original<objc::id(objc::Object*, uint64_t)> orig::insertIcon_atIndex;
objc::id insertIcon_atIndex(objc::Object* self, SEL cmd, objc::Object* a0, uint64_t a1) {
    return orig::insertIcon_atIndex(self, cmd, a0, a1);
}

Original<objc::id(objc::Object*, uint64_t, uint64_t)> orig::insertIcon_atIndex_options;
objc::id insertIcon_atIndex_options(objc::Object* self, SEL cmd, objc::Object* a0, uint64_t a1, uint64_t a2) {
    return orig::insertIcon_atIndex_options(self, cmd, a0, a1, a2);
}

}  // namespace SBIconListModel

}  // namespace cairn::hooks
