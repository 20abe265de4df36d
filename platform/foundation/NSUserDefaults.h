// User defaults with an explicit domain, one binary property-list file per domain in the
// device's Preferences folder. Reads are served from memory; a change that another process makes
// to a domain file is seen by the next read, without reading the file on every read. A write
// changes one key and keeps every other key as it stands on disk, and replaces the file
// atomically.
#pragma once

#include <string>

#include "platform/foundation/values.h"

// standardUserDefaults, objectForKey:inDomain: (NSString, NSString) -> id,
// setObject:forKey:inDomain: (id, NSString, NSString), removeObjectForKey:inDomain:,
// synchronize -> bool
class NSUserDefaults : public objc::Object {};
objc::Class NSUserDefaultsClass();

namespace defaults {

// A domain name is a plain file name that is not hidden: not empty, no "/" or NUL, no "." first.
bool isValidDomainName(const std::string& domain);

// "<root>/var/mobile/Library/Preferences/<domain>.plist"; empty for a domain name that is not
// valid.
std::string domainPath(const std::string& domain);

// Thread-safe. Null when the key is absent. A change another program completed before the call
// is seen; on the main thread inside a turn of the run loop, one completed before the turn began
// (this process's own writes are seen at once). In the steady state a hash lookup of the domain,
// one atomic test of the domain's "changed on disk" flag and a lookup of the key, and a read of
// the folder's change notices (a system call) once per turn on the main thread, at every read
// elsewhere.
id read(const std::string& domain, const std::string& key);
ns::Dictionary readDomain(const std::string& domain);
// Null removes. False (with a message on stderr) when the file cannot be written, or when the
// file on disk is not a readable dictionary, which the write would otherwise destroy. Takes the
// notices in as read does: a value memory holds already is not written (on the main thread
// inside a turn, memory as of the turn's start plus its own writes); any other value is written
// over the file as it stands on disk.
bool write(const std::string& domain, const std::string& key, const id& value, std::string* error = nullptr);

// The change of one key in a domain file, as every writer of a domain makes it, this process's
// and the settings tool alike: under the file's lock, the file read as it stands, the key set
// (null removes it) and the file replaced, so that concurrent writers of other keys lose
// nothing. The file is left alone when it holds the value already (*changed false) and when it
// is unreadable or no dictionary, which the write would otherwise destroy. The folder must exist.
bool writeKeyToFile(const std::string& path, const std::string& key, const id& value, bool* changed,
                    std::string* error);

// Takes in, on the calling thread, the change notices the system has queued for the
// Preferences folder (reads and writes do so as told above).
void synchronize();

// A file this process wrote (the property-list writer calls it): the domain it holds, if any,
// is read again at its next read.
void noteFileWritten(const std::string& path);

}  // namespace defaults
