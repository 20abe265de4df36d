/*
 * Draws trees of views as one SVG document. render writes the frame and the wallpaper, then
 * drawView recurses through each window, nesting a view's group inside its superview's, and
 * drawContent adds what the view's class shows. Positions, sizes and opacity are the presentation
 * values at time t, so a running animation is caught midway. Nothing here lays views out during
 * drawing, so layOutShownWindows has to run first. Icon looks and encoded files are cached across
 * pictures, while element ids start again with each one.
 */
#include "sim/Renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "platform/uikit/UIGestureRecognizer.h"
#include "sim/SvgWriter.h"

using namespace objc::literals;

namespace sim {

namespace {

// A view this transparent is not drawn, as the platform skips it when compositing.
constexpr double kInvisibleAlpha = 0.001;
// The platform's system tint, for the titles of system buttons.
constexpr double kTint[3] = {0, 0.478, 1};

// Shared by the whole document and used through url(#...). In the filter, the first three matrix
// rows hold only the constant 1, turning colours white, and the fourth passes alpha on. A mask
// weighs brightness times alpha, which then equals the alpha.
const char* kDefinitions =
    "<defs>"
    "<linearGradient id=\"wallpaper\" x1=\"0\" y1=\"0\" x2=\"0.35\" y2=\"1\">"
    "<stop offset=\"0\" stop-color=\"#7fb2e5\"/>"
    "<stop offset=\"0.45\" stop-color=\"#4f6fb8\"/>"
    "<stop offset=\"1\" stop-color=\"#2b2456\"/>"
    "</linearGradient>"
    "<linearGradient id=\"gloss\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
    "<stop offset=\"0\" stop-color=\"#ffffff\" stop-opacity=\"0.28\"/>"
    "<stop offset=\"1\" stop-color=\"#ffffff\" stop-opacity=\"0\"/>"
    "</linearGradient>"
    // A mask is drawn white where its content is opaque: the content's alpha becomes the mask.
    "<filter id=\"alpha\" color-interpolation-filters=\"sRGB\">"
    "<feColorMatrix type=\"matrix\" values=\"0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 1 0\"/>"
    "</filter>"
    "</defs>";

// The names inside use single quotes because the list goes into a double-quoted attribute.
const char* kFontFamily = "-apple-system, 'Helvetica Neue', Helvetica, Arial, 'DejaVu Sans', sans-serif";

// UTF-8 continuation bytes have the form 10xxxxxx; counting the others counts code points, so a
// two-byte letter counts once.
size_t codePoints(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) n++;
    return n;
}

// The first `count` code points of s.
std::string_view prefixOf(std::string_view s, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // The cut falls on the first byte of the next code point, so no multi-byte character
            // is split. A string with fewer code points comes back whole.
            if (seen == count) return s.substr(0, i);
            seen++;
        }
    }
    return s;
}

