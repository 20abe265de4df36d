/*
 * Runs the home screen in a child process, which is this program started again with one end of a
 * socket pair, and carries JSON messages both ways. A request takes a number, waits in a map and
 * is sent; the reader thread matches the answer by that number and wakes the caller. The same
 * thread hands events on, and once the socket closes it collects the exit status and fails
 * whatever still waits. State shared by callers and reader is held under m_mutex; m_lifecycle,
 * taken before it, keeps starts and stops apart.
 */
#include "sim/serve/PhoneLink.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "sim/serve/Channel.h"

extern char** environ;

namespace sim {

namespace {

constexpr size_t kMaxEventLine = size_t{256} << 20;  // a picture with large embedded images
constexpr auto kBootTimeout = std::chrono::seconds(60);
constexpr auto kRequestTimeout = std::chrono::seconds(30);
constexpr auto kQuitTimeout = std::chrono::seconds(5);
constexpr int kChildSocket = 3;

// waitpid is called without flags for stopped children, so a status means either a killing signal
// or a normal exit.
std::string exitDescription(int status) {
    if (WIFSIGNALED(status))
        return "the home screen crashed (signal " + std::to_string(WTERMSIG(status)) + ": " +
               strsignal(WTERMSIG(status)) + ")";
    return "the home screen ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

// Shared by the waiting caller and the map. The caller's own pointer keeps the reply readable
// after the reader has erased the map entry. Both fields are guarded by m_mutex.
struct PhoneLink::Pending {
    bool done = false;
    Reply reply;
};

PhoneLink::PhoneLink(RunOptions options, EventHandler onEvent)
    : m_options(std::move(options)), m_onEvent(std::move(onEvent)) {}

// A std::thread destroyed while still joinable terminates the program, so the reader must be
// joined first.
PhoneLink::~PhoneLink() { stop(); }

bool PhoneLink::spawn(std::string* error) {
    std::error_code ec;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) {
        *error = "cannot find this program: " + ec.message();
        return false;
    }
    // Everything the child needs is made before the fork: the server has threads, and the child
    // only calls what is safe after a fork until it runs the program afresh.
    std::vector<std::string> args = {self,
                                     "--device",
                                     m_options.device,
                                     "--host",
                                     m_options.generation == springboard::Generation::Legacy ? "legacy" : "modern",
                                     "--dock",
                                     m_options.dock == springboard::DockStyle::Floating ? "floating" : "classic"};
    if (m_options.rightToLeft) args.push_back("--rtl");
    args.push_back("serve");
    const std::string variable = std::string(kPhoneSocketVariable) + "=";
    std::vector<std::string> env;
    // An inherited entry of the same name is dropped, so that the child finds one value for it.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, variable.c_str(), variable.size()) != 0) env.push_back(*e);
    env.push_back(variable + std::to_string(kChildSocket));
    // These point into the strings of args and env, which must not change from here to the execve.
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps the server's end out of the new program: a child holding its own copy of
    // that end would never see the server go.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        *error = std::string("socketpair: ") + std::strerror(errno);
        return false;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The home screen goes when the server goes, however the server ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A server that died between the fork and the prctl sends no death signal any more; the
        // changed parent tells of it.
        if (getppid() != parent) _exit(1);
        // The server's signal mask would outlive the exec.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (dup2(fds[1], kChildSocket) < 0) _exit(1);
        execve(argv[0], argv.data(), envp.data());
        // _exit skips the exit handlers copied from the server. The reader then reports "ended
        // with status 127", and start() fails with that.
        _exit(127);
    }
    // With this copy left open, the reader would not see the socket close when the child dies.
    close(fds[1]);
    auto channel = std::make_shared<Channel>(fds[0], kMaxEventLine);
    std::lock_guard lock(m_mutex);
    m_channel = channel;
    m_pid = pid;
    // Set before the reader exists, so that a quick "booted" is not overwritten and start() does
    // not take an earlier state for the result.
    m_state = State::Booting;
    m_ending = false;
    m_reader = std::thread([this, channel, pid] { readLoop(channel, pid); });
    return true;
}

// Runs on its own thread until the socket closes. The event handler is called here too, without
// m_mutex; it must not wait on request(), whose answer only this thread can deliver, nor on
// stop(), which joins this thread.
void PhoneLink::readLoop(std::shared_ptr<Channel> channel, pid_t pid) {
    while (channel->receive(true)) {
        while (auto message = channel->next()) {
            if (message->contains("event")) {
                const std::string event = message->value("event", "");
                if (event == "booted" || event == "boot-failed") {
                    std::lock_guard lock(m_mutex);
                    m_state = event == "booted" ? State::Up : State::Failed;
                    m_failure = message->value("error", "");
                    m_changed.notify_all();
                }
                m_onEvent(*message);
                continue;
            }
            if (!message->contains("id") || !(*message)["id"].is_number_integer()) continue;
            std::lock_guard lock(m_mutex);
            auto it = m_pending.find((*message)["id"].get<int64_t>());
            // The caller gave up after kRequestTimeout and removed its entry; the late answer is
            // dropped.
            if (it == m_pending.end()) continue;
            Reply& reply = it->second->reply;
            if (message->value("ok", false)) {
                reply = {200, (*message)["result"]};
            } else {
                reply = {message->value("status", 500), json{{"error", message->value("error", "failed")}}};
            }
            it->second->done = true;
            m_pending.erase(it);
            m_changed.notify_all();
        }
    }
    // The process is gone: every waiting request fails, and the page hears why.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string why = exitDescription(status);
    bool onPurpose;
    {
        std::lock_guard lock(m_mutex);
        onPurpose = m_ending;
        // After "boot-failed" the boot's own message stays, as it says more than the exit status
        // that follows it.
        if (m_state != State::Failed) m_failure = why;
        // A child that dies while booting counts as Failed, which ends the wait in start(); one
        // that was up becomes Down.
        m_state = m_state == State::Booting || m_state == State::Failed ? State::Failed : State::Down;
        for (auto& [id, pending] : m_pending) {
            pending->reply = {503, json{{"error", why}}};
            pending->done = true;
        }
        m_pending.clear();
        m_changed.notify_all();
    }
    if (!onPurpose) m_onEvent(json{{"event", "stopped"}, {"error", why}});
}

bool PhoneLink::start(std::string* error) {
    std::lock_guard life(m_lifecycle);
    if (!spawn(error)) return false;
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, kBootTimeout, [&] { return m_state != State::Booting; })) {
        *error = "the home screen did not finish booting";
        // end() takes m_mutex itself, so it is released here. m_lifecycle is still held, which is
        // why this calls end() and not stop().
        lock.unlock();
        end();
        return false;
    }
    if (m_state == State::Up) return true;
    *error = m_failure;
    return false;
}

