/*
 * Keeps lists of callbacks by code and runs them on request. Every method takes m_mutex for its
 * work on the table, but Invoke releases it before the first callback runs. A code is present in
 * the map only while it has at least one callback, and Contains relies on that.
 */
#include "platform/voice_listeners.h"

#include <algorithm>
#include <exception>

#include "engine/core/debug.h"

namespace Tessel {

VoiceListeners::ListenerId VoiceListeners::Add(int code, Callback callback) {
    std::lock_guard lock(m_mutex);
    // One counter serves all codes and Clear does not reset it, so an old id cannot match a
    // listener added later.
    const ListenerId id = m_nextId++;
    m_listeners[code].emplace_back(id, std::move(callback));
    return id;
}

bool VoiceListeners::Remove(int code, ListenerId id) {
    std::lock_guard lock(m_mutex);
    auto entry = m_listeners.find(code);
    if (entry == m_listeners.end()) {
        return false;
    }
    auto& callbacks = entry->second;
    auto found = std::find_if(callbacks.begin(), callbacks.end(),
                              [id](const auto& listener) { return listener.first == id; });
    if (found == callbacks.end()) {
        return false;
    }
    callbacks.erase(found);
    // Dropping the empty list keeps Contains and Count in agreement: without this, Contains would
    // stay true while Count gives 0.
    if (callbacks.empty()) {
        m_listeners.erase(entry);
    }
    return true;
}

size_t VoiceListeners::Invoke(int code, const std::string& argument) const {
    std::vector<std::pair<ListenerId, Callback>> callbacks;
    {
        std::lock_guard lock(m_mutex);
        auto entry = m_listeners.find(code);
        if (entry == m_listeners.end()) {
            return 0;
        }
        // A copy, so callbacks can change the table during the loop. A listener removed meanwhile
        // is still called in this round, and one added meanwhile waits for the next.
        callbacks = entry->second;
    }
    for (const auto& [id, callback] : callbacks) {
        try {
            callback(argument);
        } catch (const std::exception& failure) {
            engine::Debug::LogException(failure);
        } catch (...) {
            engine::Debug::LogException("voice listener " + std::to_string(code) +
                                        " failed with an unknown exception");
        }
    }
    // Callbacks that threw are counted too.
    return callbacks.size();
}

void VoiceListeners::Clear() {
    std::lock_guard lock(m_mutex);
    m_listeners.clear();
}

bool VoiceListeners::Contains(int code) const {
    std::lock_guard lock(m_mutex);
    return m_listeners.count(code) != 0;
}

size_t VoiceListeners::Count(int code) const {
    std::lock_guard lock(m_mutex);
    auto entry = m_listeners.find(code);
    return entry == m_listeners.end() ? 0 : entry->second.size();
}

}  // namespace Tessel
