/*
 * Supplies the view that addGrabber takes from the host's pool for one occupied slot. The class is
 * built at runtime on first request, and its initialiser and configureForIcon:height: both branch
 * on indicatorStyle. The colour is set once at creation, while the corner radius or icon image is
 * set at each configuration.
 */
#include "indicators/GrabberAccessoryView.h"

#include "core/Classes.h"
#include "core/State.h"

using namespace objc;

namespace cairn {

IndicatorStyle indicatorStyle() {
    static id read;  // held, so that no other object takes its address
    // Tells a first call from a nil visualIndicator: read starts out nil too, so comparing the two
    // alone would return Other before any text was looked at.
    static bool known = false;
    static IndicatorStyle style = IndicatorStyle::Other;
    if (known && visualIndicator == read) return style;
    read = visualIndicator;
    known = true;
    std::string_view name = textView(read);
    style = name == "grabbers"   ? IndicatorStyle::Grabbers
            : name == "previews" ? IndicatorStyle::Previews
            : name == "none"     ? IndicatorStyle::None
                                 : IndicatorStyle::Other;
    return style;
}

namespace {

id initWithFrame(Object* self, SEL cmd, CGRect frame) {
    id view = superSend<id>(CRGrabberAccessoryViewClass(), self, cmd, frame);
    if (view && indicatorStyle() == IndicatorStyle::Grabbers) {
        // One colour for all: a colour never changes, and each would be made alike.
        static const id white = send<id>(hostClass<"UIColor">(), "colorWithWhite:alpha:"_sel, 1.0, 0.8);
        send(view, "setBackgroundColor:"_sel, white);
    }
    return view;
}

void configureForIcon(Object* self, SEL, Object* bundleID, double height) {
    IndicatorStyle style = indicatorStyle();
    if (style == IndicatorStyle::Grabbers) {
        // addGrabber passes 4 times the icon scale, so at scale 1 the radius is 4, the same
        // distance the bar sticks out past the icon's edge.
        send(send<id>(self, "layer"_sel), "setCornerRadius:"_sel, height);
    } else if (style == IndicatorStyle::Previews) {
        id screen = send<id>(hostClass<"UIScreen">(), "mainScreen"_sel);
        id image = send<id>(hostClass<"UIImage">(), "_applicationIconImageForBundleIdentifier:format:scale:"_sel,
                            bundleID, int32_t{2}, send<double>(screen, "scale"_sel));
        send(self, "setImage:"_sel, image);
    }
}

}  // namespace

Class CRGrabberAccessoryViewClass() {
    static const Class cls = [] {
        Class c = allocateClass("UIImageView", "CRGrabberAccessoryView");
        class_addMethod(c, "initWithFrame:"_sel, imp(&initWithFrame), "@@:{CGRect={CGPoint=dd}{CGSize=dd}}");
        class_addMethod(c, "prepareForReuse"_sel, imp([](Object*, SEL) {}), "v@:");
        // The encoding must match the C++ signature: void return, self, selector, object, double.
        class_addMethod(c, "configureForIcon:height:"_sel, imp(&configureForIcon), "v@:@d");
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

}  // namespace cairn
