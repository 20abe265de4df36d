/*
 * Answers which installed apps may show a badge, working from a stored list that names only the
 * disabled ones. The free functions read that list afresh through user defaults, and
 * setBadgingEnabled writes it back whole. The object's displayIDsWithBadgingEnabled subtracts the
 * same list from the installed apps and keeps the result until its inputs change. The object
 * becomes reachable through notificationDefaults() once it has received _bindAndRegisterDefaults.
 */
#include "springboard/model/SBNotificationDefaults.h"

#include <algorithm>
#include <unordered_set>

#include "platform/foundation/NSUserDefaults.h"
#include "springboard/model/SBApplication.h"

using namespace objc;

namespace {

std::shared_ptr<SBNotificationDefaults>& defaultsSlot() {
    static std::shared_ptr<SBNotificationDefaults> object;
    return object;
}

// The setting, read with names made once: badge queries ask for it often.
id disabledSetting() {
    static const std::string domain = springboard::kSpringBoardDomain, key = springboard::kBadgingDisabledKey;
    return defaults::read(domain, key);
}

std::vector<std::string> disabledIDs() {
    std::vector<std::string> out;
    id setting = disabledSetting();
    // A setting that is absent or not an array gives an empty list, so every app counts as
    // enabled; entries that are not strings are passed over.
    if (auto* list = ns::asArray(setting))
        for (const id& v : *list)
            if (ns::asString(v)) out.push_back(ns::text(v));
    return out;
}

}  // namespace

Class SBNotificationDefaultsClass() {
    static Class c = [] {
        Class k = objc_defineClass<SBNotificationDefaults>("SBNotificationDefaults", NSObjectClass());
        class_defineMethod(k, "_bindAndRegisterDefaults"_sel, imp([](SBNotificationDefaults* self, SEL) {
                               self->m_registered = true;
                               defaultsSlot() = self->selfAs<SBNotificationDefaults>();
                           }));
        // Made again only when the setting or the installed apps change: badge queries ask often.
        class_defineMethod(k, "displayIDsWithBadgingEnabled"_sel, imp([](SBNotificationDefaults* self, SEL) -> id {
                               id setting = disabledSetting();
                               const auto& controller = springboard::applicationController();
                               // m_enabled is tested first, so the first call builds the set even
                               // when the setting is null and the change counter is still 0.
                               if (self->m_enabled && self->m_enabledSetting == setting &&
                                   self->m_enabledAppChanges == controller->changes())
                                   return self->m_enabled;
                               std::vector<std::string> disabledList = disabledIDs();
                               // Hashed once, so that each installed app costs one lookup instead
                               // of a scan of the list.
                               std::unordered_set<std::string> disabled(disabledList.begin(), disabledList.end());
                               std::vector<id> enabled;
                               for (const auto& app : controller->applications())
                                   if (!disabled.count(app->bundleIdentifier()))
                                       enabled.push_back(ns::str(app->bundleIdentifier()));
                               self->m_enabled = ns::set(std::move(enabled));
                               self->m_enabledSetting = setting;
                               self->m_enabledAppChanges = controller->changes();
                               return self->m_enabled;
                           }));
        return k;
    }();
    return c;
}

namespace springboard {

std::shared_ptr<SBNotificationDefaults> notificationDefaults() { return defaultsSlot(); }

bool isBadgingEnabled(const std::string& bundleID) {
    std::vector<std::string> disabled = disabledIDs();
    return std::find(disabled.begin(), disabled.end(), bundleID) == disabled.end();
}

bool setBadgingEnabled(const std::string& bundleID, bool enabled) {
    std::vector<std::string> disabled = disabledIDs();
    bool listed = std::find(disabled.begin(), disabled.end(), bundleID) != disabled.end();
    // Nothing to write when the list already agrees: enabling an unlisted app compares false with
    // false and returns true at once.
    if (listed == !enabled) return true;
    // Erasing drops every copy of the ID, while adding happens only when it is unlisted, so no
    // duplicate arises here.
    if (enabled)
        std::erase(disabled, bundleID);
    else
        disabled.push_back(bundleID);
    return defaults::write(kSpringBoardDomain, kBadgingDisabledKey, ns::strings(disabled));
}

}  // namespace springboard