// 64-bit FNV-1a. Unlike std::hash it gives the same value in every build, so an app keeps its
// colour from run to run.
uint64_t fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// h is in degrees, s and l run from 0 to 1. For h = 120, s = 0.6, l = 0.5: c is 0.6, hp is 2 and x
// is 0, so green gets 0.6; m = 0.5 - 0.3 then lifts all three to 0.2, 0.8, 0.2.
void hslToRGB(double h, double s, double l, double rgb[3]) {
    double c = (1 - std::fabs(2 * l - 1)) * s;
    double hp = std::fmod(h, 360) / 60;
    double x = c * (1 - std::fabs(std::fmod(hp, 2) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1)
        r = c, g = x;
    else if (hp < 2)
        r = x, g = c;
    else if (hp < 3)
        g = c, b = x;
    else if (hp < 4)
        g = x, b = c;
    else if (hp < 5)
        r = x, b = c;
    else
        r = c, b = x;
    double m = l - c / 2;
    rgb[0] = r + m;
    rgb[1] = g + m;
    rgb[2] = b + m;
}

// Up to two letters: the first of each of the first two words, or the first two of one word.
std::string initialsOf(std::string_view name) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < name.size()) {
        // Bytes from 0x80 up count as letters, so words in other scripts stay whole. The casts
        // matter because isalnum is undefined for negative values.
        while (i < name.size() && !std::isalnum(static_cast<unsigned char>(name[i])) &&
               static_cast<unsigned char>(name[i]) < 0x80)
            i++;
        size_t start = i;
        while (i < name.size() &&
               (std::isalnum(static_cast<unsigned char>(name[i])) || static_cast<unsigned char>(name[i]) >= 0x80))
            i++;
        if (i > start) words.push_back(name.substr(start, i - start));
    }
    // Reached by an empty name or one made only of punctuation and spaces.
    if (words.empty()) return "?";
    std::string out;
    if (words.size() == 1) {
        out = std::string(prefixOf(words[0], 2));
    } else {
        out = std::string(prefixOf(words[0], 1));
        out += prefixOf(words[1], 1);
    }
    // Only an ASCII first letter is raised, "mail" giving "Ma"; changing one byte of a multi-byte
    // character would break it.
    if (!out.empty() && static_cast<unsigned char>(out[0]) < 0x80)
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Adds to a start tag that is still open, so it must be called before the caller writes the
// closing bracket.
void fillAttributes(SvgWriter& w, const UIColor& c, double extraAlpha = 1) {
    w.raw(" fill=\"").colour(c.m_red, c.m_green, c.m_blue).raw('"');
    double a = std::clamp(c.m_alpha * extraAlpha, 0.0, 1.0);
    if (a < 1) w.attr("fill-opacity", a);
}

// Leaves the tag open: the caller adds the fill and closes it, or just closes it inside a clip
// path. Zero x and y are left out, being SVG's defaults.
void roundedRect(SvgWriter& w, CGRect r, double radius) {
    w.raw("<rect");
    if (r.origin.x != 0) w.attr("x", r.origin.x);
    if (r.origin.y != 0) w.attr("y", r.origin.y);
    w.attr("width", r.size.width).attr("height", r.size.height);
    // No more than half the shorter side: a 100 x 40 rectangle with radius 30 gets 20.
    radius = std::min({radius, r.size.width / 2, r.size.height / 2});
    if (radius > 0) w.attr("rx", radius);
}

// One label's text: word-wrapped into as many lines as its height holds, the last one cut with
// an ellipsis when it does not fit; alignment 0 left, 1 centre, 2 right.
void drawText(SvgWriter& w, std::string_view text, CGRect b, double pointSize, bool bold, int64_t alignment,
              const UIColor* colour, bool shrinkToFit) {
    // A height of 0 would make the font size 0, which is divided by below.
    if (text.empty() || b.size.width <= 0 || b.size.height <= 0) return;
    // The font as set, no taller than the label that holds it.
    double size = std::min(pointSize, b.size.height * 0.85);
    // No font is measured: a character is taken as this share of the font size. At size 17 a
    // regular one takes 9.35, so a label 100 wide holds 10 per line.
    double perChar = bold ? 0.6 : 0.55;
    size_t chars = codePoints(text);
    // Shrinks until the text fits one line, but never below half size. In a width of 100 at size
    // 17, 20 characters give 9.09, while 40 would need 4.5 and stop at 8.5.
    if (shrinkToFit && chars * perChar * size > b.size.width)
        size = std::max(size / 2, b.size.width / (static_cast<double>(chars) * perChar));
    double lineHeight = size * 1.2;
    size_t perLine = std::max<size_t>(1, static_cast<size_t>(b.size.width / (size * perChar)));
    // The 0.05 forgives a label slightly too low for its last line: height 40 at size 17 gives 40
    // / 20.4 = 1.96, which becomes 2 lines.
    size_t maxLines = std::max<size_t>(1, static_cast<size_t>(b.size.height / lineHeight + 0.05));

    std::vector<std::string> lines;
    std::string_view rest = text;
    while (!rest.empty() && lines.size() < maxLines) {
        if (codePoints(rest) <= perLine) {
            lines.emplace_back(rest);
            rest = {};
            break;
        }
        // The last line allowed gives up one character for the ellipsis: with 10 per line, nine
        // are kept.
        if (lines.size() + 1 == maxLines) {
            lines.emplace_back(std::string(prefixOf(rest, perLine > 1 ? perLine - 1 : 1)) + "\u2026");
            rest = {};
            break;
        }
        std::string_view head = prefixOf(rest, perLine);
        size_t cut = head.size();
        size_t space = head.rfind(' ');
        // Breaks at the last space that fits, or inside the word when there is none. A space at
        // position 0 must not count, as the cut would take nothing and the loop would never end.
        if (space != std::string_view::npos && space > 0) cut = space;
        lines.emplace_back(rest.substr(0, cut));
        rest = rest.substr(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }

    // The point that text-anchor refers to: the left edge, the middle or the right edge.
    double x = alignment == 1 ? b.origin.x + b.size.width / 2 : alignment == 2 ? b.origin.x + b.size.width : b.origin.x;
    double top = b.origin.y + b.size.height / 2 - lineHeight * static_cast<double>(lines.size()) / 2;
    for (size_t i = 0; i < lines.size(); i++) {
        // SVG places text by its baseline, set here 0.35 of the font size below the line's middle.
        // One line of size 17 in a height of 40 has its top at 9.8 and its baseline at 25.95.
        double baseline = top + lineHeight * (static_cast<double>(i) + 0.5) + size * 0.35;
        w.raw("<text").attr("x", x).attr("y", baseline).attr("font-size", size);
        if (bold) w.raw(" font-weight=\"bold\"");
        if (alignment == 1)
            w.raw(" text-anchor=\"middle\"");
        else if (alignment == 2)
            w.raw(" text-anchor=\"end\"");
        if (colour) fillAttributes(w, *colour);
        w.raw('>').text(lines[i]).raw("</text>");
    }
}

// Tells drawView whether the subviews need sorting; when every z-position is 0 their own order is
// already right.
bool hasZOrder(const std::vector<UIViewRef>& subviews) {
    for (const UIViewRef& v : subviews)
        if (v->layer()->zPosition() != 0) return true;
    return false;
}

}  // namespace

