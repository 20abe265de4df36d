#include "expansion/OpenRecord.h"

#include "core/Host.h"

using namespace objc;

namespace cairn {

void beginOpenRecord(const id& listView) {
    OpenRecord& record = state().openRecord;
    record = OpenRecord{};
    record.listView = listView;
}

void recordDimmed(const id& listView, const id& iconView, bool switchedOff) {
    std::vector<OpenRecord::DimmedList>& lists = state().openRecord.dimmed;
    auto it = std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return l.listView.lock() == listView; });
    if (it == lists.end()) it = lists.insert(lists.end(), OpenRecord::DimmedList{listView, {}});
    it->icons.push_back({iconView, switchedOff});
}

void recordRetargeted(const id& recognizer) {
    std::vector<weak_id>& retargeted = state().openRecord.retargeted;
    for (const weak_id& r : retargeted)
        if (r.lock() == recognizer) return;
    retargeted.push_back(recognizer);
}

void restoreDimmed(const OpenRecord& record, double duration) {
    for (const OpenRecord::DimmedList& list : record.dimmed) {
        for (const OpenRecord::DimmedIcon& icon : list.icons) {
            id view = icon.view.lock();
            if (!view) continue;  // gone with its list: nothing left to restore
            if (icon.switchedOff) send(view, "setUserInteractionEnabled:"_sel, true);
            animate(duration, [view] { send(view, "setAlpha:"_sel, 1.0); });
        }
    }
}

void giveBackRecognizer(const id& recognizer) {
    id own = send<id>(recognizer, "oldView"_sel);
    if (own && send<id>(recognizer, "view"_sel) != own) send(recognizer, "setView:"_sel, own);
}

void giveBackRetargeted() {
    std::vector<weak_id> retargeted = std::exchange(state().openRecord.retargeted, {});
    for (const weak_id& r : retargeted)
        if (id recognizer = r.lock()) giveBackRecognizer(recognizer);
}

}  // namespace cairn
