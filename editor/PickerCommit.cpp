#include "editor/PickerCommit.h"

#include "editor/SubiconView.h"

namespace cairn {

void presentIconPicker(CairnIconView*) {}

}  // namespace cairn
