#include "expansion/OpenRecord.h"

#include <algorithm>

#include "core/Host.h"

using namespace objc;

namespace cairn {

void beginOpenRecord(const id& listView) {
    OpenRecord& record = state().openRecord;
    record = OpenRecord{};
    record.listView = listView;
}

namespace {
// Whether the weak reference names this (non-nil) object, told by ownership without taking a
// strong reference: a reference to a freed object keeps its ownership record alive, so no other
// object can share it. The same answer as comparing lock() with the object, without the atomic
// counting of a lock for every icon of the record.
bool names(const weak_id& reference, const id& object) {
    return !reference.owner_before(object) && !object.owner_before(reference);
}
}  // namespace

void recordDimmed(const id& listView, const std::vector<id>& iconViews, bool switchedOff) {
    std::vector<OpenRecord::DimmedList>& lists = state().openRecord.dimmed;
    auto list = std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return names(l.listView, listView); });
    if (list == lists.end()) {
        // A list dimmed for the first time holds none of them yet.
        OpenRecord::DimmedList& added = lists.emplace_back(OpenRecord::DimmedList{listView, {}});
        for (const id& view : iconViews) added.icons.push_back({view, switchedOff});
        return;
    }
    // Dimmed again when the stack is placed again: once switched off, it is given touches back.
    for (const id& view : iconViews) {
        auto icon = std::find_if(list->icons.begin(), list->icons.end(),
                                 [&](const OpenRecord::DimmedIcon& i) { return names(i.view, view); });
        if (icon == list->icons.end())
            list->icons.push_back({view, switchedOff});
        else
            icon->switchedOff = icon->switchedOff || switchedOff;
    }
}

void recordRetargeted(const id& recognizer) {
    std::vector<weak_id>& retargeted = state().openRecord.retargeted;
    for (const weak_id& r : retargeted)
        if (r.lock() == recognizer) return;
    retargeted.push_back(recognizer);
}

namespace {
void giveBack(const std::vector<weak_id>& recognizers) {
    for (const weak_id& r : recognizers)
        if (id recognizer = r.lock()) giveBackRecognizer(recognizer);
}
}  // namespace

void undoOpenRecord(const OpenRecord& record, double duration) {
    std::vector<id> views;
    for (const OpenRecord::DimmedList& list : record.dimmed) {
        for (const OpenRecord::DimmedIcon& icon : list.icons) {
            id view = icon.view.lock();
            if (!view) continue;  // gone with its list: nothing left to restore
            if (icon.switchedOff) send(view, "setUserInteractionEnabled:"_sel, true);
            views.push_back(std::move(view));
        }
    }
    // One animation block for all of them rather than one per icon: a block records, for each
    // view it changes, the same animation (start, duration, curve) as a block of its own would.
    if (!views.empty())
        animate(duration, [views = std::move(views)] {
            for (const id& view : views) send(view, "setAlpha:"_sel, 1.0);
        });
    giveBack(record.retargeted);
}

void giveBackRecognizer(const id& recognizer) {
    id own = send<id>(recognizer, "oldView"_sel);
    if (own && send<id>(recognizer, "view"_sel) != own) send(recognizer, "setView:"_sel, own);
}

void giveBackRetargeted() { giveBack(std::exchange(state().openRecord.retargeted, {})); }

}  // namespace cairn
