// Closing the open stack and undoing all that opening it did, from its record; the two editing
// entry points of an open stack; the host's model refresh after the editor changed which apps
// hide.
#include "expansion/Collapse.h"

#include <algorithm>
#include <unordered_map>

#include "core/Hooks.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "core/State.h"
#include "expansion/OpenRecord.h"
#include "expansion/StackGeometry.h"

using namespace objc;

namespace cairn {

namespace {

// The host refreshes its icon model by going in and out of edit mode.
void refreshModel() {
    id controller = sharedIconController();
    if (respondsTo(controller, "setIsEditing:"_sel)) {
        send(controller, "setIsEditing:"_sel, true);
        send(controller, "setIsEditing:"_sel, false);
        return;
    }
    id manager = send<id>(controller, "iconManager"_sel);
    send(manager, "setEditing:"_sel, true);
    send(manager, "setEditing:"_sel, false);
    if (hostClass<"SBHIconManager">()) {
        send(send<id>(manager, "iconModel"_sel), "checkModelConsistency"_sel);
    } else if (respondsTo(controller, "model"_sel)) {
        id model = send<id>(controller, "model"_sel);
        if (respondsTo(model, "checkModelConsistency"_sel)) send(model, "checkModelConsistency"_sel);
    }
}

// The sub-app answer for each icon the closing pass has asked about, for the list it was asked
// of. An application icon's app, and so its bundle ID, never changes, so its answer changes only
// with the list: the pass, which asks it of every icon view of the lists at every close,
// reads the icon's bundle ID and looks it up once per icon and list. The weak reference tells a
// remembered icon from a new one at the same address. Main thread only.
class SubAppAnswers {
public:
    // The list the answers that follow are for; asked once per pass.
    void useList(const std::shared_ptr<const Stacks>& list) {
        if (m_list.owner_before(list) || list.owner_before(m_list)) {
            m_answers.clear();
            m_list = list;
        }
        m_held = list.get();
        if (m_answers.size() >= m_pruneAt) {
            // Icons gone meanwhile are forgotten, so that the answers do not outgrow the icons.
            std::erase_if(m_answers, [](const auto& entry) { return entry.second.icon.expired(); });
            m_pruneAt = std::max<size_t>(64, 2 * m_answers.size());
        }
    }

