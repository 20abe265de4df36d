// UIKit's view tree: responders, layers, views, windows and the screen, with the animation
// calls. Every method below that has a selector is also a runtime method, and UIKit itself sends
// the overridable ones (didMoveToWindow, hitTest:withEvent:, pointInside:withEvent:,
// layoutSubviews, touches...) through the runtime, so that a subclass or a replacement is seen.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/coregraphics/geometry.h"
#include "platform/foundation/values.h"
#include "platform/uikit/constants.h"
#include "runtime/objc.h"

using objc::Class;
using objc::id;
using objc::SEL;
using objc::weak_id;

class UIView;
class UIWindow;
using UIViewRef = std::shared_ptr<UIView>;
using UIWindowRef = std::shared_ptr<UIWindow>;

// ---------------------------------------------------------------------------------------------

// colorWithRed:green:blue:alpha:, colorWithWhite:alpha:, whiteColor, blackColor, clearColor,
// redColor
class UIColor : public objc::Object {
public:
    CGFloat m_red = 0, m_green = 0, m_blue = 0, m_alpha = 1;
};
Class UIColorClass();
std::shared_ptr<UIColor> makeColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a);

// boldSystemFontOfSize:, systemFontOfSize:
class UIFont : public objc::Object {
public:
    CGFloat m_pointSize = 17;
    bool m_bold = false;
};
Class UIFontClass();

// Core Animation's basic animation, as far as the host uses it: one value of a layer's key path
// ("transform.rotation.z" is drawn) from one number to another, repeated and reversed on the
// clock. It changes what is shown, never the layer's or the view's model values.
// Class method animationWithKeyPath: (NSString); keyPath, setFromValue:, setToValue: (NSNumber),
// duration, setDuration: (double), repeatCount, setRepeatCount: (float, HUGE_VALF forever),
// autoreverses, setAutoreverses:, beginTime, setBeginTime: (double, clock time; 0: when added),
// timeOffset, setTimeOffset: (double).
class CABasicAnimation : public objc::Object {
public:
    // The value shown at clock time t; none before it begins and once its repeats are over.
    std::optional<double> valueAt(double t) const;

    std::string m_keyPath;
    double m_from = 0, m_to = 0;
    double m_duration = 0.25;
    float m_repeatCount = 0;
    bool m_autoreverses = false;
    double m_beginTime = 0;
    double m_timeOffset = 0;
};
Class CABasicAnimationClass();

// cornerRadius, setCornerRadius:, zPosition, setZPosition:, masksToBounds, setMasksToBounds:,
// addAnimation:forKey: (a copy is kept, begun now unless it has a begin time),
// removeAnimationForKey:, removeAllAnimations, animationForKey:, animationKeys.
class CALayer : public objc::Object {
public:
    // The rotation its animations add to the view's transform at clock time t, in radians.
    double presentationRotation(double t) const;
    std::vector<std::pair<std::string, std::shared_ptr<CABasicAnimation>>> m_animations;

    CGFloat cornerRadius() const { return m_cornerRadius; }
    CGFloat zPosition() const { return m_zPosition; }
    bool masksToBounds() const { return m_masksToBounds; }
    UIView* view() const { return m_view; }

    CGFloat m_cornerRadius = 0;
    CGFloat m_zPosition = 0;
    bool m_masksToBounds = false;
    UIView* m_view = nullptr;  // the view that owns this layer; the layer never outlives it
};
Class CALayerClass();

// touchesBegan:withEvent:, touchesMoved:withEvent:, touchesEnded:withEvent:,
// touchesCancelled:withEvent: (each does nothing by default), nextResponder
class UIResponder : public objc::Object {};
Class UIResponderClass();

// ---------------------------------------------------------------------------------------------
// Animations. The animation block sets the final (model) values at once; each change of an
// animatable property inside a block is recorded so that the presentation value at time t can
// be computed. Animations are additive, as on the platform: the presentation value is the model
// value minus the remaining part of every running animation of that property.

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear, Spring };

enum class AnimatedProperty {
    CenterX,
    CenterY,
    Width,
    Height,
    Alpha,
    TransformA,
    TransformB,
    TransformC,
    TransformD,
    TransformTx,
    TransformTy
};

struct ViewAnimation {
    AnimatedProperty property;
    CGFloat from = 0, to = 0;
    double start = 0;     // clock time the animation begins (after its delay)
    double duration = 0;  // seconds
    AnimationCurve curve = AnimationCurve::EaseInOut;
    CGFloat damping = 1, velocity = 0;  // spring only

    // Fraction of the way from `from` to `to` at time t: 0 before start, 1 at and after the
    // end; a spring may overshoot 1 before it settles.
    double progress(double t) const;
};

// Progress of the curves, for t in [0, 1] of the duration.
double animationCurveValue(AnimationCurve curve, double t, CGFloat damping = 1, CGFloat velocity = 0,
                           double duration = 1);

// ---------------------------------------------------------------------------------------------

