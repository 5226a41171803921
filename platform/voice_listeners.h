#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tessel {

// The voice SDK glue's callbacks, keyed by the SDK's protocol codes. Safe from any thread; the
// callbacks run on the invoking thread, outside the table's lock, so they may add or remove
// listeners.
class VoiceListeners {
  public:
    using Callback = std::function<void(const std::string&)>;
    using ListenerId = uint64_t;

    // Adds a callback under `code`; the id removes it again.
    ListenerId Add(int code, Callback callback);
    // Removes one callback; the code goes with its last callback. False when it was not there.
    bool Remove(int code, ListenerId id);
    // Calls every callback of `code` with `argument`, in the order they were added. A callback
    // that throws is written to the engine's exception log and the others still run. Returns the
    // number of callbacks called.
    size_t Invoke(int code, const std::string& argument) const;
    void Clear();

    bool Contains(int code) const;
    size_t Count(int code) const;

  private:
    mutable std::mutex m_mutex;
    std::map<int, std::vector<std::pair<ListenerId, Callback>>> m_listeners;
    ListenerId m_nextId = 1;
};

}  // namespace Tessel