    bool isSubApp(const id& icon) {
        if (!icon) return false;  // no icon: no bundle ID, and "" is nobody's sub-app
        auto known = m_answers.find(icon.get());
        if (known != m_answers.end() && !known->second.icon.owner_before(icon) &&
            !icon.owner_before(known->second.icon))
            return known->second.subApp;
        id bundleID = appBundleIDOf(icon);
        bool subApp = m_held->isSubApp(textView(bundleID));
        // Only an application icon's is remembered; any other is asked every time.
        if (isKind<"SBApplicationIcon">(icon)) m_answers[icon.get()] = {icon, subApp};
        return subApp;
    }

private:
    struct Answer {
        weak_id icon;
        bool subApp = false;
    };
    std::weak_ptr<const Stacks> m_list;
    const Stacks* m_held = nullptr;  // the list of the pass running, which holds it
    std::unordered_map<const Object*, Answer> m_answers;
    size_t m_pruneAt = 64;
};

SubAppAnswers& subAppAnswers() {
    static auto* answers = new SubAppAnswers;
    return *answers;
}

}  // namespace

void closeOpenStack(bool animated, CloseKind kind) {
    State& s = state();
    id parent = s.expandedIconView;
    if (!parent) return;
    OpenRecord record = std::exchange(s.openRecord, OpenRecord{});
    // The parent may have left its list meanwhile (its app uninstalled, its folder closed): the
    // list it opened in is laid out instead, and everything else is undone all the same.
    id listView = parentListView(parent);
    if (!isKind<"SBIconListView">(listView)) listView = record.listView.lock();
    double d = animated ? 0.2 : 0;

    if (kind == CloseKind::Full) {
        std::vector<id> lists;
        if (listView) lists.push_back(listView);
        id controller = send<id>(parent, "_viewControllerForAncestor"_sel);
        if (isKind<"SBFolderController">(controller)) {
            send(controller, "_compactFolder"_sel);
            lists = itemsOf(send<id>(controller, "iconListViews"_sel));
        }
        animate(
            d, [listView] { send(listView, "layoutIconsNow"_sel); },
            [lists](bool) {
                // Icon views of apps that have just become sub-apps leave their lists. Only those
                // are sent hideIfNecessary, whose first test is the same sub-app test: for every
                // other view it does nothing. The list is read once for the pass.
                std::shared_ptr<const Stacks> held = stacks();
                SubAppAnswers& answers = subAppAnswers();
                answers.useList(held);
                for (const id& list : lists)
                    for (const id& view : subviewsOf(list)) {
                        if (!isKind<"SBIconView">(view)) continue;
                        if (answers.isSubApp(iconOf(view))) send(view, "hideIfNecessary"_sel);
                    }
            });
    } else {
        // The neighbours go back to their places; the dragged view is the host's.
        animate(d, [listView] { send(listView, "layoutIconsNow"_sel); });
    }
    send(parent, "collapseSubicons:"_sel, animated);
    undoOpenRecord(record, d);

    id icon = iconOf(parent);
    if (isKind<"SBApplicationIcon">(icon)) send(icon, "updateGrabberIndexes"_sel);
    send(parent, "removeGrabbers"_sel);
    send(parent, "createGrabbersIfNecessary"_sel);
    if (kind == CloseKind::Full && s.saveNeeded) {
        s.saveNeeded = false;
        onMainQueueAfter(0.1, refreshModel);
    }
    s.subiconTapHandled = false;
    s.expandedIconView = nullptr;
    postExpandedIconChanged();
    send(icon, "noteBadgeDidChange"_sel);
    // With no stack open the host's held-back clean-up now runs.
    send(send<id>(hostClass<"SBCoverSheetPresentationManager">(), "sharedInstance"_sel), "_cleanupIconAnimator"_sel);
}

void editExpandedIcon() {
    State& s = state();
    // A stack opened for editing already shows what a reopening would; reopening it again
    // would discard the sub-icon whose picker may be open, and that picker would then edit a
    // stack nobody sees.
    if (s.stackEditMode || s.openRecord.forEditing) return;
    id parent = s.expandedIconView;
    collapseFolder(false);
    // Queued after the collapse, so it runs once the stack has closed.
    onMainQueue([parent] {
        state().stackEditMode = true;
        send(parent, "expandIcon:"_sel, false);
        state().stackEditMode = false;
    });
}

}  // namespace cairn

extern "C" void collapseFolder(bool animated) {
    if (!cairn::state().expandedIconView) return;
    cairn::onMainQueue([animated] { cairn::closeOpenStack(animated, cairn::CloseKind::Full); });
}

extern "C" void editStack(bool editing) {
    for (const objc::id& subicon :
         cairn::itemsOf(objc::send<objc::id>(cairn::state().expandedIconView, "subicons"_sel)))
        objc::send(subicon, "setIsEditing:"_sel, editing);
}

namespace cairn::hooks::SBIconView {

void collapseSubicons(Object* self, SEL, bool animated) {
    double d = animated ? 0.2 : 0;
    std::vector<id> subicons = itemsOf(send<id>(self, "subicons"_sel));
    for (const id& subicon : subicons)
        if (id iconView = send<id>(subicon, "iconView"_sel)) send(iconView, "setLabelHidden:"_sel, true);
    // One animation for all: the block records for each sub-icon what a block of its own would, and
    // the one completion runs at the time the sub-icons' own would, each removal in turn, letting
    // go of each sub-icon as its own completion would once done.
    if (!subicons.empty())
        animate(
            d,
            [subicons] {
                for (const id& subicon : subicons) {
                    CGRect f = frameOf(subicon);
                    send(subicon, "setFrame:"_sel, CGRect{CGPointZero, f.size});
                }
            },
            [subicons](bool) mutable {
                for (id& subicon : subicons) {
                    send(subicon, "removeFromSuperview"_sel);
                    subicon = nullptr;
                }
            });
    send(self, "setSubicons:"_sel, mutableArrayOf());
}

}  // namespace cairn::hooks::SBIconView
