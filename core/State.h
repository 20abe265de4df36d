// The extension's process-wide state, in one place. Everything here is touched on the main
// thread only, except the stacks list, which a background reader takes (see StackStore.h).
#pragma once

#include <memory>
#include <vector>

#include "core/Export.h"
#include "core/Foundation.h"
#include "platform/coregraphics/geometry.h"

namespace cairn {

class Stacks;

// What opening the open stack changed, so that whatever closes it undoes exactly that, whichever
// page is shown and whatever the settings say by then, and also when these views are gone
// (expansion/OpenRecord.cpp). Empty while no stack is open.
struct OpenRecord {
    struct DimmedIcon {
        objc::weak_id view;
        bool switchedOff = false;  // it stopped taking touches too
    };
    struct DimmedList {
        objc::weak_id listView;
        std::vector<DimmedIcon> icons;
    };
    objc::weak_id listView;                 // the parent's list, whose neighbours moved aside
    std::vector<DimmedList> dimmed;         // the icons dimmed, by list
    std::vector<objc::weak_id> retargeted;  // force-touch recognisers moved onto a sub-icon
    bool forEditing = false;                // opened for editing: every slot shown, in editing
};

// A sub-app's host icon view and the icon it shows, kept from one opening to the next: a sub-icon
// showing the same application the same way takes it instead of building its own
// (editor/SubiconView.cpp).
struct KeptSubApp {
    id app;
    id icon;
    id iconView;
    std::vector<id> recognizers;       // the ones left on it when it was built
    CGRect frame{};                    // the frame it was built with
    double scale = 0;                  // the content scale it was built with
    std::weak_ptr<const Stacks> list;  // the stacks list it was built under
};

// What the badge questions last read of an application icon: kept while the icon, the stacks
// list and the host's switched-on IDs object are the same (indicators/Badges.cpp).
struct BadgeFacts {
    const objc::Object* icon = nullptr;  // the icon, while `alive` has not expired
    objc::weak_id alive;
    std::shared_ptr<const Stacks> list;
    id bundleID;
    id stack;                                  // nil for none
    const objc::Object* enabledIDs = nullptr;  // the IDs `enabled` was read from, while alive
    objc::weak_id enabledAlive;
    bool enabled = false;
};

struct State {
    // The icon view whose stack is open, held strongly from expansion to collapse; nil while no
    // stack is open.
    id expandedIconView;
    OpenRecord openRecord;
    // The editor changed which apps are hidden; the next collapse has the host refresh its model.
    bool saveNeeded = false;
    // The stack is shown for editing: the home screen is in edit mode, or a re-expansion runs.
    bool stackEditMode = false;
    // The host's most recently created search gesture.
    id searchGesture;
    // The host's notification-defaults object, captured when it registers its defaults.
    id notificationDefaults;
    // Touch routing handed a tap straight to a plus or editing sub-icon; tap-to-close skips once,
    // for that touch only: the next touch's hit test lowers it (the event's timestamp tells).
    bool subiconTapHandled = false;
    // The touch now going on began on a sub-app's sub-icon: it drags nothing.
    bool touchOnSubicon = false;
    double touchTimestamp = 0;  // of the event whose hit test set the two above
    // The latest sub-apps' host icon views, the oldest first.
    std::vector<KeptSubApp> keptSubApps;
    BadgeFacts lastBadgeIcon;
};

State& state();

}  // namespace cairn

// The indicator style ("grabbers", "previews", "none"), read once at start; exported.
extern "C" CAIRN_EXPORT objc::id visualIndicator;
