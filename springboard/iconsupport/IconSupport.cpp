// IconSupport: an outside library of the home screen that other extensions register with, so
// that it keeps the icon layout apart for each of them. Loading the library registers its class.
#include <vector>

#include "platform/foundation/values.h"

using namespace objc;

namespace {

class ISIconSupport : public Object {
public:
    std::vector<std::string> m_extensions;
};

Class ISIconSupportClass() {
    static Class cls = [] {
        Class c = objc_defineClass<ISIconSupport>("ISIconSupport", NSObjectClass());
        class_defineClassMethod(c, "sharedInstance"_sel, imp([](ClassObject* self, SEL) -> id {
                                    static id shared = make(self);
                                    return shared;
                                }));
        // Registers an extension by name; true when it was not registered yet.
        class_defineMethod(c, "addExtension:"_sel, imp([](ISIconSupport* self, SEL, Object* name) {
                               const std::string& text = ns::text(name);
                               for (const std::string& known : self->m_extensions)
                                   if (known == text) return false;
                               self->m_extensions.push_back(text);
                               return true;
                           }));
        class_defineMethod(c, "extensions"_sel,
                           imp([](ISIconSupport* self, SEL) -> id { return ns::strings(self->m_extensions); }));
        return c;
    }();
    return cls;
}

[[maybe_unused]] const Class kRegistered = ISIconSupportClass();

}  // namespace
