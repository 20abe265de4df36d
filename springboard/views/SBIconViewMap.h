// Legacy hosts: the map of the home screen's icon views. configureIconView: is sent whenever an
// icon view is set up; iconViewForIcon: finds the shown view of an icon anywhere on the home
// screen (pages, dock, open folder).
#pragma once

#include <vector>

#include "runtime/objc.h"

// Runtime methods: +homescreenMap -> id; configureIconView: (id) (the host's: refreshes the
// badge); iconViewForIcon: (id) -> id (nil when not shown); registerListView: (id) (a list view
// whose icon views the map knows, held weakly)
class SBIconViewMap : public objc::Object {
public:
    std::vector<objc::weak_id> m_listViews;
};
objc::Class SBIconViewMapClass();
std::shared_ptr<SBIconViewMap> homescreenIconViewMap();
