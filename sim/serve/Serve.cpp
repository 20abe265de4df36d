/*
 * Serves the phone's page over HTTP on the loopback address. Requests are checked here, passed to
 * the home-screen process through PhoneLink and answered when it answers; its events come back on
 * the link's reader thread into PageHub, from which each open page is streamed the latest values.
 * Settings go straight to the device's domain file, and the phone is told afterwards. The entry
 * point, serveCommand, serves both processes: with the socket variable set it becomes the phone,
 * otherwise it runs the server beside a thread that waits for signals to stop it.
 */
#include "sim/serve/Serve.h"

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "sim/Defaults.h"
#include "sim/serve/Phone.h"
#include "sim/serve/PhoneLink.h"
#include "sim/serve/SettingsScreen.h"
#include "sim/serve/WebAssets.h"

using json = nlohmann::ordered_json;

namespace sim {

namespace {

constexpr const char* kAddress = "127.0.0.1";
// A full touch request of 256 steps has to fit, which leaves about 256 bytes a step.
constexpr size_t kMaxBody = 64 * 1024;
// Must stay above kMaxStreams: with 12 streams open, 12 threads are left for the other requests.
constexpr int kThreads = 24;
constexpr int kMaxStreams = 12;  // pages open at once; each stream holds a thread
// Writing something on a quiet stream also shows when its page has gone, which frees the thread.
constexpr auto kKeepAliveComment = std::chrono::seconds(15);

// What every open page is sent: the latest value of each topic (the picture, the status, the
// settings, the state of the home-screen process). A page's stream sends each topic again when
// it changes; a slow page skips the pictures it had no time for.
class PageHub {
public:
    // `id`, when given, goes out as the event's ID (a picture's number, which the page shows).
    void publish(const std::string& topic, std::string data, std::string id = "") {
        std::lock_guard lock(m_mutex);
        Topic& t = m_topics[topic];
        // Version 0 means never published; without that test a first value that is empty would
        // pass for unchanged and never go out.
        if (t.version && t.data == data && t.id == id) return;
        t.data = std::move(data);
        t.id = std::move(id);
        // One counter serves all topics. If the picture gets 1, the status 2 and a new picture 3,
        // a page that has seen 1 and 2 is sent the picture alone. As it does not depend on the
        // event's ID, pictures still go out after a restart, when the phone numbers them from 1
        // again.
        t.version = ++m_version;
        m_changed.notify_all();
    }

    // Waits for a change since `seen` (or the keep-alive interval) and appends it as server-sent
    // events; false once the hub is closed.
    bool next(std::map<std::string, uint64_t>& seen, std::string* out) {
        std::unique_lock lock(m_mutex);
        // Looking up an unknown name in `seen` adds it as 0, below any published version, so a new
        // page is sent every topic at once.
        auto news = [&] {
            if (m_closed) return true;
            for (const auto& [name, t] : m_topics)
                if (seen[name] < t.version) return true;
            return false;
        };
        // A line that starts with a colon is a comment in server-sent events, which the browser
        // ignores.
        if (!m_changed.wait_for(lock, kKeepAliveComment, news)) {
            *out = ":\n\n";
            return true;
        }
        if (m_closed) return false;
        for (const auto& [name, t] : m_topics) {
            if (seen[name] >= t.version) continue;
            seen[name] = t.version;
            *out += "event: " + name + "\n";
            if (!t.id.empty()) *out += "id: " + t.id + "\n";
            size_t start = 0;
            // Each line of the data needs its own "data: " prefix; the browser joins them again
            // with newlines. For "a\nb", start goes 0, 2, 4 and gives two lines. The `<=` makes
            // empty data still give one, since an event without a data line is not delivered.
            while (start <= t.data.size()) {
                size_t end = t.data.find('\n', start);
                if (end == std::string::npos) end = t.data.size();
                *out += "data: ";
                out->append(t.data, start, end - start);
                *out += "\n";
                start = end + 1;
            }
            *out += "\n";
        }
        return true;
    }

