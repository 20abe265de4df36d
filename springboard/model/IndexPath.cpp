/*
 * Converts between section and item numbers and index path objects, refusing negative parts, which
 * would wrap to huge unsigned values.
 */
#include "springboard/model/IndexPath.h"

#include "platform/uikit/UICollectionView.h"

namespace springboard {

objc::id makeIndexPath(uint64_t section, uint64_t item) {
    // indexPath takes the item first, the reverse of the order here.
    return indexPath(static_cast<int64_t>(item), static_cast<int64_t>(section));
}

bool readIndexPath(const objc::id& value, uint64_t* section, uint64_t* item) {
    auto* path = dynamic_cast<const NSIndexPath*>(value.get());
    if (!path || path->m_section < 0 || path->m_item < 0) return false;
    *section = static_cast<uint64_t>(path->m_section);
    *item = static_cast<uint64_t>(path->m_item);
    return true;
}

}  // namespace springboard