// Runtime methods (selector: C++ signature), all sent through the runtime by UIKit itself where
// a subclass may override them:
//   initWithFrame: (CGRect) -> id;  init -> id (frame zero)
//   frame, setFrame:, bounds, setBounds:, center, setCenter:, transform, setTransform:
//   alpha, setAlpha:, isHidden, setHidden:, isUserInteractionEnabled, setUserInteractionEnabled:
//   clipsToBounds, setClipsToBounds:, backgroundColor, setBackgroundColor:, maskView, setMaskView:
//   layer, tag, setTag:, autoresizingMask, setAutoresizingMask: (uint64_t)
//   superview, subviews (NSArray copy), window, addSubview:, insertSubview:atIndex: (int64_t),
//   removeFromSuperview, bringSubviewToFront:, sendSubviewToBack:, isDescendantOfView:
//   didMoveToWindow, didMoveToSuperview, willMoveToWindow:, layoutSubviews, setNeedsLayout,
//   layoutIfNeeded
//   convertPoint:toView:, convertPoint:fromView:, convertRect:toView:, convertRect:fromView:
//   hitTest:withEvent: (CGPoint, id) -> id; pointInside:withEvent: (CGPoint, id) -> bool
//   gestureRecognizers (NSArray copy), addGestureRecognizer:, removeGestureRecognizer:
//   _viewControllerForAncestor -> id (the nearest view controller up the tree, or nil)
//   also: willMoveToSuperview:, insertSubview:aboveSubview:, insertSubview:belowSubview:,
//   viewWithTag: (int64_t), autoresizesSubviews, setAutoresizesSubviews:, sizeToFit,
//   sizeThatFits: (CGSize) -> CGSize, setNeedsDisplay, nextResponder
//   instance variable "_gestureRecognizers" (NSArray of the recognisers)
// Class methods: animateWithDuration:animations:, animateWithDuration:animations:completion:,
//   animateWithDuration:delay:options:animations:completion:,
//   animateWithDuration:delay:usingSpringWithDamping:initialSpringVelocity:options:animations:completion:
//   with blocks as std::function<void()> and completions as std::function<void(bool)>.
class UIView : public UIResponder {
public:
    UIView();
    ~UIView() override;

    // Model values.
    CGRect frame() const;  // from center, bounds size and transform
    CGRect bounds() const { return m_bounds; }
    CGPoint center() const { return m_center; }
    CGAffineTransform transform() const { return m_transform; }
    CGFloat alpha() const { return m_alpha; }
    bool isHidden() const { return m_hidden; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    bool clipsToBounds() const { return m_layer->m_masksToBounds; }
    const std::shared_ptr<CALayer>& layer() const { return m_layer; }
    const std::shared_ptr<UIColor>& backgroundColor() const { return m_backgroundColor; }
    const UIViewRef& maskView() const { return m_maskView; }
    int64_t tag() const { return m_tag; }

    void setFrame(CGRect f);
    void setBounds(CGRect b);
    void setCenter(CGPoint c);
    void setTransform(CGAffineTransform t);
    void setAlpha(CGFloat a);
    void setHidden(bool h) { m_hidden = h; }
    void setUserInteractionEnabled(bool e) { m_userInteractionEnabled = e; }
    void setClipsToBounds(bool c) { m_layer->m_masksToBounds = c; }
    void setBackgroundColor(std::shared_ptr<UIColor> c) { m_backgroundColor = std::move(c); }
    void setMaskView(UIViewRef v);
    void setTag(int64_t t) { m_tag = t; }
    uint64_t autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(uint64_t m) { m_autoresizingMask = m; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool a) { m_autoresizesSubviews = a; }

    // Presentation values at clock time t (for pictures).
    CGPoint presentationCenter(double t) const;
    CGSize presentationSize(double t) const;
    CGFloat presentationAlpha(double t) const;
    CGAffineTransform presentationTransform(double t) const;
    CGRect presentationFrame(double t) const;
    const std::vector<ViewAnimation>& animations() const { return m_animations; }

    // Tree. Changes send willMoveToWindow:, didMoveToSuperview and didMoveToWindow (to the view
    // and every descendant whose window changed) through the runtime.
    UIView* superview() const { return m_superview; }
    const std::vector<UIViewRef>& subviews() const { return m_subviews; }
    UIWindow* window() const;
    void addSubview(const UIViewRef& v);
    void insertSubview(const UIViewRef& v, size_t index);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* ancestor) const;  // reflexive
    void bringSubviewToFront(const UIView* v);
    void sendSubviewToBack(const UIView* v);

    // Layout: a size change marks the view; layoutIfNeeded sends layoutSubviews (and the
    // controller's viewWillLayoutSubviews / viewDidLayoutSubviews) to it and to every view below
    // it that needs layout.
    bool needsLayout() const { return m_needsLayout; }
    void setNeedsLayout() { m_needsLayout = true; }
    void layoutIfNeeded();

    CGPoint convertPointToView(CGPoint p, const UIView* to) const;  // null: to the window
    CGPoint convertPointFromView(CGPoint p, const UIView* from) const;
    CGRect convertRectToView(CGRect r, const UIView* to) const;
    CGRect convertRectFromView(CGRect r, const UIView* from) const;