    // Wakes every waiting stream at once; each then ends without sending what it had not yet seen.
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

private:
    struct Topic {
        std::string data, id;
        uint64_t version = 0;
    };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Topic> m_topics;
    uint64_t m_version = 0;
    bool m_closed = false;
};

// Thrown by the checks on a request's body and turned into an answer by the wrapper in routes()
// that registers the POST calls.
struct BadRequest {
    int status;
    std::string message;
};

void reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Text that is not valid UTF-8, perhaps from an error message, gets replacement characters; by
    // default dump() would throw on it.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& message) {
    reply(res, status, json{{"error", message}});
}

json parseBody(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    // Tests the beginning only, so that "application/json; charset=utf-8" passes as well.
    if (type.rfind("application/json", 0) != 0) throw BadRequest{415, "the body must be application/json"};
    // With exceptions off, a syntax error comes back as a discarded value.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) throw BadRequest{400, "the body must be a JSON object"};
    return body;
}

// The result refers into `body`, which must outlive it. The length is counted in bytes, not in
// characters.
const std::string& textField(const json& body, const char* name, size_t maxLength) {
    auto it = body.find(name);
    if (it == body.end() || !it->is_string()) throw BadRequest{400, std::string("\"") + name + "\" must be a text"};
    if (it->get_ref<const std::string&>().size() > maxLength)
        throw BadRequest{400, std::string("\"") + name + "\" is too long"};
    return it->get_ref<const std::string&>();
}

bool finite(const json& v) {
    // The limit also bounds "t": milliseconds since 1970 passed 1e12 in 2001, so the page has to
    // count from a nearer start, such as its own loading.
    return v.is_number() && std::isfinite(v.get<double>()) && std::fabs(v.get<double>()) < 1e12;
}

// A touch request as the page sends it, checked whole before the phone sees any of it.
json touchRequest(const json& body) {
    const std::string& pointer = textField(body, "pointer", kMaxPointerName);
    if (pointer.empty()) throw BadRequest{400, "\"pointer\" must not be empty"};
    auto steps = body.find("steps");
    if (steps == body.end() || !steps->is_array() || steps->empty())
        throw BadRequest{400, "\"steps\" must be a list of touch steps"};
    // Bounds one request, not the touch: a longer touch goes on in further requests under the same
    // pointer, up to kMaxStepsPerTouch steps.
    if (steps->size() > kMaxStepsPerRequest)
        throw BadRequest{413, "at most " + std::to_string(kMaxStepsPerRequest) + " steps a request"};
    json clean = json::array();
    for (const json& s : *steps) {
        if (!s.is_object()) throw BadRequest{400, "a step must be an object"};
        std::string phase = s.value("phase", "");
        if (phase != "down" && phase != "move" && phase != "hold" && phase != "up" && phase != "cancel")
            throw BadRequest{400, "a step's phase is down, move, hold, up or cancel"};
        // Needed for "hold" and "cancel" too, since Phone::step reads all three before it looks at
        // the phase. A missing one becomes null here and fails as not a number.
        if (!finite(s.value("x", json())) || !finite(s.value("y", json())) || !finite(s.value("t", json())))
            throw BadRequest{400, "a step needs numbers x, y and t"};
        // Built anew from the known keys, so that anything else in the step stays behind.
        json step = {{"phase", phase}, {"x", s["x"]}, {"y", s["y"]}, {"t", s["t"]}};
        if (s.contains("force")) {
            if (!s["force"].is_boolean()) throw BadRequest{400, "\"force\" must be true or false"};
            step["force"] = s["force"];
        }
        clean.push_back(std::move(step));
    }
    return {{"op", "touch"}, {"pointer", pointer}, {"steps", clean}};
}

// Four kinds of thread meet here: run() on the caller's, the handlers on the pool's,
// onPhoneEvent() on the link's reader and stop() on the one that waits for signals.
class Server {
public:
    explicit Server(const RunOptions& options)
        : m_device(options.device), m_link(options, [this](const json& event) { onPhoneEvent(event); }) {}

