/*
 * Builds a posed instance from shared skeleton data and turns local bone poses into skeleton-space
 * matrices. Posing and placing are separate steps: changes to a bone's local pose or to the flips
 * show in the world values only after UpdateWorldTransforms runs. Bones are stored with parents
 * before children, which lets one forward pass place them all. Slots point at those bones and take
 * their attachments by name, from the worn skin first and from the data's default skin after it.
 */
#include "engine/skeleton/skeleton.h"

#include <cmath>
#include <utility>

#include "engine/core/errors.h"

namespace engine {

// Resets the local pose only; the world matrix keeps its old values until the next update.
void SkeletonBone::SetToSetupPose() {
    x = m_data->x;
    y = m_data->y;
    rotation = m_data->rotation;
    scaleX = m_data->scaleX;
    scaleY = m_data->scaleY;
}

// The matrix's first column (a, c) is where the bone's x axis ends up, so a = 0, c = 1 reads as 90
// degrees.
float SkeletonBone::WorldRotation() const {
    return std::atan2(m_c, m_a) * kRad2Deg;
}

// A column's length, hence never negative: a root with scaleX -2 reports 2, and the mirroring
// shows in WorldRotation instead.
float SkeletonBone::WorldScaleX() const {
    return std::sqrt(m_a * m_a + m_c * m_c);
}

float SkeletonBone::WorldScaleY() const {
    return std::sqrt(m_b * m_b + m_d * m_d);
}

// Reads the parent's matrix as it stands, so the parent must have been updated first in the same
// pass. With rotation 90, scaleX 2 and scaleY 1 the local matrix is (0 -1 / 2 0): the bone's point
// (1, 0) is stretched to (2, 0), then turned to (0, 2).
void SkeletonBone::UpdateWorld(float flipX, float flipY) {
    float cosR = std::cos(rotation * kDeg2Rad);
    float sinR = std::sin(rotation * kDeg2Rad);
    // Local: translate, rotate, then scale.
    float la = cosR * scaleX, lb = -sinR * scaleY;
    float lc = sinR * scaleX, ld = cosR * scaleY;
    if (!m_parent) {
        // A root is mirrored in skeleton space; everything below follows through it.
        m_a = la * flipX;
        // flipX negates the whole top row and the x position, flipY the bottom row and y, which
        // mirrors the output axes and not the bone's own.
        m_b = lb * flipX;
        m_c = lc * flipY;
        m_d = ld * flipY;
        m_worldX = x * flipX;
        m_worldY = y * flipY;
        return;
    }
    const SkeletonBone& p = *m_parent;
    // Parent matrix times local matrix. The flips are not applied again here, as the parent's
    // matrix already carries them and a second negation would undo the mirroring.
    m_a = p.m_a * la + p.m_b * lc;
    m_b = p.m_a * lb + p.m_b * ld;
    m_c = p.m_c * la + p.m_d * lc;
    m_d = p.m_c * lb + p.m_d * ld;
    // The bone's position is a point in its parent's space: under a parent at (10, 0) turned by 90
    // degrees, x = 5 lands at (10, 5).
    m_worldX = p.m_a * x + p.m_b * y + p.m_worldX;
    m_worldY = p.m_c * x + p.m_d * y + p.m_worldY;
}

Skeleton::Skeleton(std::shared_ptr<const SkeletonAsset> data) : m_data(std::move(data)) {
    if (!m_data) {
        throw ArgumentError("a skeleton needs its data");
    }
    const auto& bones = m_data->Bones();
    m_bones.reserve(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        // A parent's index must be lower than its child's, because only the bones built so far can
        // be looked up. A negative index marks a root.
        std::shared_ptr<SkeletonBone> parent =
            bones[i].parent >= 0 ? m_bones[static_cast<size_t>(bones[i].parent)] : nullptr;
        m_bones.push_back(std::make_shared<SkeletonBone>(m_data, bones[i], static_cast<int>(i),
                                                         std::move(parent)));
    }
    const auto& slots = m_data->Slots();
    m_slots.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        // Points into the asset's own slot list, which m_data keeps alive; the bone pointer below
        // likewise relies on m_bones.
        m_slots[i].data = &slots[i];
        m_slots[i].bone = m_bones[static_cast<size_t>(slots[i].bone)].get();
    }
    // Needs the slots linked to their data, and must precede the world update, which reads the
    // local poses set here.
    SetToSetupPose();
    UpdateWorldTransforms();
}

