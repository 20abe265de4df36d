// Draws the screen as SVG: the window and view tree as the platform holds it, each view at its
// presentation values at a moment of the virtual clock, so that a picture taken during an
// animation shows the in-between state.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/uikit/UIView.h"

namespace sim {

class SvgWriter;

class Renderer {
public:
    // The display name of an app, for the initials of an icon drawn without a PNG; empty when
    // unknown (the bundle ID then gives them).
    using NameLookup = std::function<std::string(const std::string& bundleID)>;
    void setNameLookup(NameLookup lookup) { m_nameLookup = std::move(lookup); }

    // Draws the trees (windows, lowest first) over the wallpaper into `out` (cleared first): the
    // main screen's size in points as the view box, at the screen's scale in pixels.
    void render(const std::vector<UIViewRef>& roots, double t, std::string& out);
    std::string render(const std::vector<UIViewRef>& roots, double t);

    // The shown windows, lowest first, as the platform composites them.
    static std::vector<UIViewRef> shownWindows();

private:
    struct AppIcon {
        std::string colour;  // "#rrggbb"
        std::string initials;
    };

    void drawView(SvgWriter& w, const UIView& view, double t);
    void drawContent(SvgWriter& w, const UIView& view, CGRect bounds);
    void drawImage(SvgWriter& w, const UIImage& image, CGRect bounds);
    void drawFolderMiniatures(SvgWriter& w, const UIView& iconView, CGRect bounds);
    void drawAppIcon(SvgWriter& w, const std::string& bundleID, CGRect bounds);
    const std::string& dataURI(const std::string& path);  // empty when unreadable
    const AppIcon& appIcon(const std::string& bundleID);

    NameLookup m_nameLookup;
    std::unordered_map<std::string, std::string> m_dataURIs;  // PNG path -> data URI, read once
    std::unordered_map<std::string, AppIcon> m_appIcons;
    int m_nextID = 0;             // clip paths and masks of the document being drawn
    size_t m_lastSize = 1 << 16;  // reserve for the next document
};

// Sends layoutIfNeeded through the runtime to every shown window, so that what is drawn is laid
// out (collection views, constraints, list views) as it would be before the screen refreshes.
void layOutShownWindows();

}  // namespace sim
