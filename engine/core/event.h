#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace engine {

// A list of listeners called in the order they were added. Listeners may add or remove
// listeners while the event runs: added ones wait for the next call, removed ones are skipped.
template <class... Args>
class Event {
  public:
    using Listener = std::function<void(Args...)>;
    using ListenerId = int;

    ListenerId AddListener(Listener listener) {
        m_listeners.push_back({m_nextId, std::move(listener)});
        return m_nextId++;
    }
    void RemoveListener(ListenerId id) {
        for (auto& entry : m_listeners) {
            if (entry.id == id) {
                entry.listener = nullptr;
            }
        }
        Compact();
    }
    void RemoveAllListeners() {
        for (auto& entry : m_listeners) {
            entry.listener = nullptr;
        }
        Compact();
    }
    size_t ListenerCount() const {
        size_t count = 0;
        for (const auto& entry : m_listeners) {
            count += entry.listener ? 1 : 0;
        }
        return count;
    }

    void Invoke(Args... args) {
        ++m_invoking;
        size_t count = m_listeners.size();
        for (size_t i = 0; i < count; ++i) {
            // Copied: a listener may remove itself while it runs.
            if (auto listener = m_listeners[i].listener) {
                listener(args...);
            }
        }
        --m_invoking;
        Compact();
    }

  private:
    struct Entry {
        ListenerId id;
        Listener listener;
    };

    void Compact() {
        if (m_invoking == 0) {
            std::erase_if(m_listeners, [](const Entry& entry) { return !entry.listener; });
        }
    }

    std::vector<Entry> m_listeners;
    ListenerId m_nextId = 1;
    int m_invoking = 0;
};

}  // namespace engine