    int run(int port);  // serves until stopped
    // From another thread: ends run() as soon as it listens (or before it does).
    void stop() {
        // Set first, so that a server still booting returns before it listens. One already past
        // that check is caught by the loop below, once it runs.
        m_stopRequested = true;
        // Streams waiting in the hub hold pool threads, which have to finish before the HTTP
        // server can end.
        m_hub.close();
        while (!m_finished) {
            if (m_http.is_running()) {
                m_http.stop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    int serve(int port);
    void onPhoneEvent(const json& event);
    void publishSettings();
    void publishPhone(const std::string& state, const std::string& error = "");
    void routes();
    void forward(httplib::Response& res, json request);
    bool allowed(const httplib::Request& req) const;
    void serveEvents(httplib::Response& res);

    std::string m_device;
    PageHub m_hub;  // before the link: the link's reader thread publishes to it until it ends
    PhoneLink m_link;
    httplib::Server m_http;
    int m_port = 0;
    std::atomic<bool> m_stopRequested{false}, m_finished{false};
    std::mutex m_settingsMutex;  // one write of the domain at a time
    std::atomic<int> m_streams{0};
};

// Runs on the link's reader thread, so it must not call m_link.request(): the answer would have to
// be read by this same thread.
void Server::onPhoneEvent(const json& event) {
    const std::string name = event.value("event", "");
    if (name == "frame") {
        // The number is the one that "dump" gives as screen.frame, so a caller can tell which
        // picture a dump belongs to.
        m_hub.publish("frame", event.value("svg", ""), std::to_string(event.value("number", 0)));
    } else if (name == "status") {
        m_hub.publish("status", event["status"].dump());
        // The home screen writes the domain too (the stacks, the warning flags).
        publishSettings();
    } else if (name == "booted") {
        publishPhone("running");
    } else if (name == "boot-failed" || name == "stopped") {
        publishPhone("stopped", event.value("error", ""));
    }
}

// May be called freely: the hub drops a message equal to the last one.
void Server::publishSettings() {
    std::string error;
    ns::Dictionary domain = readDomainFile(domainFile(m_device, kSettingsDomain), nullptr, &error);
    json message = {{"rows", settingsRows(domain)}, {"error", domain ? json(nullptr) : json(error)}};
    m_hub.publish("settings", message.dump());
}

void Server::publishPhone(const std::string& state, const std::string& error) {
    m_hub.publish("phone", json{{"state", state}, {"error", error}}.dump());
}

// Only pages of this server, by the names it is reached at, may use it: a page of any other
// site the browser shows (or a name made to point here) is refused.
bool Server::allowed(const httplib::Request& req) const {
    const std::string port = ":" + std::to_string(m_port);
    const std::string host = req.get_header_value("Host");
    // The port is part of the comparison: when serving on 8080, "localhost:8080" passes and
    // "localhost" does not.
    if (host != kAddress + port && host != "localhost" + port) return false;
    if (req.has_header("Origin")) {
        const std::string origin = req.get_header_value("Origin");
        // Origin must name the same host as the request: a page opened at localhost may not call
        // 127.0.0.1. Requests without an Origin, such as opening the page itself, pass on their
        // Host alone.
        if (origin != "http://" + host) return false;
    }
    return true;
}

// Holds its pool thread until the phone answers or the link's time limit passes. A failure's body
// already has the form {"error": message} and goes out as it is.
void Server::forward(httplib::Response& res, json request) {
    PhoneLink::Reply r = m_link.request(std::move(request));
    reply(res, r.status, r.status == 200 ? json{{"result", r.body}} : r.body);
}

void Server::serveEvents(httplib::Response& res) {
    // Counted before the test, so that two pages opening together cannot both take the last place;
    // the one refused gives its count back.
    if (++m_streams > kMaxStreams) {
        --m_streams;
        refuse(res, 503, "too many pages are open");
        return;
    }
    // The provider runs after this function has returned, so it shares ownership of what its page
    // has seen.
    auto seen = std::make_shared<std::map<std::string, uint64_t>>();
    res.set_header("Cache-Control", "no-store");
    // The provider is called again and again while it returns true, each call blocking in the hub
    // for news. The last function runs when the stream ends, however it ends, and frees its place.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, seen](size_t, httplib::DataSink& sink) {
            std::string out;
            if (!m_hub.next(*seen, &out)) {
                sink.done();
                return false;
            }
            return sink.write(out.data(), out.size());
        },
        [this](bool) { --m_streams; });
}

void Server::routes() {
    for (const WebAsset& asset : webAssets()) {
        const std::string path = asset.path == "/index.html" ? "/" : std::string(asset.path);
        // The handler keeps a reference to the asset, so the list from webAssets() has to outlive
        // the server.
        m_http.Get(path, [&asset](const httplib::Request&, httplib::Response& res) {
            res.set_content(asset.body.data(), asset.body.size(), std::string(asset.type).c_str());
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                           "frame-ancestors 'none'");
        });
    }
    m_http.Get("/events", [this](const httplib::Request&, httplib::Response& res) { serveEvents(res); });
    m_http.Get("/api/dump", [this](const httplib::Request&, httplib::Response& res) {
        forward(res, json{{"op", "dump"}});
    });
    m_http.Get("/api/apps", [this](const httplib::Request&, httplib::Response& res) {
        forward(res, json{{"op", "apps"}});
    });
    m_http.Get("/api/settings", [this](const httplib::Request&, httplib::Response& res) {
        std::string error;
        ns::Dictionary domain = readDomainFile(domainFile(m_device, kSettingsDomain), nullptr, &error);
        if (!domain) return refuse(res, 500, error);
        reply(res, 200, json{{"result", settingsRows(domain)}});
    });

