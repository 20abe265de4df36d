// The local notification centre.
#pragma once

#include <functional>

#include "platform/foundation/values.h"

// defaultCenter, addObserverForName:object:queue:usingBlock: (NSString, id, id,
// std::function<void(id)>) -> id observer token (the block runs inside the post when queue is
// nil; any other queue stands for the main queue: inside the post on the main thread, at the next
// turn from another thread), removeObserver: (token), postNotificationName:object: (NSString, id).
// A nil name observes every notification, a nil object every sender. Observers run in the order
// they were added; one added during a post waits for the next post, one removed during a post is
// not called by it. The block receives an NSNotification (name, object).
class NSNotificationCenter : public objc::Object {};
class NSNotification : public objc::Object {
public:
    std::string m_name;
    id m_object;
};
objc::Class NSNotificationCenterClass();
objc::Class NSNotificationClass();
std::shared_ptr<NSNotificationCenter> defaultCenter();
