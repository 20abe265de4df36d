// C++ observer lists for the model: views subscribe to a list model (its icons changed) and to an
// icon (its badge changed). An observer may remove itself, or add others, while being notified.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace springboard {

class ObserverList {
public:
    using Token = uint64_t;

    Token add(std::function<void()> observer) {
        m_observers.emplace_back(++m_lastToken, std::move(observer));
        return m_lastToken;
    }
    void remove(Token token) {
        std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
    }
    void notify() const {
        auto observers = m_observers;  // a copy: observers may change the list
        for (const auto& entry : observers) entry.second();
    }
    size_t size() const { return m_observers.size(); }

private:
    std::vector<std::pair<Token, std::function<void()>>> m_observers;
    Token m_lastToken = 0;
};

}  // namespace springboard
