// The server's side of the home-screen process: starts it (this program again, told by its
// environment to be the phone), passes requests to it and their answers back, hands its events
// (pictures, status) on, and ends and starts it again for a restart. Safe to use from any thread.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "sim/Runner.h"

namespace sim {

// Set in the environment of the home-screen process: the descriptor of its socket.
inline constexpr const char* kPhoneSocketVariable = "CAIRN_SIM_PHONE_SOCKET";

class Channel;

class PhoneLink {
public:
    using json = nlohmann::ordered_json;
    using EventHandler = std::function<void(const json& event)>;

    PhoneLink(RunOptions options, EventHandler onEvent);
    ~PhoneLink();
    PhoneLink(const PhoneLink&) = delete;
    PhoneLink& operator=(const PhoneLink&) = delete;

    // Starts the home-screen process and waits until it has booted; false with its message.
    bool start(std::string* error);
    // Ends the process as the phone's ends (it finishes the request it is on) and boots anew.
    bool restart(std::string* error);
    void stop();

    struct Reply {
        int status;  // 200, or the 4xx or 5xx of a failure
        json body;   // the result, or {"error": message}
    };
    Reply request(json request);

private:
    struct Pending;
    bool spawn(std::string* error);
    void readLoop(std::shared_ptr<Channel> channel, pid_t pid);
    void end();

    RunOptions m_options;
    EventHandler m_onEvent;

    std::mutex m_lifecycle;  // one start, restart or stop at a time
    std::mutex m_mutex;      // what follows
    std::condition_variable m_changed;
    std::shared_ptr<Channel> m_channel;
    pid_t m_pid = -1;
    std::thread m_reader;
    enum class State { Down, Booting, Up, Failed } m_state = State::Down;
    std::string m_failure;
    bool m_ending = false;  // a restart or stop is ending the process on purpose
    int64_t m_nextID = 1;
    std::map<int64_t, std::shared_ptr<Pending>> m_pending;
    std::mutex m_sendMutex;
};

}  // namespace sim