// Asks the process to end and waits for it; one that does not end in time is killed.
void PhoneLink::end() {
    std::shared_ptr<Channel> channel;
    pid_t pid;
    {
        std::lock_guard lock(m_mutex);
        channel = m_channel;
        pid = m_pid;
        m_ending = true;
    }
    if (channel) {
        std::unique_lock send(m_sendMutex);
        // No ID, for no answer comes: the phone exits on reading this. Being single-threaded, it
        // first finishes the request it is on.
        channel->send(json{{"id", nullptr}, {"op", "quit"}});
    }
    if (pid > 0) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, kQuitTimeout, [&] { return m_state == State::Down || m_state == State::Failed; }))
            kill(pid, SIGKILL);
    }
    // The reader leaves once the socket closes and the child is reaped; only then is the
    // descriptor closed under it.
    if (m_reader.joinable()) m_reader.join();
    std::lock_guard lock(m_mutex);
    if (m_channel) close(m_channel->fd());
    m_channel.reset();
    m_pid = -1;
    m_state = State::Down;
}

bool PhoneLink::restart(std::string* error) {
    {
        // start() takes m_lifecycle again and the mutex is not recursive, so this lock ends with
        // its block.
        std::lock_guard life(m_lifecycle);
        end();
    }
    return start(error);
}

void PhoneLink::stop() {
    std::lock_guard life(m_lifecycle);
    end();
}

PhoneLink::Reply PhoneLink::request(json request) {
    auto pending = std::make_shared<Pending>();
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Up)
            return {503, json{{"error", m_state == State::Booting ? "the home screen is starting"
                                        : m_failure.empty()       ? "the home screen is not running"
                                                                  : m_failure}}};
        int64_t id = m_nextID++;
        request["id"] = id;
        // Entered before the send, or a fast answer would find no entry and be dropped.
        m_pending[id] = pending;
        channel = m_channel;
    }
    {
        // A mutex apart from m_mutex keeps messages whole without holding up the reader while a
        // send blocks.
        std::lock_guard send(m_sendMutex);
        channel->send(request);  // a closed socket: the reader fails the request
    }
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, kRequestTimeout, [&] { return pending->done; })) {
        std::erase_if(m_pending, [&](const auto& entry) { return entry.second == pending; });
        return {504, json{{"error", "the home screen did not answer in time"}}};
    }
    return pending->reply;
}

}  // namespace sim
