// The stack tests drive cairn-sim as a user does: a device folder on disk, a script of touches
// and settings, and the dumps it prints, read as JSON.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "springboard/SpringBoard.h"

namespace stacks {

using nlohmann::json;

struct SimResult {
    int status = -1;
    std::string out, err;
    std::vector<json> dumps;  // one per `dump` line of the script
};

// Grid steps of the default device: cells 87 apart across, 90 down.
inline constexpr double kH = 87;
inline constexpr double kV = 90;

// A temporary folder with a sample device written by `cairn-sim init`, removed at the end.
class SimDevice {
public:
    SimDevice();
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    const std::filesystem::path& path() const { return m_device; }

    // Replaces the layout by one whose first page is full to 20 of 24 places, with no folder:
    // the sample page's 17 apps in order, then calculator, compass and voice memos; the rest of
    // the apps on the second page.
    void useTwentyIconPage();

    // Runs a script on the device with the given options (--host, --rtl, ...).
    SimResult run(const std::string& script, const std::vector<std::string>& options = {}) const;

private:
    std::filesystem::path m_dir, m_device;
};

// In this process (each test case has one of its own): a sample device in a temporary folder,
// the extension's settings written to its domain file, then the home screen booted with the
// extension loaded. Fails the test on an error.
class BootedDevice {
public:
    BootedDevice(springboard::Generation generation, const json& settings);
    ~BootedDevice();
    BootedDevice(const BootedDevice&) = delete;
    BootedDevice& operator=(const BootedDevice&) = delete;

    const std::filesystem::path& path() const { return m_device; }

    // Does the script's actions in the home screen booted here, each followed by the main queue
    // settling, as cairn-sim does ("restart" excepted: see runAfterRestart). False with the
    // line and the message at the first action that cannot be done.
    bool perform(const std::string& script, std::string* error);
    // The state now, as a `dump` line prints it.
    json dump() const;
    // The home screen booted again from the device's files, in a cairn-sim process of its own on
    // the same host generation, running the script there.
    SimResult runAfterRestart(const std::string& script = "dump\n") const;

private:
    springboard::Generation m_generation;
    std::filesystem::path m_dir, m_device;
};
springboard::Generation generationNamed(const std::string& host);

// Writes the extension's settings domain file of a device, as the settings tool leaves it.
bool writeSettings(const std::filesystem::path& device, const json& settings, std::string* error);

// `defaults write` of the stacks list, then `restart` so that start-up reads it.
std::string withStacks(const json& stacks);

// Lookups in a dump.
const json* listOf(const json& dump, const std::string& kind, int index = 0);
const json* iconIn(const json& list, const std::string& bundleID);
// The icon showing the app in any list, and the kind of that list; null when on none.
const json* findIcon(const json& dump, const std::string& bundleID, std::string* kind = nullptr);
bool onAnyList(const json& dump, const std::string& bundleID);
const json* subiconAt(const json& dump, int position);

}  // namespace stacks
