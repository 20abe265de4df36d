// Index paths of icons in a folder: section = list index, item = index in the list.
#pragma once

#include <cstdint>

#include "runtime/objc.h"

namespace springboard {

objc::id makeIndexPath(uint64_t section, uint64_t item);
// False for nil or an object that is no index path.
bool readIndexPath(const objc::id& indexPath, uint64_t* section, uint64_t* item);

}  // namespace springboard
