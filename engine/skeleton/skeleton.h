#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/skeleton/skeleton_asset.h"

namespace engine {

// A bone of a posed skeleton: its local pose (units, degrees) and, after
// Skeleton::UpdateWorldTransforms, its place in skeleton space as a 2x2 matrix (a b / c d) and
// a translation. Bones are shared objects so that followers and scripts can hold one; a bone
// kept past its skeleton keeps its last pose (and the data it names).
class SkeletonBone {
  public:
    // Keeps `owner` (the data `data` lies in) and its parent alive with it.
    SkeletonBone(std::shared_ptr<const SkeletonAsset> owner, const SkeletonBoneData& data,
                 int index, std::shared_ptr<SkeletonBone> parent)
        : m_owner(std::move(owner)), m_data(&data), m_index(index), m_parent(std::move(parent)) {}

    const std::string& Name() const { return m_data->name; }
    const SkeletonBoneData& Data() const { return *m_data; }
    int Index() const { return m_index; }
    // Null for a root.
    SkeletonBone* Parent() const { return m_parent.get(); }

    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;

    void SetToSetupPose();

    float A() const { return m_a; }
    float B() const { return m_b; }
    float C() const { return m_c; }
    float D() const { return m_d; }
    float WorldX() const { return m_worldX; }
    float WorldY() const { return m_worldY; }
    // The direction of the bone's x axis in skeleton space, in degrees counter-clockwise.
    float WorldRotation() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
    // A point of the bone's space in skeleton space.
    Vector2 LocalToWorld(Vector2 local) const {
        return {m_a * local.x + m_b * local.y + m_worldX, m_c * local.x + m_d * local.y + m_worldY};
    }

  private:
    friend class Skeleton;
    void UpdateWorld(float flipX, float flipY);

    std::shared_ptr<const SkeletonAsset> m_owner;
    const SkeletonBoneData* m_data;
    int m_index;
    std::shared_ptr<SkeletonBone> m_parent;
    float m_a = 1, m_b = 0, m_c = 0, m_d = 1, m_worldX = 0, m_worldY = 0;
};

// A slot of a posed skeleton: the bone it hangs on, what it shows and its colour.
struct SkeletonSlot {
    const SkeletonSlotData* data = nullptr;
    SkeletonBone* bone = nullptr;
    std::shared_ptr<SkeletonAttachment> attachment;
    Color color = Color::White();
};

// One posed instance of a skeleton data: bones, slots and their draw order, the skin it wears
// and whether it is mirrored.
class Skeleton {
  public:
    explicit Skeleton(std::shared_ptr<const SkeletonAsset> data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const std::shared_ptr<const SkeletonAsset>& Data() const { return m_data; }
    const std::vector<std::shared_ptr<SkeletonBone>>& Bones() const { return m_bones; }
    std::vector<SkeletonSlot>& Slots() { return m_slots; }
    const std::vector<SkeletonSlot>& Slots() const { return m_slots; }
    // Slot indices in the order they are drawn, back to front.
    std::vector<int>& DrawOrder() { return m_drawOrder; }
    const std::vector<int>& DrawOrder() const { return m_drawOrder; }

    // Null when there is none of that name.
    std::shared_ptr<SkeletonBone> FindBone(std::string_view name) const;
    SkeletonSlot* FindSlot(std::string_view name);
    // -1 when there is none.
    int FindSlotIndex(std::string_view name) const { return m_data->FindSlotIndex(name); }

    bool FlipX() const { return m_flipX; }
    bool FlipY() const { return m_flipY; }
    void SetFlipX(bool flip) { m_flipX = flip; }
    void SetFlipY(bool flip) { m_flipY = flip; }

    // Bones and slots to their setup pose, the draw order to the setup order.
    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // Places every bone in skeleton space from the local poses (and the flips).
    void UpdateWorldTransforms();

    // The skin worn, null for none (the data's default skin still answers).
    const std::shared_ptr<SkeletonSkin>& Skin() const { return m_skin; }
    // Wears `skin`: each slot that shows an attachment shows the new skin's attachment of the
    // same name if it has one; slots showing nothing take their setup attachment from it.
    void SetSkin(std::shared_ptr<SkeletonSkin> skin);
    // Throws ArgumentError for an unknown skin.
    void SetSkin(std::string_view skinName);

    // The attachment under that slot and name in the worn skin, else in the data's default
    // skin; null when neither has one.
    std::shared_ptr<SkeletonAttachment> GetAttachment(int slotIndex, std::string_view name) const;
    std::shared_ptr<SkeletonAttachment> GetAttachment(std::string_view slotName,
                                                      std::string_view name) const;
    // Shows that attachment in the slot; an empty name shows nothing. Throws ArgumentError for
    // an unknown slot or an attachment that neither skin has.
    void SetAttachment(std::string_view slotName, std::string_view attachmentName);

  private:
    std::shared_ptr<const SkeletonAsset> m_data;
    std::vector<std::shared_ptr<SkeletonBone>> m_bones;
    std::vector<SkeletonSlot> m_slots;
    std::vector<int> m_drawOrder;
    std::shared_ptr<SkeletonSkin> m_skin;
    bool m_flipX = false;
    bool m_flipY = false;
};

}  // namespace engine