// The order of visibleWindows is the painting order: a later window covers an earlier one.
std::vector<UIViewRef> Renderer::shownWindows() {
    std::vector<UIViewRef> roots;
    for (const UIWindowRef& window : visibleWindows()) roots.push_back(window);
    return roots;
}

std::string Renderer::render(const std::vector<UIViewRef>& roots, double t) {
    std::string out;
    render(roots, t, out);
    return out;
}

void Renderer::render(const std::vector<UIViewRef>& roots, double t, std::string& out) {
    out.clear();
    // Sized from the previous picture plus a quarter, since successive frames tend to be of
    // similar length and this saves regrowing the string.
    out.reserve(m_lastSize + m_lastSize / 4);
    // Ids need to be unique only within one document; restarting them keeps the text of an
    // unchanged screen the same.
    m_nextID = 0;
    SvgWriter w(out);
    auto screen = mainScreen();
    CGSize size = screen->m_bounds.size;
    w.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\"");
    // The outer size is in pixels and the viewBox in points, so everything below is drawn in
    // points: 375 x 667 at scale 2 becomes 750 x 1334.
    w.attr("width", size.width * screen->m_scale).attr("height", size.height * screen->m_scale);
    w.raw(" viewBox=\"0 0 ").num(size.width).raw(' ').num(size.height).raw('"');
    w.attr("font-family", kFontFamily).raw(">\n");
    w.raw(kDefinitions).raw('\n');
    w.raw("<rect").attr("width", size.width).attr("height", size.height).raw(" fill=\"url(#wallpaper)\"/>\n");
    for (const UIViewRef& root : roots)
        if (root) drawView(w, *root, t);
    w.raw("</svg>\n");
    m_lastSize = out.size();
}

