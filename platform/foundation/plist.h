// Property lists on disk: binary on write, binary or XML on read. Binary ones are read and
// written by bplist.h; XML ones go through libplist.
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/values.h"

namespace ns {

// What one read may build, so that no file can make a reader run out of memory or stack: a file
// past a limit is unreadable, and a value past one cannot be written.
inline constexpr int kMaxNesting = 512;                    // containers inside containers
inline constexpr uint64_t kMaxValues = uint64_t{1} << 21;  // values, each shared one as often as used
inline constexpr uint64_t kMaxBytes = uint64_t{64} << 20;  // the file, and the text and data it expands to

// The value of the file (dictionary, array, string, number, boolean, date, data), or null with
// a message in *error naming the file when it is missing or unreadable.
id readPropertyList(const std::string& path, std::string* error = nullptr);
id parsePropertyList(const std::string& bytes, std::string* error = nullptr);

// Writes atomically: a temporary file in the same folder, checked to read back as the value,
// then a rename. False, with a message, when the value cannot be stored (no property-list value,
// text that is not UTF-8, past a limit) or the file cannot be written; the old file then stays.
bool writePropertyList(const std::string& path, const id& value, std::string* error = nullptr, bool binary = true);

// An advisory lock beside a file (".NAME.lock" in its folder) that excludes every other holder,
// in this process or another, until it is released. Whoever reads a file, changes it and writes
// it back holds it across all three; writePropertyList takes it for its own writing unless the
// calling thread holds it already. The folder must exist.
class FileLock {
public:
    enum class Wait { UntilFree, No };
    explicit FileLock(const std::string& path, Wait wait = Wait::UntilFree);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return m_held; }
    const std::string& error() const { return m_error; }  // why it is not held

private:
    std::string m_path;
    int m_fd = -1;
    bool m_held = false, m_nested = false;
    std::string m_error;
};

// Removes the temporary files that writers stopped mid-write left in the folder (".NAME.XXXXXX"
// beside NAME), each once its file's lock shows that no writer is at work on it.
void removeLeftoverTemporaryFiles(const std::string& folder);

std::string xmlPropertyList(const id& value);  // for messages and tests; "" when it has no XML form

}  // namespace ns
