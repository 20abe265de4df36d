/*
 * Lays out on disk the smallest device the controller tests can boot from: one app folder per
 * entry of defaultApps(), then the layout file naming all but one of them. Both kinds of file go
 * through the same helper, which throws on failure, so a test never starts from a half-written
 * device. The caller gets the root path, and nothing here deletes the folder afterwards.
 */
#include "springboard/tests/ControllerTestDevice.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "platform/foundation/plist.h"
#include "platform/foundation/values.h"

namespace springboard::controllertest {

namespace {

void write(const std::string& path, const id& value) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string error;
    if (!ns::writePropertyList(path, value, &error)) throw std::runtime_error(error);
}

}  // namespace

const std::vector<TestApp>& defaultApps() {
    static const std::vector<TestApp> apps = {
        {"com.test.phone", "Phone"}, {"com.test.safari", "Safari"}, {"com.test.mail", "Mail"},
        {"com.test.notes", "Notes"}, {"com.test.maps", "Maps"},     {"com.test.clock", "Clock"},
        {"com.test.music", "Music"},
    };
    return apps;
}

std::string makeTestDevice() {
    // mkdtemp replaces the six X's in place, so templ itself holds the finished path afterwards.
    std::string templ = (std::filesystem::temp_directory_path() / "sbcontrol-device-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a device folder");
    const std::string root = templ;
    for (const TestApp& app : defaultApps()) {
        write(root + "/Applications/" + app.name + ".app/Info.plist",
              ns::dictionary({{"CFBundleIdentifier", ns::str(app.bundleID)},
                              {"CFBundleDisplayName", ns::str(app.name)},
                              {"LSApplicationCategoryType", ns::str("public.app-category.utilities")}}));
    }
    // iconLists is a list of pages even in a folder, hence the array around the single page of two
    // apps.
    id folder = ns::dictionary({{"displayName", ns::str("Utilities")},
                                {"listType", ns::str("folder")},
                                {"iconLists", ns::array({ns::strings({"com.test.maps", "com.test.clock"})})}});
    // A page mixes plain bundle IDs with dictionaries, a dictionary standing for a folder at that
    // position.
    id page = ns::array({ns::str("com.test.mail"), ns::str("com.test.notes"), folder});
    write(root + "/var/mobile/Library/SpringBoard/IconState.plist",
          ns::dictionary(
              {{"buttonBar", ns::strings({"com.test.phone", "com.test.safari"})}, {"iconLists", ns::array({page})}}));
    return root;
}

}  // namespace springboard::controllertest
