/*
 * Turns the shown windows into SVG files: one picture of the present moment, or a numbered series
 * with a page that plays it. Each picture goes through drawScreen, which lays the windows out
 * before the one shared Renderer draws them at the run loop's current time. renderFrames also
 * moves that clock, and the clock stays where the series left it. Failures come back as false with
 * a message in *error, which is written without a null check and so must point to a string.
 */
#include "sim/Pictures.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/dispatch/dispatch.h"
#include "sim/Renderer.h"
#include "springboard/model/SBApplication.h"

namespace fs = std::filesystem;

namespace sim {

namespace {

// One renderer serves the whole process, so the icon looks and encoded images it caches carry over
// from frame to frame.
Renderer& renderer() {
    static Renderer r = [] {
        Renderer made;
        // An empty name makes the renderer fall back on the last part of the bundle identifier.
        made.setNameLookup([](const std::string& bundleID) -> std::string {
            auto controller = springboard::applicationController();
            auto app = controller ? controller->application(bundleID) : nullptr;
            return app ? app->displayName() : std::string();
        });
        return made;
    }();
    return r;
}

// Layout comes first because the renderer only reads positions. The old text in out is replaced,
// so a caller can pass the same string for each frame and reuse its storage.
void drawScreen(std::string& out) {
    layOutShownWindows();
    renderer().render(Renderer::shownWindows(), runloop::now(), out);
}

bool makeFolder(const fs::path& folder, std::string* error) {
    // A bare file name such as "a.svg" has an empty parent path: the current folder, which needs
    // no making.
    if (folder.empty()) return true;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        *error = folder.string() + ": " + (ec ? ec.message() : std::string("not a folder"));
        return false;
    }
    return true;
}

// Replaces the file whole: a temporary file beside it, then a rename, so no reader (a browser
// playing the frames) sees half a picture.
bool writeFile(const fs::path& path, const std::string& contents, std::string* error) {
    // The temporary shares the target's folder because a rename cannot cross file systems; the
    // process id keeps two processes from writing the same one.
    fs::path temporary = path;
    temporary += ".tmp-" + std::to_string(getpid());
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        *error = path.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    // Closing flushes the last buffered bytes, so a full disk may show only here. fclose stands
    // first so that it runs even after a short write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = path.string() + ": " + std::strerror(errno);
        // Removed only after the message is built, since remove may change errno.
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// At least four digits, more when the count needs them: 120 gives 4 and 100000 gives 6. All names
// of a series then have one length and sort in frame order.
int digitsFor(int count) { return std::max(4, static_cast<int>(std::to_string(count).size())); }

std::string playerPage(int count, double seconds) {
    std::string page = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>cairn-sim frames</title>
<style>
body { font-family: -apple-system, Helvetica, Arial, sans-serif; background: #1d1d1f; color: #eee; margin: 16px; }
img { width: 375px; height: 667px; display: block; background: #000; border-radius: 12px; }
.bar { display: flex; gap: 8px; align-items: center; margin-top: 10px; width: 375px; }
.bar input { flex: 1; }
.bar span { font-variant-numeric: tabular-nums; min-width: 9em; text-align: right; }
</style>
</head>
<body>
<img id="frame" alt="frame">
<div class="bar"><button id="play">Pause</button><input id="slider" type="range" min="1" value="1"><span id="label"></span></div>
<script>
)";
    // For 50 frames over 2.5 seconds this gives count = 50, digits = 4, seconds = 2.500000.
    page += "const count = " + std::to_string(count) + ", digits = " + std::to_string(digitsFor(count)) +
            ", seconds = " + std::to_string(seconds) + ";\n";
    // The name function here must build the same names as frameFileName. Playing shows a frame
    // every 1000 * seconds / count milliseconds, 50 in that example, and index % count + 1 leads
    // from the last frame back to 1.
    page += R"(const img = document.getElementById('frame'), play = document.getElementById('play');
const slider = document.getElementById('slider'), label = document.getElementById('label');
const name = i => 'frame-' + String(i).padStart(digits, '0') + '.svg';
const preload = [];
for (let i = 1; i <= count; i++) { const p = new Image(); p.src = name(i); preload.push(p); }
slider.max = count;
let index = 1, timer = null;
function show(i) {
  index = i; img.src = name(i); slider.value = i;
  label.textContent = i + ' / ' + count + ' \u00b7 ' + (seconds * i / count).toFixed(2) + ' s';
}
function setPlaying(on) {
  clearInterval(timer); timer = null; play.textContent = on ? 'Pause' : 'Play';
  if (on) timer = setInterval(() => show(index % count + 1), 1000 * seconds / count);
}
play.onclick = () => setPlaying(timer === null);
slider.oninput = () => { setPlaying(false); show(Number(slider.value)); };
document.onkeydown = e => {
  if (e.key === ' ') { e.preventDefault(); setPlaying(timer === null); }
  else if (e.key === 'ArrowRight') { setPlaying(false); show(Math.min(count, index + 1)); }
  else if (e.key === 'ArrowLeft') { setPlaying(false); show(Math.max(1, index - 1)); }
};
show(1);
setPlaying(count > 1);
</script>
</body>
</html>
)";
    return page;
}

}  // namespace

std::string pictureOfScreen() {
    std::string out;
    drawScreen(out);
    return out;
}

std::string frameFileName(int index, int count) {
    std::string number = std::to_string(index);
    int digits = digitsFor(count);
    if (static_cast<int>(number.size()) < digits) number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
    return "frame-" + number + ".svg";
}

bool renderPicture(const std::string& svgPath, std::string* error) {
    fs::path path(svgPath);
    if (!makeFolder(path.parent_path(), error)) return false;
    std::string svg;
    drawScreen(svg);
    return writeFile(path, svg, error);
}

bool renderFrames(const std::string& folder, double seconds, int fps, std::string* error) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(seconds > 0) || fps < 1) {
        *error = "frames needs SECONDS above 0 and FPS of 1 or more";
        return false;
    }
    double wanted = std::round(seconds * fps);
    // Tested while still a double, because converting infinity or a huge value to int is
    // undefined.
    if (!(wanted <= kMaxFrames)) {
        *error = "frames: at most " + std::to_string(kMaxFrames) + " pictures in one series";
        return false;
    }
    // A short span still gives one picture: 0.01 seconds at 30 fps rounds to 0 and becomes 1.
    int count = std::max(1, static_cast<int>(wanted));
    fs::path dir(folder);
    if (!makeFolder(dir, error)) return false;

    const double start = runloop::now();
    std::string svg;
    for (int k = 1; k <= count; k++) {
        // Each step lands on its own time, so that rounding does not add up over the series.
        double target = k == count ? start + seconds : start + seconds * k / count;
        // The first picture comes after the first step, not at the start: 2 seconds at 30 fps puts
        // frame 15 at start + 0.5. A clock already past the target gives a step of 0, never a
        // negative one.
        runloop::advance(std::max(0.0, target - runloop::now()));
        drawScreen(svg);
        if (!writeFile(dir / frameFileName(k, count), svg, error)) return false;
    }
    // Written last, so a series that fails midway leaves its finished frames but no new page.
    return writeFile(dir / "index.html", playerPage(count, seconds), error);
}

}  // namespace sim
