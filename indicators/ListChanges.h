// A parent's grabbers and summed badge follow the stored list: whenever the list is replaced
// (the upkeep passes, the picker, an outside caller), the parents whose stack changed are drawn
// again.
#pragma once

namespace cairn {
class Stacks;
void redrawChangedParents(const Stacks& before, const Stacks& after);
}  // namespace cairn
