/*
 * Inspects live objects whose classes may be missing or differ, without assuming a method exists
 * or what it returns. Each typed reader asks resultEncoding for the method's result type and sends
 * the message only with a matching C++ type; otherwise it answers empty. The view helpers list
 * what is shown in front-to-back order, so a search that stops at its first match finds the
 * topmost one.
 */
#include "sim/ObjectReader.h"

#include <functional>

#include "springboard/HomeScreen.h"

namespace sim {

namespace {

// Answers the first character of the encoding, or 0 when the method cannot be read. "i@:" gives
// 'i'; "v@:@" takes an argument and is refused, because the readers pass none.
char resultEncoding(const id& obj, SEL sel) {
    if (!obj || !objc::respondsToSelector(obj, sel)) return 0;
    const objc::Method* m = objc::class_getInstanceMethod(objc::object_getClass(obj.get()), sel);
    if (!m || !m->sig) return 0;
    std::string e = m->sig->encoding();
    // Only methods without arguments: the encoding is the result followed by "@:".
    if (e.size() < 3 || e.substr(e.size() - 2) != "@:") return 0;
    return e[0];
}

}  // namespace

std::optional<int64_t> readInteger(const id& obj, SEL sel) {
    switch (resultEncoding(obj, sel)) {
        case 'i':
            return objc::send<int32_t>(obj, sel);
        case 'I':
            return objc::send<uint32_t>(obj, sel);
        case 'q':
            return objc::send<int64_t>(obj, sel);
        case 'Q':
            // Values above the signed maximum wrap: the largest unsigned one reads as -1.
            return static_cast<int64_t>(objc::send<uint64_t>(obj, sel));
        case 'B':
            return objc::send<bool>(obj, sel) ? 1 : 0;
        default:
            return std::nullopt;
    }
}

std::optional<bool> readBool(const id& obj, SEL sel) {
    if (resultEncoding(obj, sel) == 'B') return objc::send<bool>(obj, sel);
    // Integer results also serve as flags, and any value but zero is true.
    if (auto i = readInteger(obj, sel)) return *i != 0;
    return std::nullopt;
}

id readObject(const id& obj, SEL sel) {
    // Without this test, an integer result would be taken for an object pointer.
    if (resultEncoding(obj, sel) != '@') return nullptr;
    return objc::send<id>(obj, sel);
}

std::optional<std::string> readString(const id& obj, SEL sel) {
    id v = readObject(obj, sel);
    if (auto* s = ns::asString(v)) return s->text();
    return std::nullopt;
}

id sharedInstanceOf(const char* className) {
    Class c = objc::objc_getClass(className);
    // Class methods live on the metaclass, so that is where the selector is looked up.
    if (!c || !objc::class_respondsToSelector(c->metaClass(), objc::sel_registerName("sharedInstance"))) return nullptr;
    return objc::send<id>(c, objc::sel_registerName("sharedInstance"));
}

std::vector<UIViewRef> viewsOnScreen() {
    std::vector<UIViewRef> out;
    std::function<void(const UIViewRef&)> walk = [&](const UIViewRef& v) {
        out.push_back(v);
        const auto& subs = v->subviews();
        // Subviews are stored back to front, hence the reverse walk. A view is listed before its
        // own subviews.
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) walk(*it);
    };
    auto windows = visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) walk(*it);
    return out;
}

bool isKind(const id& obj, const char* className) {
    Class c = objc::objc_getClass(className);
    return c && objc::isKindOfClass(obj, c);
}

CGRect screenFrameOf(const UIView* view) {
    if (!view) return CGRectMake(0, 0, 0, 0);
    return springboard::HomeScreen::shared().screenFrame(const_cast<UIView*>(view)->self());
}

CGPoint centreOf(CGRect r) { return CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2); }

}  // namespace sim
