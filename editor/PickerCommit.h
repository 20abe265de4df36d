// Opening the app picker from a sub-icon, and what choosing an app does to the stack.
#pragma once

class CairnIconView;

namespace cairn {
void presentIconPicker(CairnIconView* subicon);
}