    // Registers a call that takes a JSON body. The parsed body lives until the handler returns,
    // which keeps references from textField() valid throughout.
    auto post = [this](const char* path, std::function<void(const json&, httplib::Response&)> handler) {
        m_http.Post(path, [handler](const httplib::Request& req, httplib::Response& res) {
            try {
                handler(parseBody(req), res);
            } catch (const BadRequest& e) {
                refuse(res, e.status, e.message);
            }
        });
    };
    post("/api/touch", [this](const json& body, httplib::Response& res) { forward(res, touchRequest(body)); });
    post("/api/button", [this](const json& body, httplib::Response& res) {
        const std::string& name = textField(body, "name", 32);
        // Answered here, as the process that handles the other buttons is the one being replaced.
        // The request returns once the new one has booted; the "running" state reaches the pages
        // through its "booted" event.
        if (name == "restart") {
            publishPhone("restarting");
            std::string error;
            if (!m_link.restart(&error)) return refuse(res, 503, error);
            return reply(res, 200, json{{"result", nullptr}});
        }
        // A new button needs both an entry in this list and a branch in Phone::perform; without
        // the entry it gets 404 here.
        for (const char* button : kPhoneButtons)
            if (name == button) return forward(res, json{{"op", "button"}, {"name", name}});
        refuse(res, 404, "no button \"" + name + "\"");
    });
    post("/api/search", [this](const json& body, httplib::Response& res) {
        forward(res, json{{"op", "search"}, {"text", textField(body, "text", kMaxSearchText)}});
    });
    post("/api/settings", [this](const json& body, httplib::Response& res) {
        const Setting* setting = findSetting(textField(body, "key", 64));
        if (!setting) throw BadRequest{404, "no setting of that name"};
        if (!body.contains("value")) throw BadRequest{400, "\"value\" is needed (null removes the key)"};
        std::string error;
        // Stays null when the body's value is null, which asks for the key to be removed.
        id value;
        if (!body["value"].is_null()) {
            value = settingValue(*setting, body["value"], &error);
            if (!value) throw BadRequest{400, std::string(setting->key) + ": " + error};
        }
        {
            // As the settings app does: this one key, straight to the domain file.
            std::lock_guard lock(m_settingsMutex);
            if (!writeDomainKey(m_device, kSettingsDomain, setting->key, value, &error)) return refuse(res, 500, error);
        }
        publishSettings();
        // Sent after the write, so that the phone's next read finds the new value. The answer is
        // ignored: the setting is stored even if no phone is running.
        m_link.request(json{{"op", "defaults-changed"}});
        reply(res, 200, json{{"result", {{"key", setting->key}, {"stored", body["value"]}}}});
    });

    // Runs before any route is looked up, so the check covers the page's files and the event
    // stream as well as the calls.
    m_http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (allowed(req)) return httplib::Server::HandlerResponse::Unhandled;
        refuse(res, 403, "this server answers pages of http://127.0.0.1:" + std::to_string(m_port) + " only");
        return httplib::Server::HandlerResponse::Handled;
    });
    m_http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Called for error statuses, including those set by refuse(); a message already in the
        // body is kept.
        if (!res.body.empty()) return;
        refuse(res, res.status,
               res.status == 404   ? "no such page or call"
               : res.status == 413 ? "the request is too large"
                                   : "the request was refused");
    });
    m_http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        refuse(res, 500, "the server failed on this request");
    });
    m_http.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        // set_header adds a header and does not replace one, so the event stream's own would be
        // sent twice without this test.
        if (!res.has_header("Cache-Control")) res.set_header("Cache-Control", "no-store");
    });
}

