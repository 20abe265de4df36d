// The icon model: the root folder and the icon of every installed app.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/objc.h"
#include "springboard/model/SBFolder.h"
#include "springboard/model/SBIcon.h"

// rootFolder -> SBRootFolder, leafIcons -> NSArray of SBApplicationIcon (bundle ID order),
// leafIconForIdentifier: (NSString) -> id (Modern only), applicationIconForBundleIdentifier:
// (NSString) -> id (Legacy only), checkModelConsistency (verifies the lists; counted).
// An icon of a hidden app is in leafIcons but in no list.
class SBIconModel : public objc::Object {
public:
    const SBRootFolderRef& rootFolder() const { return m_rootFolder; }
    SBApplicationIconRef icon(const std::string& bundleID) const;

    SBRootFolderRef m_rootFolder;
    std::map<std::string, SBApplicationIconRef> m_leafIcons;
};
objc::Class SBIconModelClass();

namespace springboard {

// The running host's icon model (what SBIconController model / SBHIconManager iconModel answer).
std::shared_ptr<SBIconModel> iconModel();

// How many times checkModelConsistency ran, and what it checks: every icon in one list at most,
// no list above its capacity. The faults found, empty when consistent.
int modelConsistencyChecks();
std::vector<std::string> verifyIconModel(const SBIconModel& model);

struct IconState;
// Builds the model at boot: the applications (with their badges), an icon for each made with
// alloc + initWithApplication:, placed as the layout says through the lists' insert selectors;
// unnamed apps go to the first free place, names not installed or hidden are left out.
void buildIconModel(const std::vector<SBApplicationRef>& apps, const IconState& state,
                    const std::map<std::string, id>& badges);

// Install and uninstall as the system does. install writes Applications/<Name>.app/Info.plist,
// adds the application and places its icon at the first free place; false with a message when
// the ID is already installed or the bundle cannot be written. uninstall sends completeUninstall
// to the app's icon and writes the layout; false when the ID is not installed.
bool installApplication(const std::string& bundleID, const std::string& name, const std::string& category,
                        std::string* error = nullptr);
bool uninstallApplication(const std::string& bundleID, std::string* error = nullptr);

}  // namespace springboard
