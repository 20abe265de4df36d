// The home screen's search gesture: a downward pan on a page reveals search unless some reason
// has disabled it; revealAnimated: reveals it whatever the reasons.
#pragma once

#include <map>
#include <string>

#include "runtime/objc.h"

// Runtime methods: init -> id; setDisabled:forReason: (bool, id NSString); isDisabled -> bool;
// revealAnimated: (bool) -- shows search; resetAnimated: (bool) -- hides it; isRevealed -> bool;
// handleSearchPan: (id UIPanGestureRecognizer) -- the host's own pan on the page scroll view.
class SBSearchGesture : public objc::Object {
public:
    bool isDisabled() const;
    bool isRevealed() const { return m_revealed; }

    std::map<std::string, bool> m_disabledReasons;
    bool m_initialized = false;
    bool m_revealed = false;
    bool m_panRevealed = false;  // the running pan has revealed search already
    int m_reveals = 0;
    objc::weak_id m_pan;  // the host's pull-down pan on the pages, whose delegate this is
};
objc::Class SBSearchGestureClass();
