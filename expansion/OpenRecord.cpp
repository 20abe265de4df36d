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

void recordDimmed(const id& listView, const id& iconView, bool switchedOff) {
    std::vector<OpenRecord::DimmedList>& lists = state().openRecord.dimmed;
    auto list = std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return names(l.listView, listView); });
    if (list == lists.end()) list = lists.insert(lists.end(), OpenRecord::DimmedList{listView, {}});
    // Dimmed again when the stack is placed again: once switched off, it is given touches back.
    for (OpenRecord::DimmedIcon& icon : list->icons) {
        if (!names(icon.view, iconView)) continue;
        icon.switchedOff = icon.switchedOff || switchedOff;
        return;
    }
    list->icons.push_back({iconView, switchedOff});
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
    for (const OpenRecord::DimmedList& list : record.dimmed) {
        for (const OpenRecord::DimmedIcon& icon : list.icons) {
            id view = icon.view.lock();
            if (!view) continue;  // gone with its list: nothing left to restore
            if (icon.switchedOff) send(view, "setUserInteractionEnabled:"_sel, true);
            animate(duration, [view] { send(view, "setAlpha:"_sel, 1.0); });
        }
    }
    giveBack(record.retargeted);
}

void giveBackRecognizer(const id& recognizer) {
    id own = send<id>(recognizer, "oldView"_sel);
    if (own && send<id>(recognizer, "view"_sel) != own) send(recognizer, "setView:"_sel, own);
}

void giveBackRetargeted() { giveBack(std::exchange(state().openRecord.retargeted, {})); }

}  // namespace cairn
