/*
 * Registers the runtime classes for controls and buttons, and turns the touches a control receives
 * into control events. The touch methods update the tracking and highlight flags, then hand an
 * event mask to sendActions, which messages the control itself once per matching entry of
 * m_actions, so a subclass can override that one message to watch its actions. The receiver is the
 * entry's target or one found up the responder chain, and the selector's colons decide which
 * arguments it gets. Buttons add titles and images per state, looked up with the state bits the
 * control computes.
 */
#include <algorithm>

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"

using namespace objc::literals;
using objc::ClassObject;
using objc::imp;
using objc::Object;

namespace {

// State bits; with neither set the state is 0, the normal one. Both can be set at once:
// setHighlighted: does not look at m_enabled, so a disabled control can report 3.
inline constexpr uint64_t kStateHighlighted = 1 << 0;
inline constexpr uint64_t kStateDisabled = 1 << 1;

// A selector has one colon per argument, so "tap" gives 0, "tap:" gives 1 and "tap:event:" gives
// 2.
size_t argumentCount(SEL s) {
    std::string_view name = sel_getName(s);  // a null selector's placeholder has no colon
    return static_cast<size_t>(std::count(name.begin(), name.end(), ':'));
}

// Null when the object is nil or not a set, when the set is empty, or when its first member is not
// a touch.
UITouch* firstTouch(Object* touches) {
    auto* set = dynamic_cast<NSSet*>(touches);
    return set && set->count() ? dynamic_cast<UITouch*>(set->items().front().get()) : nullptr;
}

// Tested in the control's own coordinates. Without a touch the answer is false, so such an event
// counts as outside.
bool touchInside(UIControl* c, Object* touches) {
    UITouch* t = firstTouch(touches);
    return t && CGRectContainsPoint(c->bounds(), t->locationInView(c));
}

// An action without target goes up the responder chain to the first object that answers it.
id responderFor(UIControl* c, SEL action) {
    // Each view is asked before its view delegate, and both before the superview, so the nearest
    // responder wins. The control itself comes first.
    for (UIView* v = c; v; v = v->superview()) {
        if (objc::respondsToSelector(v, action)) return v->self();
        if (id vc = v->viewDelegate(); vc && objc::respondsToSelector(vc, action)) return vc;
    }
    // The application is the last resort; an empty id tells the caller to drop the action.
    id app = sharedApplication();
    return objc::respondsToSelector(app, action) ? app : id();
}

void sendActions(UIControl* c, uint64_t events, Object* event) {
    // An action may release the control, so it is held until the loop is done.
    id keep = c->self();
    // Actions can add or remove targets, which would invalidate iteration over m_actions. With the
    // copy, an entry removed by an earlier action is still sent in this pass.
    std::vector<UIControl::Action> actions = c->m_actions;
    for (const auto& a : actions) {
        // One shared bit is enough, and an entry matching several bits is still sent only once.
        if (!(a.events & events)) continue;
        id target = a.target.lock();
        objc::send(keep, "sendAction:to:forEvent:"_sel, a.action, target, event);
    }
}

}  // namespace