// Writes one view and everything under it, back to front: background, own content, subviews. A
// hidden or nearly transparent view takes its whole subtree with it. t must be the same through
// the recursion so that the picture shows a single moment.
void Renderer::drawView(SvgWriter& w, const UIView& v, double t) {
    if (v.isHidden()) return;
    double alpha = v.presentationAlpha(t);
    if (alpha < kInvisibleAlpha) return;
    CGSize size = v.presentationSize(t);
    CGPoint centre = v.presentationCenter(t);
    CGAffineTransform m = v.presentationTransform(t);
    CGRect bounds{v.bounds().origin, size};
    const CALayer& layer = *v.layer();
    bool clips = layer.masksToBounds();

    // The view's space in its superview's: centre + transform * (p - bounds centre), so a
    // transform scales about the view's centre.
    double bx = bounds.origin.x + size.width / 2, by = bounds.origin.y + size.height / 2;
    // A 100 x 50 view centred at (200, 100) with no transform moves by (150, 75). If its bounds
    // origin is scrolled to y = 30, by becomes 55 and f becomes 45, so its content moves up by 30.
    double e = centre.x + m.tx - m.a * bx - m.c * by;
    double f = centre.y + m.ty - m.b * bx - m.d * by;

    int clipID = -1, maskID = -1;
    // The clip stands before the group that uses it, but SVG reads its coordinates in that group's
    // space, so the view's own bounds are the right shape.
    if (clips) {
        clipID = m_nextID++;
        w.raw("<clipPath id=\"c").integer(clipID).raw("\">");
        roundedRect(w, bounds, layer.cornerRadius());
        w.raw("/></clipPath>");
    }
    const UIViewRef& maskView = v.maskView();
    if (maskView) {
        maskID = m_nextID++;
        w.raw("<mask id=\"m").integer(maskID).raw("\"><g filter=\"url(#alpha)\">");
        // The mask view is placed by its own centre and transform within the masked view's space.
        // It may contain clips and masks of its own; they draw on the same id counter, so no id is
        // used twice.
        drawView(w, *maskView, t);
        w.raw("</g></mask>");
    }

    w.raw("<g class=\"").raw(objc::class_getName(objc::object_getClass(&v))).raw('"');
    if (v.tag() != 0) w.raw(" data-tag=\"").integer(v.tag()).raw('"');
    // Without scaling or rotation a translation is enough, and a view that does not move gets no
    // transform at all.
    if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1) {
        if (e != 0 || f != 0) w.raw(" transform=\"translate(").num(e).raw(' ').num(f).raw(")\"");
    } else {
        w.raw(" transform=\"matrix(").num(m.a).raw(' ').num(m.b).raw(' ').num(m.c).raw(' ').num(m.d);
        w.raw(' ').num(e).raw(' ').num(f).raw(")\"");
    }
    // Opacity on the group fades the view and its subviews as one, so overlapping subviews do not
    // show through each other.
    if (alpha < 1) w.attr("opacity", alpha);
    if (clipID >= 0) w.raw(" clip-path=\"").url("c", clipID).raw('"');
    if (maskID >= 0) w.raw(" mask=\"").url("m", maskID).raw('"');
    w.raw('>');

    if (const auto& bg = v.backgroundColor(); bg && bg->m_alpha > 0) {
        roundedRect(w, bounds, layer.cornerRadius());
        fillAttributes(w, *bg);
        w.raw("/>");
    }
    drawContent(w, v, bounds);

    const std::vector<UIViewRef>& subviews = v.subviews();
    if (!hasZOrder(subviews)) {
        for (const UIViewRef& sub : subviews) drawView(w, *sub, t);
    } else {
        // Siblings composite by z-position, those of equal z in subview order.
        std::vector<const UIView*> order;
        // Plain pointers are enough, as the subviews vector holds the views during the drawing.
        order.reserve(subviews.size());
        for (const UIViewRef& sub : subviews) order.push_back(sub.get());
        std::stable_sort(order.begin(), order.end(), [](const UIView* a, const UIView* b) {
            return a->layer()->zPosition() < b->layer()->zPosition();
        });
        for (const UIView* sub : order) drawView(w, *sub, t);
    }
    w.raw("</g>\n");
}

