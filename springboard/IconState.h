// The icon layout on disk: var/mobile/Library/SpringBoard/IconState.plist. buttonBar is the
// dock's bundle IDs; iconLists the pages, each an array of bundle IDs or folder dictionaries
// {displayName, listType "folder", iconLists}.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/values.h"

class SBRootFolder;

namespace springboard {

inline constexpr const char* kIconStatePath = "/var/mobile/Library/SpringBoard/IconState.plist";

struct IconStateEntry {
    std::string bundleID;  // empty for a folder
    bool isFolder = false;
    std::string folderName;
    std::vector<std::vector<IconStateEntry>> folderLists;
};

struct IconState {
    std::vector<std::string> dock;
    std::vector<std::vector<IconStateEntry>> pages;
};

// Reads the file. A missing file gives an empty layout and *present false; an unreadable or
// malformed one gives false with a message naming the file.
bool readIconState(IconState* state, bool* present, std::string* error);

// The layout of the root folder in the file's form, and writing it atomically.
id iconStatePropertyList(const SBRootFolder& root);
bool writeIconState(const SBRootFolder& root, std::string* error = nullptr);

// Writes the running model's layout back (a no-op until the model is built at boot, and while
// writing is held during boot).
void layoutDidChange();
void setLayoutWritesHeld(bool held);
int iconStateWrites();  // how many times the file was written

}  // namespace springboard
