/*
 * Looks up, replaces, removes and merges attachments in one ordered map. The map holds shared
 * pointers, so a merged skin shares its attachments with the other skin.
 */
#include "engine/skeleton/skeleton_skin.h"

#include "engine/core/errors.h"

namespace engine {

std::shared_ptr<SkeletonAttachment> SkeletonSkin::GetAttachment(int slotIndex,
                                                                std::string_view name) const {
    // The map's transparent ordering compares this view directly, so no string is built for a
    // lookup.
    auto found = m_entries.find(std::pair<int, std::string_view>(slotIndex, name));
    return found == m_entries.end() ? nullptr : found->second;
}

void SkeletonSkin::SetAttachment(int slotIndex, std::string name,
                                 std::shared_ptr<SkeletonAttachment> attachment) {
    if (slotIndex < 0 || name.empty()) {
        throw ArgumentError("skin '" + m_name + "': an attachment needs a slot and a name");
    }
    Key key{slotIndex, std::move(name)};
    if (!attachment) {
        // Erasing a key that is not there does nothing, so a removal may be repeated.
        m_entries.erase(key);
        return;
    }
    m_entries[std::move(key)] = std::move(attachment);
}

void SkeletonSkin::AddSkin(const SkeletonSkin& other) {
    for (const auto& [key, attachment] : other.m_entries) {
        m_entries[key] = attachment;
    }
}

}  // namespace engine
