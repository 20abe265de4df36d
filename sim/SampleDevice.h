// The sample device that `cairn-sim init` writes: about thirty apps on two pages, a dock of four,
// a folder of four, one hidden app and a few badges, with the extension installed under the
// install prefix.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct SampleApp {
    std::string bundleID;
    std::string name;      // display name and folder name (<name>.app)
    std::string category;  // LSApplicationCategoryType
    bool hidden = false;
};

const std::vector<SampleApp>& sampleApps();

// Writes the device into `folder`, which must be missing or empty: the whole device is built in
// a sibling folder first and moved into place, so a failure leaves nothing behind. False with a
// message otherwise.
bool writeSampleDevice(const std::string& folder, std::string* error);

// Where the extension and its images come from (the built library and the source images);
// overridable for tests of init itself.
struct ExtensionSources {
    std::string library;    // libcairn.so
    std::string resources;  // folder with plus.png, edit_overlay.png, selected_overlay.png
    std::string prefix;     // "" or "/var/jb"
};
ExtensionSources builtExtension();
bool writeSampleDevice(const std::string& folder, const ExtensionSources& sources, std::string* error);

}  // namespace sim
