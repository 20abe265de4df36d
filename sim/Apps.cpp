/*
 * Works out where each installed app stands by joining three readings of the device's files on the
 * bundle ID: the installed apps, the saved icon layout and the stacks in the settings domain.
 * listApps points the platform at the device before the two springboard readers run, since they
 * take no path themselves. The first reading that fails ends the call with its message.
 * appsCommand prints only once the list is complete, so a failure leaves no partial table on
 * stdout.
 */
#include "sim/Apps.h"

#include <filesystem>
#include <iostream>
#include <map>

#include "platform/foundation/device.h"
#include "platform/platform.h"
#include "sim/Defaults.h"
#include "springboard/IconState.h"
#include "springboard/model/SBApplication.h"

namespace sim {

namespace {

constexpr const char* kCategoryPrefix = "public.app-category.";

// "public.app-category.games" becomes "games", and a category without the prefix passes through
// whole. The "-" keeps the column filled when the rows are split at tabs.
std::string shortCategory(const std::string& category) {
    if (category.empty()) return "-";
    if (category.rfind(kCategoryPrefix, 0) == 0) return category.substr(std::string(kCategoryPrefix).size());
    return category;
}

// Where each bundle ID stands in the layout file.
std::map<std::string, std::string> layoutPlaces(const springboard::IconState& state) {
    // emplace keeps the first place found for an ID, so the dock wins over a page and an earlier
    // page over a later one.
    std::map<std::string, std::string> places;
    for (const std::string& id : state.dock) places.emplace(id, "dock");
    for (size_t page = 0; page < state.pages.size(); page++) {
        const std::string where = "page " + std::to_string(page);
        for (const auto& entry : state.pages[page]) {
            if (!entry.isFolder) {
                places.emplace(entry.bundleID, where);
                continue;
            }
            for (const auto& list : entry.folderLists)
                for (const auto& inner : list)
                    if (!inner.isFolder) places.emplace(inner.bundleID, "folder " + entry.folderName + " on " + where);
        }
    }
    return places;
}

// Sub-app -> its parent, from the stacks list of the settings domain, while stacks are on.
std::map<std::string, std::string> stackParents(const std::string& device, std::string* error, bool* ok) {
    std::map<std::string, std::string> parents;
    *ok = true;
    bool present = false;
    // A missing file gives an empty dictionary, which means no stacks and is no error. Only null
    // makes *ok false.
    ns::Dictionary settings = readDomainFile(domainFile(device, "com.hollowpine.cairn"), &present, error);
    if (!settings) {
        *ok = false;
        return parents;
    }
    // Stacks count as on unless `enabled` is a number that reads as false; an absent key leaves
    // them on.
    if (auto* enabled = dynamic_cast<NSNumber*>(settings->get("enabled").get()); enabled && !enabled->boolValue())
        return parents;
    auto* stacks = ns::asArray(settings->get("cairnFolders"));
    if (!stacks) return parents;
    for (const id& s : *stacks) {
        auto* stack = ns::asArray(s);
        // The first element is the parent and the rest are its sub-apps: [A, B, C] gives B -> A
        // and C -> A. A list of one stacks nothing.
        if (!stack || stack->count() < 2) continue;
        std::string parent = ns::text(stack->at(0));
        for (size_t i = 1; i < stack->count(); i++)
            if (std::string app = ns::text(stack->at(i)); !app.empty()) parents.emplace(app, parent);
    }
    return parents;
}

}  // namespace

bool listApps(const std::string& device, std::vector<AppEntry>* apps, std::string* error) {
    platform::load();
    device::setRoot(device);
    std::vector<SBApplicationRef> installed;
    if (!springboard::readInstalledApplications(&installed, error)) return false;
    springboard::IconState state;
    bool present = false;
    if (!springboard::readIconState(&state, &present, error)) return false;
    bool ok = false;
    std::map<std::string, std::string> parents = stackParents(device, error, &ok);
    if (!ok) return false;
    std::map<std::string, std::string> places = layoutPlaces(state);

    // The order of the tests decides when several apply: hidden comes before stacked, and stacked
    // before the layout. A sub-app that also has a place in the layout is therefore listed under
    // its parent.
    for (const SBApplicationRef& app : installed) {
        const std::string& id = app->bundleIdentifier();
        std::string place;
        if (app->isHidden())
            place = "hidden";
        else if (auto parent = parents.find(id); parent != parents.end())
            place = "stacked under " + parent->second;
        else if (auto at = places.find(id); at != places.end())
            place = at->second;
        else
            place = "not placed yet (the home screen places it when it boots)";
        apps->push_back({id, app->displayName(), shortCategory(app->m_info ? app->m_info->category() : ""), place});
    }
    return true;
}

int appsCommand(const std::string& device) {
    std::error_code ec;
    // With the error_code, a path that cannot be examined answers false here instead of throwing.
    if (!std::filesystem::is_directory(device, ec)) {
        std::cerr << "cairn-sim: no device folder at " << device << "\n";
        return 1;
    }
    std::vector<AppEntry> apps;
    std::string error;
    if (!listApps(std::filesystem::absolute(device, ec).string(), &apps, &error)) {
        std::cerr << "cairn-sim: " << error << "\n";
        return 1;
    }
    for (const AppEntry& a : apps)
        std::cout << a.bundleID << '\t' << a.name << '\t' << a.category << '\t' << a.place << '\n';
    std::cout.flush();
    return 0;
}

}  // namespace sim
