// The file manager and bundles, over the device folder.
#pragma once

#include "platform/foundation/values.h"

// defaultManager, fileExistsAtPath: (NSString phone path) -> bool, attributesOfItemAtPath:error:
// (NSString phone path, an error slot the model never fills: pass null) -> NSDictionary of NSFileType
// ("NSFileTypeDirectory", "NSFileTypeRegular", "NSFileTypeSymbolicLink", ...; a link is not followed), NSFileSize,
// NSFileModificationDate (NSDate), NSFilePosixPermissions, NSFileReferenceCount,
// NSFileSystemNumber and NSFileSystemFileNumber (NSNumber), or nil when there is no such item; read
// by messages (objectForKey:, valueForKey:, count), each value made when asked for
class NSFileManager : public objc::Object {};
objc::Class NSFileManagerClass();

// bundleWithPath: (NSString phone path) -> id or nil when the folder is missing (its identifier
// from its Info.plist), mainBundle (path "/", the identifier set at boot), bundlePath (the phone
// path), bundleIdentifier (nil when none), pathForResource:ofType: (name, type or nil) -> the phone
// path of "<bundle>/<name>.<type>", or nil when there is no such file
class NSBundle : public objc::Object {
public:
    std::string m_path;        // phone path
    std::string m_identifier;  // CFBundleIdentifier of its Info.plist, or set for the main bundle
};
objc::Class NSBundleClass();
void setMainBundleIdentifier(const std::string& identifier);  // the process's own, at boot