int Server::run(int port) {
    int status = serve(port);
    m_link.stop();
    // Set last: it releases a stop() that is still waiting for a server that never came to listen.
    m_finished = true;
    return status;
}

int Server::serve(int port) {
    std::string error;
    // The home screen boots before the port is opened, so no page can connect to a server without
    // a phone.
    if (!m_link.start(&error)) {
        std::cerr << "cairn-sim: " << error << "\n";
        return kExitError;
    }
    m_http.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    m_http.set_payload_max_length(kMaxBody);
    // An idle kept-alive connection holds a pool thread, hence the short time.
    m_http.set_keep_alive_timeout(2);
    m_http.set_read_timeout(5);
    m_http.set_write_timeout(5);
    routes();
    if (port == 0) {
        m_port = m_http.bind_to_any_port(kAddress);
    } else if (m_http.bind_to_port(kAddress, port)) {
        m_port = port;
    }
    // Covers both ways to fail: bind_to_any_port returns a negative number, and a failed
    // bind_to_port leaves m_port at 0.
    if (m_port <= 0) {
        std::cerr << "cairn-sim: cannot listen on " << kAddress << ":" << port << " (in use?)\n";
        return kExitError;
    }
    // A stop that came during the boot ends here. A later one finds the server running and stops
    // it through m_http.
    if (m_stopRequested) return kExitOK;
    publishSettings();
    // Standard output gets the bare address, flushed at once, for a script to read. It is printed
    // after binding, so port 0 shows the port really taken.
    std::cout << "http://" << kAddress << ":" << m_port << "/" << std::endl;
    std::cerr << "cairn-sim: serving the phone at http://" << kAddress << ":" << m_port << "/ (device " << m_device
              << "); Ctrl-C stops\n";
    m_http.listen_after_bind();
    return kExitOK;
}

int usage(const std::string& message) {
    std::cerr << "cairn-sim: " << message << "\n"
              << "cairn-sim: see cairn-sim --help\n";
    return kExitBadScript;
}

}  // namespace

int serveCommand(const RunOptions& given, const std::vector<std::string>& args) {
    if (const char* socket = std::getenv(kPhoneSocketVariable)) {
        int fd = std::atoi(socket);
        // Removed so that a program started from the phone does not take itself for one.
        unsetenv(kPhoneSocketVariable);
        // Does not return, so nothing below runs in the home-screen process.
        runPhone(given, fd);
    }

    int port = kDefaultServePort;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--port") {
            if (i + 1 >= args.size()) return usage("--port needs a number");
            const std::string& v = args[++i];
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            // "80x" fails because `end` stops at the x, and a number too long for strtol comes
            // back as the largest long, which is out of range.
            if (v.empty() || *end || n < 0 || n > 65535) return usage("--port takes a number from 0 to 65535");
            port = static_cast<int>(n);
        } else {
            return usage("serve takes --port N only, not " + args[i]);
        }
    }

    // Interrupts and terminations are taken by one thread, which stops the server; every other
    // thread (the server's own among them) starts with them blocked. SIGUSR1 is the main
    // thread's word that the server ended by itself.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&signals, s);
    // Has to come before any thread is created, since threads inherit the mask. The forked child
    // inherits it too, which is why PhoneLink::spawn clears it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    return withDevice(given, [&](const std::string& device) {
        RunOptions options = given;
        options.device = device;
        Server server(options);
        std::thread stopper([&] {
            int signal = 0;
            sigwait(&signals, &signal);
            if (signal != SIGUSR1) server.stop();
        });
        int status = server.run(port);
        // If an interrupt came first, the stopper is already past sigwait, and this signal stays
        // blocked without effect.
        pthread_kill(stopper.native_handle(), SIGUSR1);
        // The stopper may still be inside server.stop(), so it is joined before the server is
        // destroyed.
        stopper.join();
        return status;
    });
}

}  // namespace sim
