// The JSON conversion of the settings tool and of script lines: any text is a value or a
// message; a value converts back to the same JSON and is stored.
#include "fuzz/FuzzDevice.h"
#include "platform/foundation/plist.h"
#include "sim/Defaults.h"
#include "sim/PlistJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = fuzz::device();
    std::string error;
    id value = sim::parseTypedValue("json", std::string(reinterpret_cast<const char*>(data), size), &error);
    if (!value) {
        if (error.empty()) fuzz::broken("refused JSON has a message");
        return 0;
    }
    nlohmann::json j = sim::toJson(value);
    (void)j.dump(-1, ' ', false, sim::kReplace);
    id again = sim::fromJson(j, &error);
    if (!again || !ns::equal(again, value, ns::Kinds::Same))
        fuzz::broken("JSON converts back to the same value", error);
    // What the settings tool accepts, it stores.
    if (!ns::writePropertyList(root + "/json.plist", ns::dictionary({{"key", value}}), &error))
        fuzz::broken("an accepted value is stored", error);
    return 0;
}
