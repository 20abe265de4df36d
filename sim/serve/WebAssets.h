// The page's files, built into the program from sim/serve/web (see embed.cmake), so that the
// server needs nothing from outside and no request names a file.
#pragma once

#include <string_view>
#include <vector>

namespace sim {

struct WebAsset {
    std::string_view path;  // "/index.html", "/page.js"...
    std::string_view type;  // its media type
    std::string_view body;
};

const std::vector<WebAsset>& webAssets();

}  // namespace sim