Class UIControlClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UIControl>("UIControl", UIViewClass());
        class_defineMethod(k, "addTarget:action:forControlEvents:"_sel,
                           imp([](UIControl* self, SEL, Object* target, SEL action, uint64_t events) {
                               if (!action || !events) return;
                               // A target and action pair keeps one entry whose mask grows, so
                               // registering it twice for the same event still sends the action
                               // once.
                               for (auto& a : self->m_actions)
                                   if (a.target.lock().get() == target && a.action == action) {
                                       a.events |= events;
                                       return;
                                   }
                               // The target is held weakly, so the control does not keep it alive.
                               // An empty reference stands for the responder chain.
                               self->m_actions.push_back({target ? target->self() : weak_id(), action, events});
                           }));
        // A nil target or null action matches every entry, as on the platform.
        class_defineMethod(k, "removeTarget:action:forControlEvents:"_sel,
                           imp([](UIControl* self, SEL, Object* target, SEL action, uint64_t events) {
                               // Only the given bits go: an entry with mask 5 from which 1 is
                               // removed stays with 4.
                               for (auto& a : self->m_actions)
                                   if ((!target || a.target.lock().get() == target) && (!action || a.action == action))
                                       a.events &= ~events;
                               std::erase_if(self->m_actions, [](const UIControl::Action& a) { return a.events == 0; });
                           }));
        class_defineMethod(k, "allControlEvents"_sel, imp([](UIControl* self, SEL) {
                               uint64_t all = 0;
                               for (const auto& a : self->m_actions) all |= a.events;
                               return all;
                           }));
        // There is no event behind these sends, so an action with two arguments gets nil as its
        // second.
        class_defineMethod(k, "sendActionsForControlEvents:"_sel,
                           imp([](UIControl* self, SEL, uint64_t events) { sendActions(self, events, nullptr); }));
        // The action takes no argument, the sender, or the sender and the event.
        class_defineMethod(k, "sendAction:to:forEvent:"_sel,
                           imp([](UIControl* self, SEL, SEL action, Object* target, Object* event) {
                               if (!action) return;
                               // A given target is messaged without asking whether it responds;
                               // only the search checks that.
                               id to = target ? target->self() : responderFor(self, action);
                               if (!to) return;
                               switch (argumentCount(action)) {
                                   case 0:
                                       objc::send(to, action);
                                       break;
                                   case 1:
                                       objc::send(to, action, self);
                                       break;
                                   default:
                                       objc::send(to, action, self, event);
                                       break;
                               }
                           }));
        class_defineMethod(k, "isEnabled"_sel, imp([](UIControl* self, SEL) { return self->m_enabled; }));
        class_defineMethod(k, "setEnabled:"_sel, imp([](UIControl* self, SEL, bool e) {
                               self->m_enabled = e;
                               // Disabling during a touch ends tracking, so the later move, lift
                               // or cancel returns early and sends nothing.
                               if (!e) self->m_tracking = self->m_highlighted = false;
                           }));
        class_defineMethod(k, "isTracking"_sel, imp([](UIControl* self, SEL) { return self->m_tracking; }));
        class_defineMethod(k, "isHighlighted"_sel, imp([](UIControl* self, SEL) { return self->m_highlighted; }));
        class_defineMethod(k, "setHighlighted:"_sel,
                           imp([](UIControl* self, SEL, bool h) { self->m_highlighted = h; }));
        class_defineMethod(k, "state"_sel, imp([](UIControl* self, SEL) {
                               return (self->m_highlighted ? kStateHighlighted : 0) |
                                      (self->m_enabled ? 0 : kStateDisabled);
                           }));
        // A control keeps the touches it tracks to itself.
        class_defineMethod(k, "touchesBegan:withEvent:"_sel, imp([](UIControl* self, SEL, Object*, Object* event) {
                               // Tracking stays off here, so the rest of this touch is ignored as
                               // well, even if the control is enabled meanwhile.
                               if (!self->m_enabled) return;
                               // Set before the actions go out, so that an action reading state
                               // finds the control highlighted.
                               self->m_tracking = self->m_highlighted = true;
                               sendActions(self, UIControlEventTouchDown, event);
                           }));
        class_defineMethod(
            k, "touchesMoved:withEvent:"_sel, imp([](UIControl* self, SEL, Object* touches, Object* event) {
                if (!self->m_tracking) return;
                bool inside = touchInside(self, touches);
                // Tracking goes on outside the bounds, so a finger that slides back in highlights
                // the control again.
                self->m_highlighted = inside;
                sendActions(self, inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside, event);
            }));
        class_defineMethod(
            k, "touchesEnded:withEvent:"_sel, imp([](UIControl* self, SEL, Object* touches, Object* event) {
                if (!self->m_tracking) return;
                // Cleared before sending, so that an action sees the touch as over.
                self->m_tracking = self->m_highlighted = false;
                bool inside = touchInside(self, touches);
                sendActions(self, inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside, event);
            }));
        // A cancelled touch sends neither of the touch-up events, so an action registered for
        // those does not run.
        class_defineMethod(k, "touchesCancelled:withEvent:"_sel, imp([](UIControl* self, SEL, Object*, Object* event) {
                               if (!self->m_tracking) return;
                               self->m_tracking = self->m_highlighted = false;
                               sendActions(self, UIControlEventTouchCancel, event);
                           }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The entry for a state, falling back to the normal state's, as on the platform.
id forState(const std::map<uint64_t, id>& m, uint64_t state) {
    // The combination is matched whole: with entries for 0 and 1, state 3 gets the entry for 0,
    // not the one for 1.
    if (auto it = m.find(state); it != m.end()) return it->second;
    if (auto it = m.find(0); it != m.end()) return it->second;
    return {};
}

}  // namespace

Class UIButtonClass() {
    static Class c = [] {
        Class k = objc::objc_defineClass<UIButton>("UIButton", UIControlClass());
        class_defineClassMethod(k, "buttonWithType:"_sel, imp([](ClassObject* cls, SEL, int64_t type) -> id {
                                    // Allocated from the receiving class, so a subclass gets its
                                    // own kind. Its initWithFrame: runs before the type is stored.
                                    id b = objc::send<id>(objc::alloc(cls), "initWithFrame:"_sel, CGRectZero);
                                    if (auto* button = dynamic_cast<UIButton*>(b.get())) button->m_buttonType = type;
                                    return b;
                                }));
        class_defineMethod(k, "buttonType"_sel, imp([](UIButton* self, SEL) { return self->m_buttonType; }));
        class_defineMethod(k, "setTitle:forState:"_sel, imp([](UIButton* self, SEL, Object* title, uint64_t state) {
                               // A nil title removes the entry, so that state falls back to the
                               // normal title again.
                               if (title)
                                   self->m_titles[state] = title->self();
                               else
                                   self->m_titles.erase(state);
                               // m_title mirrors the normal state's title as plain text, whichever
                               // state was just changed.
                               self->m_title = ns::text(forState(self->m_titles, 0));
                           }));
        class_defineMethod(k, "titleForState:"_sel, imp([](UIButton* self, SEL, uint64_t state) -> id {
                               return forState(self->m_titles, state);
                           }));
        class_defineMethod(k, "currentTitle"_sel, imp([](UIButton* self, SEL) -> id {
                               // The state is asked for by message, so a subclass that overrides
                               // it also chooses the title.
                               return forState(self->m_titles, objc::send<uint64_t>(self, "state"_sel));
                           }));
        class_defineMethod(k, "setImage:forState:"_sel, imp([](UIButton* self, SEL, Object* image, uint64_t state) {
                               if (image)
                                   self->m_images[state] = image->self();
                               else
                                   self->m_images.erase(state);
                           }));
        class_defineMethod(k, "imageForState:"_sel, imp([](UIButton* self, SEL, uint64_t state) -> id {
                               return forState(self->m_images, state);
                           }));
        return k;
    }();
    return c;
}