void Renderer::drawContent(SvgWriter& w, const UIView& v, CGRect bounds) {
    if (auto* imageView = dynamic_cast<const UIImageView*>(&v)) {
        const UIImage* image = imageView->m_image.get();
        // An image with neither a file nor an app counts as missing. The superview is then tried
        // as a folder icon; for any other superview nothing is drawn.
        if (image && (!image->m_path.empty() || !image->m_applicationIcon.empty()))
            drawImage(w, *image, bounds);
        else if (v.superview())
            drawFolderMiniatures(w, *v.superview(), bounds);
    } else if (auto* label = dynamic_cast<const UILabel*>(&v)) {
        double size = label->m_font ? label->m_font->m_pointSize : 17;
        bool bold = label->m_font && label->m_font->m_bold;
        drawText(w, label->m_text, bounds, size, bold, label->m_textAlignment, label->m_textColor.get(),
                 label->m_adjustsFontSizeToFitWidth);
    } else if (auto* effect = dynamic_cast<const UIVisualEffectView*>(&v)) {
        // A frosted fill: what is behind shows through faintly (a picture cannot blur it),
        // lightened or darkened by the style.
        int64_t style = effect->m_effect ? effect->m_effect->m_style : 1;
        UIColor frost;
        if (style == 2)
            frost.m_red = frost.m_green = frost.m_blue = 0.11, frost.m_alpha = 0.85;
        else if (style == 0)
            frost.m_red = frost.m_green = frost.m_blue = 0.97, frost.m_alpha = 0.88;
        else
            frost.m_red = frost.m_green = frost.m_blue = 0.93, frost.m_alpha = 0.75;
        roundedRect(w, bounds, v.layer()->cornerRadius());
        fillAttributes(w, frost);
        w.raw("/>");
    } else if (auto* button = dynamic_cast<const UIButton*>(&v)) {
        // The button draws its own title (the model keeps it on the button, not in a label).
        UIColor colour;
        if (button->m_buttonType == 1)
            colour.m_red = kTint[0], colour.m_green = kTint[1], colour.m_blue = kTint[2];
        else
            colour.m_red = colour.m_green = colour.m_blue = 1;
        drawText(w, button->m_title, bounds, 17, false, 1, &colour, false);
    }
}

// A folder icon's image is a layer of the host's that the model does not carry: a 3 x 3 grid
// of its first apps' icons in miniature, drawn here from the folder the icon view shows.
void Renderer::drawFolderMiniatures(SvgWriter& w, const UIView& iconView, CGRect b) {
    // Looked up on the first call and kept, so the class must be registered by then.
    static const Class folderIconView = objc::objc_getClass("SBFolderIconView");
    if (!folderIconView || !objc::isKindOfClass(&iconView, folderIconView)) return;
    id icon = objc::send<id>(&iconView, "icon"_sel);
    // Each object is asked whether it knows a selector before the message is sent, so an icon of
    // another kind ends the drawing quietly.
    if (!objc::respondsToSelector(icon, "folder"_sel)) return;
    id folder = objc::send<id>(icon, "folder"_sel);
    if (!objc::respondsToSelector(folder, "allIcons"_sel)) return;
    id all = objc::send<id>(folder, "allIcons"_sel);  // a fresh array: held while it is read
    auto* icons = ns::asArray(all);
    if (!icons) return;
    double side = std::min(b.size.width, b.size.height);
    // Two margins, two gaps and three icons fill the side: for 60 the margin is 9.6, the gap 3 and
    // each icon 11.6.
    double margin = side * 0.16, gap = side * 0.05, mini = (side - 2 * margin - 2 * gap) / 3;
    size_t k = 0;
    for (const id& member : *icons) {
        // k counts icons drawn, not members seen, so a skipped member leaves no hole. It also
        // gives the place: k = 4 is the middle cell, column 1 of row 1.
        if (k == 9) break;
        if (!objc::respondsToSelector(member, "applicationBundleID"_sel)) continue;
        std::string bundleID = ns::text(objc::send<id>(member, "applicationBundleID"_sel));
        if (bundleID.empty()) continue;
        double x = b.origin.x + margin + static_cast<double>(k % 3) * (mini + gap);
        double y = b.origin.y + margin + static_cast<double>(k / 3) * (mini + gap);
        roundedRect(w, CGRectMake(x, y, mini, mini), mini * 0.225);
        // The same cached colour as the full-size icon, so an app looks alike inside and outside
        // its folder.
        w.raw(" fill=\"").raw(appIcon(bundleID).colour).raw("\"/>");
        k++;
    }
}

