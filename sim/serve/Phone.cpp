#include "sim/serve/Phone.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "sim/Dump.h"
#include "sim/Picker.h"
#include "sim/Pictures.h"
#include "sim/Renderer.h"
#include "sim/serve/Channel.h"
#include "springboard/HomeScreen.h"
#include "springboard/model/SBApplication.h"

using json = nlohmann::ordered_json;
using Steady = std::chrono::steady_clock;

namespace sim {

namespace {

constexpr double kFrameInterval = 1.0 / 60;
// A finger down with no word from its page for this long is taken off the glass (the page was
// closed or lost its pointer).
constexpr double kTouchStall = 2.0;
constexpr size_t kMaxRequestLine = 1 << 20;
// A timer due this soon may move something: the screen is not yet still.
constexpr double kSoon = 0.5;

double secondsBetween(Steady::time_point a, Steady::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Failure {
    int status;
    std::string message;
};

// Whether any view of the shown windows is between the start and the end of an animation.
bool animating(const UIView& view, double t) {
    for (const ViewAnimation& a : view.animations())
        if (a.start + a.duration > t) return true;
    for (const UIViewRef& s : view.subviews())
        if (s && !s->isHidden() && animating(*s, t)) return true;
    return false;
}

bool anythingAnimates(double t) {
    for (const UIViewRef& w : Renderer::shownWindows())
        if (w && animating(*w, t)) return true;
    return false;
}

CGPoint onScreen(double x, double y) {
    CGRect b = mainScreen()->m_bounds;
    return CGPointMake(std::clamp(x, 0.0, b.size.width), std::clamp(y, 0.0, b.size.height));
}

// What the page shows beside the screen: the dump's state less the lists and the time.
json statusOf(const json& state) {
    json status = json::object();
    for (const char* key : {"host", "locked", "editing", "page", "folder", "foreground", "launched", "menu", "search",
                            "alerts", "stacks"})
        status[key] = state[key];
    const json& open = state["open"];
    status["open"] = open.is_null() ? json(nullptr) : open["parent"];
    const json& picker = state["picker"];
    status["picker"] =
        picker.is_null() ? json(nullptr) : json{{"title", picker["title"]}, {"search", picker["search"]}};
    return status;
}

class Phone {
public:
    explicit Phone(Channel& channel) : m_channel(channel) {}

    [[noreturn]] void run();

private:
    // The clock time that real time has reached.
    double realClock() const { return m_clockBase + secondsBetween(m_realBase, Steady::now()); }
    void moveClockTo(double t);
    void catchUp();
    int pollTimeout() const;
    void drawIfDue();

    void handle(const json& request);
    json perform(const json& request);
    void touch(const json& request);
    void step(const json& step, const std::string& pointer);
    void endTouch();

    Channel& m_channel;
    Steady::time_point m_realBase = Steady::now();
    double m_clockBase = runloop::now();

    struct Touch {
        std::unique_ptr<LiveTouch> finger;
        std::string pointer;    // the page that pressed
        double pageStart = 0;   // the press on the page's clock, in ms
        double clockStart = 0;  // and on ours
        double lastClock = 0;   // the clock time of its latest step
        Steady::time_point lastReal;
        size_t steps = 0;
    };
    std::optional<Touch> m_touch;

    bool m_dirty = true;  // something ran since the last picture
    Steady::time_point m_lastFrame{};
    std::string m_picture, m_sentPicture;
    int64_t m_frames = 0;  // pictures sent
    json m_sentStatus;
};

void Phone::moveClockTo(double t) {
    double now = runloop::now();
    if (t > now) runloop::advance(t - now);
    double due = runloop::nextDueTime();
    if (due >= 0 && due <= runloop::now()) runloop::settle();
}

// Real time moves the clock, but while a finger is down its page's own timing does: the clock
// goes no further than the finger's latest step, so that no step comes late.
void Phone::catchUp() {
    if (m_touch && secondsBetween(m_touch->lastReal, Steady::now()) > kTouchStall) {
        m_touch->finger->cancel();
        m_touch.reset();
        m_dirty = true;
    }
    double target = realClock();
    if (m_touch) target = std::min(target, m_touch->lastClock);
    moveClockTo(target);
}

int Phone::pollTimeout() const {
    double wait = -1;
    if (m_touch || m_dirty || anythingAnimates(runloop::now())) {
        wait = std::max(0.0, kFrameInterval - secondsBetween(m_lastFrame, Steady::now()));
        if (m_touch) wait = std::min(wait, kTouchStall);
    } else if (double due = runloop::nextDueTime(); due >= 0) {
        wait = std::clamp(due - realClock(), 0.0, 3600.0);
    }
    return wait < 0 ? -1 : static_cast<int>(std::ceil(wait * 1000));
}

void Phone::drawIfDue() {
    bool moving = m_touch || anythingAnimates(runloop::now());
    if (!m_dirty && !moving) return;
    if (secondsBetween(m_lastFrame, Steady::now()) < kFrameInterval) return;
    m_lastFrame = Steady::now();
    m_dirty = false;
    m_picture = pictureOfScreen();
    if (m_picture != m_sentPicture) {
        m_channel.send({{"event", "frame"}, {"svg", m_picture}, {"time", runloop::now()}, {"number", ++m_frames}});
        m_sentPicture.swap(m_picture);
    }
    json status = statusOf(dumpState());
    if (status != m_sentStatus) {
        m_channel.send({{"event", "status"}, {"status", status}});
        m_sentStatus = std::move(status);
    }
}

void Phone::endTouch() {
    m_touch.reset();
    runloop::settle();
    m_dirty = true;
}

void Phone::step(const json& s, const std::string& pointer) {
    const std::string& phase = s.at("phase").get_ref<const std::string&>();
    CGPoint point = onScreen(s.at("x").get<double>(), s.at("y").get<double>());
    double pageTime = s.at("t").get<double>();
    if (phase == "down") {
        if (m_touch && m_touch->pointer != pointer) throw Failure{409, "another page has a finger down"};
        if (m_touch) m_touch->finger->cancel();  // the page lost its pointer; a new touch begins
        m_touch.reset();
        catchUp();
        Touch t;
        t.pointer = pointer;
        t.pageStart = pageTime;
        t.clockStart = t.lastClock = runloop::now();
        t.lastReal = Steady::now();
        t.finger = std::make_unique<LiveTouch>(point, s.value("force", false) ? 1.0 : 0.0);
        m_touch = std::move(t);
        runloop::settle();
        return;
    }
    if (!m_touch || m_touch->pointer != pointer) throw Failure{409, "no finger of this page is down"};
    Touch& t = *m_touch;
    if (++t.steps > kMaxStepsPerTouch) {
        t.finger->cancel();
        endTouch();
        throw Failure{409, "the touch went on too long and was cancelled"};
    }
    // The step at its time on the page, never before the last one nor past real time.
    double at = std::clamp(t.clockStart + (pageTime - t.pageStart) / 1000, t.lastClock, realClock());
    t.lastClock = std::max(t.lastClock, at);
    t.lastReal = Steady::now();
    moveClockTo(t.lastClock);
    if (phase == "move") {
        t.finger->move(point);
        runloop::settle();
    } else if (phase == "up") {
        t.finger->end(point);
        endTouch();
    } else if (phase == "cancel") {
        t.finger->cancel();
        endTouch();
    }
    // "hold": the finger stays where it is while the clock moves.
}

void Phone::touch(const json& request) {
    const std::string& pointer = request.at("pointer").get_ref<const std::string&>();
    for (const json& s : request.at("steps")) step(s, pointer);
}

json Phone::perform(const json& request) {
    const std::string& op = request.at("op").get_ref<const std::string&>();
    auto& home = springboard::HomeScreen::shared();
    if (op == "touch") {
        touch(request);
        return nullptr;
    }
    if (op == "button") {
        const std::string& name = request.at("name").get_ref<const std::string&>();
        if (name == "home")
            home.pressHome();
        else if (name == "cover-sheet")
            home.presentCoverSheet();
        else if (name == "lock")
            home.lock();
        else if (name == "unlock")
            home.unlock();
        else if (name == "status-bar")
            home.statusBarTap();
        else
            throw Failure{404, "no button \"" + name + "\""};
        runloop::settle();
        return nullptr;
    }
    if (op == "search") {
        auto picker = findPicker();
        std::string error;
        if (!picker) throw Failure{409, "no app picker on screen"};
        if (!searchPicker(*picker, request.at("text").get<std::string>(), &error)) throw Failure{409, error};
        runloop::settle();
        return nullptr;
    }
    if (op == "dump") {
        // And the screen: the number of the latest picture sent, and whether it stands still (no
        // finger down, nothing animating nor gliding, nothing due within a moment, and the
        // latest picture sent is what the screen shows).
        json state = dumpState();
        double now = runloop::now(), due = runloop::nextDueTime();
        bool still =
            !m_touch && !anythingAnimates(now) && (due < 0 || due > now + kSoon) && pictureOfScreen() == m_sentPicture;
        state["screen"] = {{"frame", m_frames}, {"still", still}};
        return state;
    }
    if (op == "apps") {
        json apps = json::object();
        if (auto controller = springboard::applicationController())
            for (const auto& app : controller->applications())
                if (app && !app->isUninstalled()) apps[app->bundleIdentifier()] = app->displayName();
        return apps;
    }
    if (op == "defaults-changed") {
        // The settings screen wrote the domain: its change is seen from the next read on.
        defaults::synchronize();
        return nullptr;
    }
    if (op == "quit") {
        std::cout.flush();
        // The process ends as the phone's does: no clean-up runs, what was written stays.
        std::_Exit(0);
    }
    throw Failure{404, "no operation \"" + op + "\""};
}

void Phone::handle(const json& request) {
    json id = request.value("id", json(nullptr));
    try {
        catchUp();
        json result = perform(request);
        m_channel.send({{"id", id}, {"ok", true}, {"result", std::move(result)}});
    } catch (const Failure& f) {
        m_channel.send({{"id", id}, {"ok", false}, {"status", f.status}, {"error", f.message}});
    } catch (const json::exception& e) {
        // The server checks requests before they come; one that is still malformed is refused.
        m_channel.send({{"id", id}, {"ok", false}, {"status", 400}, {"error", e.what()}});
    }
    m_dirty = true;
}

void Phone::run() {
    runloop::setTurnObserver([this] { m_dirty = true; });
    for (;;) {
        pollfd p{m_channel.fd(), POLLIN, 0};
        int ready = ::poll(&p, 1, pollTimeout());
        if (ready > 0) {
            if (!m_channel.receive(false)) std::_Exit(0);  // the server is gone
            while (auto request = m_channel.next()) handle(*request);
        }
        catchUp();
        drawIfDue();
    }
}

}  // namespace

void runPhone(const RunOptions& options, int fd) {
    Channel channel(fd, kMaxRequestLine);
    int status = kExitOK;
    std::string error;
    try {
        springboard::BootOptions boot{options.device, options.generation, options.rightToLeft, options.dock};
        if (!springboard::boot(boot, &error)) {
            channel.send({{"event", "boot-failed"}, {"error", error}});
            std::_Exit(kExitError);
        }
        channel.send({{"event", "booted"}});
        Phone(channel).run();
    } catch (const objc::Exception& e) {
        error = "the home screen stopped on an uncaught exception: " + e.name() + ": " + e.reason();
        status = kExitError;
    } catch (const std::exception& e) {
        error = std::string("the home screen stopped: ") + e.what();
        status = kExitError;
    }
    channel.send({{"event", "stopped"}, {"error", error}});
    std::cerr << "cairn-sim: " << error << "\n";
    std::_Exit(status);
}

}  // namespace sim
