// The local notification centre.
#pragma once

#include <functional>

#include "platform/foundation/values.h"

// defaultCenter, addObserverForName:object:queue:usingBlock: (NSString, id, id,
// std::function<void(id)>) -> id observer token (the block runs inside the post when queue is
// nil), removeObserver: (token), postNotificationName:object: (NSString, id).
// The block receives an NSNotification (name, object).
class NSNotificationCenter : public objc::Object {};
class NSNotification : public objc::Object {
public:
    std::string m_name;
    id m_object;
};
objc::Class NSNotificationCenterClass();
objc::Class NSNotificationClass();
std::shared_ptr<NSNotificationCenter> defaultCenter();
