/*
 * Frames JSON messages as lines over a socket. A caller alternates receive, which adds one read to
 * a buffer, with next, called until it returns nothing; both share that buffer and the offset of
 * the first untaken line. send uses neither.
 */
#include "sim/serve/Channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace sim {

bool Channel::send(const nlohmann::ordered_json& message) {
    // Invalid UTF-8 is replaced instead of throwing, and line breaks inside strings are escaped,
    // so the newline added below is the only one.
    std::string line = message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    line += '\n';
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::send(m_fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool Channel::receive(bool wait) {
    if (m_start > 0) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    char chunk[65536];
    for (;;) {
        ssize_t n = ::recv(m_fd, chunk, sizeof chunk, wait ? 0 : MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        // Having nothing to read yet is no failure, so true does not promise a message.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return false;
        m_buffer.append(chunk, static_cast<size_t>(n));
        // A partial line longer than the limit will never be a message.
        size_t lastBreak = m_buffer.rfind('\n');
        size_t partial = lastBreak == std::string::npos ? m_buffer.size() : m_buffer.size() - lastBreak - 1;
        return partial <= m_maxLine;
    }
}

std::optional<nlohmann::ordered_json> Channel::next() {
    for (;;) {
        size_t end = m_buffer.find('\n', m_start);
        if (end == std::string::npos) return std::nullopt;
        std::string_view line(m_buffer.data() + m_start, end - m_start);
        // Moved on before parsing, so a bad line is not met again.
        m_start = end + 1;
        auto message = nlohmann::ordered_json::parse(line, nullptr, false);
        if (!message.is_discarded()) return message;
    }
}

}  // namespace sim
