// The pool of accessory views (badges and what the extension shows on icons) that the home screen
// hands out and takes back. The controller (Legacy) or the icon manager (Modern) answers
// homescreenIconAccessoryViewMap with sharedAccessoryViewPool().
#pragma once

#include <memory>
#include <vector>

#include "runtime/objc.h"

// Runtime methods: viewOfClass: (Class) -> id  -- a recycled view of that class, or a new one made
//   with alloc + initWithFrame: CGRectZero (nil for a null class); recycleView: (id) -- takes a
//   view back (off its superview) for later use; a view already pooled is not pooled twice.
class SBIconAccessoryViewPool : public objc::Object {
public:
    size_t pooledCount() const { return m_pool.size(); }
    std::vector<objc::id> m_pool;
};
objc::Class SBIconAccessoryViewPoolClass();
std::shared_ptr<SBIconAccessoryViewPool> sharedAccessoryViewPool();