    const std::vector<id>& gestureRecognizers() const { return m_gestureRecognizers; }
    void addGestureRecognizer(const id& g);
    void removeGestureRecognizer(const id& g);

    // The controller whose view this is (weak; set by the controller when it loads its view).
    void setViewDelegate(const id& controller) { m_viewDelegate = controller; }
    id viewDelegate() const { return m_viewDelegate.lock(); }

    // Records an animated change when called inside an animation block.
    void recordChange(AnimatedProperty p, CGFloat from, CGFloat to);
    void pruneAnimations(double now);  // drops finished animations

protected:
    friend class UIWindow;
    friend struct ViewTree;
    CGPoint m_center{};
    CGRect m_bounds{};
    CGAffineTransform m_transform{};
    CGFloat m_alpha = 1;
    bool m_hidden = false;
    bool m_userInteractionEnabled = true;
    bool m_needsLayout = true;  // a new view lays out on its first pass
    bool m_autoresizesSubviews = true;
    int64_t m_tag = 0;
    uint64_t m_autoresizingMask = 0;
    std::shared_ptr<CALayer> m_layer;
    std::shared_ptr<UIColor> m_backgroundColor;
    UIViewRef m_maskView;
    UIView* m_superview = nullptr;  // a subview never outlives its superview's reference to it
    std::vector<UIViewRef> m_subviews;
    std::vector<id> m_gestureRecognizers;
    weak_id m_viewDelegate;
    std::vector<ViewAnimation> m_animations;
    weak_id m_notifiedWindow;  // the window didMoveToWindow last told this view about
    bool m_isWindow = false;   // a UIWindow: window() asks it of every ancestor, often
};
Class UIViewClass();

// windowLevel, setWindowLevel: (double), makeKeyAndVisible, isKeyWindow, rootViewController,
// setRootViewController: (adds the controller's view, sized to the window)
// A window shown (not hidden) is listed by UIApplication for touches and pictures.
class UIWindow : public UIView {
public:
    UIWindow() {
        m_hidden = true;
        m_isWindow = true;
    }
    double windowLevel() const { return m_windowLevel; }
    bool isKeyWindow() const;
    void setWindowLevel(double l) { m_windowLevel = l; }
    const id& rootViewController() const { return m_rootViewController; }

    double m_windowLevel = 0;
    id m_rootViewController;
    uint64_t m_showOrder = 0;  // when it was last shown, for the order among equal levels
};
Class UIWindowClass();

// Every window that is not hidden, lowest level first (equal levels in order of showing).
std::vector<UIWindowRef> visibleWindows();
UIWindowRef keyWindow();

// mainScreen, bounds, scale
class UIScreen : public objc::Object {
public:
    CGRect m_bounds = CGRectMake(0, 0, 375, 667);
    CGFloat m_scale = 2;
};
Class UIScreenClass();
std::shared_ptr<UIScreen> mainScreen();
void configureMainScreen(CGSize size, CGFloat scale);

// ---------------------------------------------------------------------------------------------

// imageNamed:inBundle: (name, NSBundle) loads "<bundle>/<name>.png" (or @2x/@3x variants);
// size; _applicationIconImageForBundleIdentifier:format:scale: asks the provider the host set.
class UIImage : public objc::Object {
public:
    std::string m_path;  // the PNG file on disk, or empty for an image drawn by the host
    CGSize m_size{};
    CGFloat m_scale = 1;
    std::string m_applicationIcon;  // bundle ID when the image is an app's icon
};
Class UIImageClass();
std::shared_ptr<UIImage> imageFromFile(const std::string& path);  // null when unreadable
void setApplicationIconImageProvider(std::function<std::shared_ptr<UIImage>(const std::string& bundleID)> provider);

// initWithImage:, image, setImage:
// Image views and labels take no touches unless told to, as on the platform.
class UIImageView : public UIView {
public:
    UIImageView() { m_userInteractionEnabled = false; }
    std::shared_ptr<UIImage> m_image;
};
Class UIImageViewClass();

// text, setText:, textColor, setTextColor:, font, setFont:, setAdjustsFontSizeToFitWidth:,
// textAlignment, setTextAlignment: (int64_t)
class UILabel : public UIView {
public:
    UILabel() { m_userInteractionEnabled = false; }
    std::string m_text;
    std::shared_ptr<UIColor> m_textColor;
    std::shared_ptr<UIFont> m_font;
    bool m_adjustsFontSizeToFitWidth = false;
    int64_t m_textAlignment = 0;
};
Class UILabelClass();

// effectWithStyle: (int64_t): 0 extra light, 1 light, 2 dark
class UIBlurEffect : public objc::Object {
public:
    int64_t m_style = 1;
};
Class UIBlurEffectClass();

// initWithEffect:, effect, contentView
class UIVisualEffectView : public UIView {
public:
    std::shared_ptr<UIBlurEffect> m_effect;
    UIViewRef m_contentView;
};
Class UIVisualEffectViewClass();

// Registers every class of this file.
void registerViewClasses();
