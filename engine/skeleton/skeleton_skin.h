#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/skeleton/skeleton_attachment.h"

namespace engine {

// A set of attachments by slot index and attachment name: what a skeleton wears. Skins are
// shared (the skeleton data's, the custom ones a game makes at run time).
class SkeletonSkin {
  public:
    using Key = std::pair<int, std::string>;
    // Orders keys by slot, then name, and finds them by a name view.
    struct KeyOrder {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            if (a.first != b.first) {
                return a.first < b.first;
            }
            return std::string_view(a.second) < std::string_view(b.second);
        }
    };
    using Entries = std::map<Key, std::shared_ptr<SkeletonAttachment>, KeyOrder>;

    explicit SkeletonSkin(std::string name) : m_name(std::move(name)) {}

    const std::string& Name() const { return m_name; }

    // Null when the skin has nothing under that slot and name.
    std::shared_ptr<SkeletonAttachment> GetAttachment(int slotIndex, std::string_view name) const;
    // Replaces what was there; a null attachment removes the entry. Throws ArgumentError for a
    // negative slot index or an empty name.
    void SetAttachment(int slotIndex, std::string name,
                       std::shared_ptr<SkeletonAttachment> attachment);
    // Copies every entry of `other` into this skin, replacing entries under the same key.
    void AddSkin(const SkeletonSkin& other);

    const Entries& GetEntries() const { return m_entries; }
    bool Empty() const { return m_entries.empty(); }

  private:
    std::string m_name;
    Entries m_entries;
};

}  // namespace engine
