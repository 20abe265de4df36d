#include "core/State.h"

namespace cairn {

State& state() {
    static State* s = new State;  // lives as long as the process; never torn down under the host
    return *s;
}

}  // namespace cairn

objc::id visualIndicator;
