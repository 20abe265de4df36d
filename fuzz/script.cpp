// The script parser: any text is a list of actions or the first bad line with a message.
#include <algorithm>

#include "fuzz/FuzzDevice.h"
#include "sim/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::device();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<sim::Action> actions;
    sim::ScriptError error{0, ""};
    int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (!sim::parseScript(text, &actions, &error)) {
        if (error.line < 1 || error.line > lines || error.message.empty())
            fuzz::broken("a refused script names its line and why", std::to_string(error.line));
        return 0;
    }
    for (const sim::Action& a : actions)
        if (a.line < 1 || a.line > lines) fuzz::broken("an action has its line");
    return 0;
}
