#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_type.h"
#include "engine/assets/json_values.h"
#include "engine/core/object.h"
#include "engine/skeleton/skeleton_animation.h"
#include "engine/skeleton/skeleton_atlas.h"
#include "engine/skeleton/skeleton_skin.h"

namespace engine {

// The setup pose of a bone: its place relative to its parent (units, degrees).
struct SkeletonBoneData {
    std::string name;
    int parent = -1;  // an earlier bone, or -1 for a root
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SkeletonSlotData {
    std::string name;
    int bone = 0;
    // What it shows in the setup pose; empty shows nothing.
    std::string attachment;
    Color color = Color::White();
};

// A skeleton as loaded: bones (parents before children), slots in setup draw order, skins,
// animations, and the atlas its attachments are cut from. Skeletons made from it share it.
// The file format is described in docs/skeleton-format.md.
class SkeletonAsset : public Object {
  public:
    SkeletonAsset(std::string name, std::vector<SkeletonBoneData> bones,
                  std::vector<SkeletonSlotData> slots,
                  std::vector<std::shared_ptr<SkeletonSkin>> skins,
                  std::vector<std::shared_ptr<SkeletonAnimation>> animations, SkeletonAtlas atlas);

    // Reads a skeleton description and its atlas description; `resolve` supplies the atlas
    // pages. Throws FormatError "skeleton '<name>': <place>: <problem>".
    static std::shared_ptr<SkeletonAsset> FromJson(std::string name, const Json& skeleton,
                                                   const Json& atlas, const AssetResolver& resolve);
    // The form stored in bundles: {"skeleton": {...}, "atlas": {...}}.
    static std::shared_ptr<SkeletonAsset> FromBundleJson(std::string name, const Json& json,
                                                         const AssetResolver& resolve);

    const std::vector<SkeletonBoneData>& Bones() const { return m_bones; }
    const std::vector<SkeletonSlotData>& Slots() const { return m_slots; }
    const std::vector<std::shared_ptr<SkeletonSkin>>& Skins() const { return m_skins; }
    const std::vector<std::shared_ptr<SkeletonAnimation>>& Animations() const {
        return m_animations;
    }
    const SkeletonAtlas& Atlas() const { return m_atlas; }

    // -1 when there is none of that name.
    int FindBoneIndex(std::string_view name) const;
    int FindSlotIndex(std::string_view name) const;
    // Null when there is none.
    std::shared_ptr<SkeletonSkin> FindSkin(std::string_view name) const;
    std::shared_ptr<SkeletonAnimation> FindAnimation(std::string_view name) const;
    // The skin named "default" (always there, perhaps empty).
    const std::shared_ptr<SkeletonSkin>& DefaultSkin() const { return m_defaultSkin; }

  private:
    std::vector<SkeletonBoneData> m_bones;
    std::vector<SkeletonSlotData> m_slots;
    std::vector<std::shared_ptr<SkeletonSkin>> m_skins;
    std::vector<std::shared_ptr<SkeletonAnimation>> m_animations;
    std::shared_ptr<SkeletonSkin> m_defaultSkin;
    SkeletonAtlas m_atlas;
};

}  // namespace engine
