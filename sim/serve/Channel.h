// Lines of JSON over a stream socket, between `cairn-sim serve` and the home-screen process it
// runs: one message a line, the line never longer than the reader allows.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace sim {

class Channel {
public:
    Channel(int fd, size_t maxLine) : m_fd(fd), m_maxLine(maxLine) {}

    int fd() const { return m_fd; }

    // The message and a newline, written whole (a closed peer: false).
    bool send(const nlohmann::ordered_json& message);

    // Reads what the socket has (blocking when `wait`); false at the end of the stream, on an
    // error or on a line longer than the limit.
    bool receive(bool wait);
    // The next complete message read, if any; a line that is not JSON is skipped.
    std::optional<nlohmann::ordered_json> next();

private:
    int m_fd;
    size_t m_maxLine;
    std::string m_buffer;
    size_t m_start = 0;  // of the first line not yet taken
};

}  // namespace sim
