// The device folder: the phone's file system laid out in a folder of this machine. Absolute
// phone paths given to the file manager, bundles, user defaults and the loader (dlopen) resolve
// inside it.
#pragma once

#include <string>

namespace device {

void setRoot(const std::string& folder);  // once, at boot
const std::string& root();
// Changes each time the root is set, so that caches of resolved paths can tell they are old.
unsigned rootGeneration();

// "/var/mobile/x" -> "<root>/var/mobile/x". A path that would leave the folder (through "..")
// resolves to nothing (an empty text), and so does every path while no root is set.
std::string resolve(const std::string& phonePath);

// The platform's dynamic loader is dlopen itself: while a root is set, an absolute path given to
// it is a phone path and opens the file inside the folder.

}  // namespace device
