#include "indicators/GrabberAccessoryView.h"

#include "core/Host.h"
#include "core/State.h"

using namespace objc;

namespace cairn {

Class CRGrabberAccessoryViewClass() {
    static Class cls = [] {
        Class c = objc_defineClass<CRGrabberAccessoryView>("CRGrabberAccessoryView", hostClass<"UIImageView">());
        class_defineMethod(c, "initWithFrame:"_sel, imp([](CRGrabberAccessoryView* self, SEL cmd, CGRect frame) -> id {
                               id view = sendSuper<id>(self, CRGrabberAccessoryViewClass(), cmd, frame);
                               if (view && ns::text(visualIndicator) == "grabbers") {
                                   id white = send<id>(hostClass<"UIColor">(), "colorWithWhite:alpha:"_sel, 1.0, 0.8);
                                   send(view, "setBackgroundColor:"_sel, white);
                               }
                               return view;
                           }));
        class_defineMethod(c, "prepareForReuse"_sel, imp([](CRGrabberAccessoryView*, SEL) {}));
        class_defineMethod(c, "configureForIcon:height:"_sel,
                           imp([](CRGrabberAccessoryView* self, SEL, Object* bundleID, double height) {
                               const std::string& style = ns::text(visualIndicator);
                               if (style == "grabbers") {
                                   send(send<id>(self, "layer"_sel), "setCornerRadius:"_sel, height);
                               } else if (style == "previews") {
                                   id screen = send<id>(hostClass<"UIScreen">(), "mainScreen"_sel);
                                   id image = send<id>(hostClass<"UIImage">(),
                                                       "_applicationIconImageForBundleIdentifier:format:scale:"_sel,
                                                       bundleID, int32_t{2}, send<double>(screen, "scale"_sel));
                                   send(self, "setImage:"_sel, image);
                               }
                           }));
        return c;
    }();
    return cls;
}

}  // namespace cairn