// A file path wins over an app icon when an image has both. A file that gave no data draws
// nothing, and one that did is stretched to fill b whatever its proportions.
void Renderer::drawImage(SvgWriter& w, const UIImage& image, CGRect b) {
    if (!image.m_path.empty()) {
        const std::string& uri = dataURI(image.m_path);
        if (uri.empty()) return;
        w.raw("<image");
        if (b.origin.x != 0) w.attr("x", b.origin.x);
        if (b.origin.y != 0) w.attr("y", b.origin.y);
        w.attr("width", b.size.width).attr("height", b.size.height);
        w.raw(" preserveAspectRatio=\"none\" xlink:href=\"").raw(uri).raw("\"/>");
    } else if (!image.m_applicationIcon.empty()) {
        drawAppIcon(w, image.m_applicationIcon, b);
    }
}

void Renderer::drawAppIcon(SvgWriter& w, const std::string& bundleID, CGRect b) {
    const AppIcon& icon = appIcon(bundleID);
    double side = std::min(b.size.width, b.size.height);
    double radius = side * 0.225;
    roundedRect(w, b, radius);
    w.raw(" fill=\"").raw(icon.colour).raw("\"/>");
    // The same shape again, with the white gloss fading out over the colour.
    roundedRect(w, b, radius);
    w.raw(" fill=\"url(#gloss)\"/>");
    // One initial may be larger than two: on a side of 60 it is 30 high instead of 24.
    double size = side * (codePoints(icon.initials) > 1 ? 0.4 : 0.5);
    w.raw("<text").attr("x", b.origin.x + b.size.width / 2).attr("y", b.origin.y + b.size.height / 2 + size * 0.36);
    w.attr("font-size", size).raw(" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#ffffff\">");
    w.text(icon.initials).raw("</text>");
}

// Each path is read once and kept as text. A failed read is kept too, as an empty string, so the
// file is not tried again, and later changes to a file do not show.
const std::string& Renderer::dataURI(const std::string& path) {
    auto it = m_dataURIs.find(path);
    if (it != m_dataURIs.end()) return it->second;
    std::string uri;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.good() || in.eof()) uri = "data:image/png;base64," + base64(bytes);
    }
    return m_dataURIs.emplace(path, std::move(uri)).first->second;
}

// Look of an app's icon, made on first use and then kept, so a name that changes later is not
// picked up. The colour depends on the bundle identifier alone.
const Renderer::AppIcon& Renderer::appIcon(const std::string& bundleID) {
    auto it = m_appIcons.find(bundleID);
    if (it != m_appIcons.end()) return it->second;
    uint64_t h = fnv1a(bundleID);
    double rgb[3];
    // Separate bits of the hash choose the hue (0 to 359), the saturation (0.55, 0.65 or 0.75) and
    // the lightness (0.42, 0.48 or 0.54), a middle range that keeps the white initials readable.
    hslToRGB(static_cast<double>(h % 360), 0.55 + static_cast<double>((h >> 12) % 3) * 0.1,
             0.42 + static_cast<double>((h >> 20) % 3) * 0.06, rgb);
    std::string colour;
    // A writer on a small string of its own yields the colour as text, which the drawing code can
    // insert as it is.
    SvgWriter(colour).colour(rgb[0], rgb[1], rgb[2]);
    std::string name = m_nameLookup ? m_nameLookup(bundleID) : std::string();
    // With no name known, "com.example.mobilenotes" gives "mobilenotes", then "notes", and so the
    // initials "No".
    if (name.empty()) {
        size_t dot = bundleID.rfind('.');
        name = dot == std::string::npos ? bundleID : bundleID.substr(dot + 1);
        // "mobilesafari" reads better without the platform's "mobile" prefix.
        if (name.rfind("mobile", 0) == 0 && name.size() > 6) name = name.substr(6);
    }
    return m_appIcons.emplace(bundleID, AppIcon{colour, initialsOf(name)}).first->second;
}

// Brings the positions of the shown windows up to date. Call it before Renderer::render, which
// otherwise draws views where the last layout left them.
void layOutShownWindows() {
    for (const UIWindowRef& window : visibleWindows()) objc::send(window, "layoutIfNeeded"_sel);
}

}  // namespace sim
