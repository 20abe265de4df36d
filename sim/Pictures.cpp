#include "sim/Pictures.h"

namespace sim {

namespace {
const char* kUnavailable = "pictures are not available in this build";
}

bool picturesAvailable() { return false; }

bool renderPicture(const std::string&, std::string* error) {
    *error = kUnavailable;
    return false;
}

bool renderFrames(const std::string&, double, int, std::string* error) {
    *error = kUnavailable;
    return false;
}

}  // namespace sim