std::shared_ptr<SkeletonBone> Skeleton::FindBone(std::string_view name) const {
    int index = m_data->FindBoneIndex(name);
    return index < 0 ? nullptr : m_bones[static_cast<size_t>(index)];
}

SkeletonSlot* Skeleton::FindSlot(std::string_view name) {
    int index = m_data->FindSlotIndex(name);
    return index < 0 ? nullptr : &m_slots[static_cast<size_t>(index)];
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
    for (const auto& bone : m_bones) {
        bone->SetToSetupPose();
    }
}

void Skeleton::SetSlotsToSetupPose() {
    m_drawOrder.resize(m_slots.size());
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_drawOrder[i] = static_cast<int>(i);
        SkeletonSlot& slot = m_slots[i];
        slot.color = slot.data->color;
        // Looked up through the worn skin, so resetting the slots keeps the skin and shows its
        // version of the setup attachment.
        slot.attachment = slot.data->attachment.empty()
                              ? nullptr
                              : GetAttachment(static_cast<int>(i), slot.data->attachment);
    }
}

void Skeleton::UpdateWorldTransforms() {
    float flipX = m_flipX ? -1.0f : 1.0f;
    float flipY = m_flipY ? -1.0f : 1.0f;
    for (const auto& bone : m_bones) {
        bone->UpdateWorld(flipX, flipY);
    }
}

void Skeleton::SetSkin(std::shared_ptr<SkeletonSkin> skin) {
    if (skin) {
        for (size_t i = 0; i < m_slots.size(); ++i) {
            SkeletonSlot& slot = m_slots[i];
            const std::string& name =
                slot.attachment ? slot.attachment->Name() : slot.data->attachment;
            if (name.empty()) {
                continue;
            }
            // Without a match the slot keeps what it shows, even if that came from the previous
            // skin.
            if (auto attachment = skin->GetAttachment(static_cast<int>(i), name)) {
                slot.attachment = std::move(attachment);
            }
        }
    }
    // A null skin changes only the later lookups; attachments already shown stay in their slots.
    m_skin = std::move(skin);
}

void Skeleton::SetSkin(std::string_view skinName) {
    auto skin = m_data->FindSkin(skinName);
    if (!skin) {
        throw ArgumentError("skeleton '" + m_data->Name() + "' has no skin '" +
                            std::string(skinName) + "'");
    }
    SetSkin(std::move(skin));
}

std::shared_ptr<SkeletonAttachment> Skeleton::GetAttachment(int slotIndex,
                                                            std::string_view name) const {
    if (m_skin) {
        if (auto found = m_skin->GetAttachment(slotIndex, name)) {
            return found;
        }
    }
    return m_data->DefaultSkin()->GetAttachment(slotIndex, name);
}

std::shared_ptr<SkeletonAttachment> Skeleton::GetAttachment(std::string_view slotName,
                                                            std::string_view name) const {
    int index = FindSlotIndex(slotName);
    return index < 0 ? nullptr : GetAttachment(index, name);
}

void Skeleton::SetAttachment(std::string_view slotName, std::string_view attachmentName) {
    int index = FindSlotIndex(slotName);
    if (index < 0) {
        throw ArgumentError("skeleton '" + m_data->Name() + "' has no slot '" +
                            std::string(slotName) + "'");
    }
    SkeletonSlot& slot = m_slots[static_cast<size_t>(index)];
    // Handled before the lookup, since an empty name means hiding the slot and not a missing
    // attachment.
    if (attachmentName.empty()) {
        slot.attachment = nullptr;
        return;
    }
    auto attachment = GetAttachment(index, attachmentName);
    // Checked before the slot is touched, so a failed call leaves the current attachment showing.
    if (!attachment) {
        throw ArgumentError("skeleton '" + m_data->Name() + "': slot '" + std::string(slotName) +
                            "' has no attachment '" + std::string(attachmentName) + "'");
    }
    slot.attachment = std::move(attachment);
}

}  // namespace engine
