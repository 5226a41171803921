#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/assets/texture2d.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_animation_state.h"
#include "engine/skeleton/skeleton_asset.h"
#include "engine/ui/graphic.h"

namespace engine {

// A skeleton drawn on a canvas. It owns one posed skeleton and its animation state, advances
// them by the frame's scaled time in Update and fills its mesh from the pose: the skeleton's
// origin sits at the object's pivot, and one skeleton unit is the canvas's reference pixels per
// unit. Attachments draw in the skeleton's draw order, tinted by the graphic's colour and their
// slot's.
//
// One graphic is one draw: it draws with one texture, the override texture when set, else its
// atlas's first page. Attachments whose picture lies on another texture are left out (one
// warning names the skeleton); repacking a skin puts everything on one texture.
class SkeletonFigure : public Graphic {
  public:
    const std::shared_ptr<SkeletonAsset>& GetSkeletonAsset() const { return m_data; }
    // Sets the data and initialises a fresh skeleton and animation state from it; null clears.
    void SetSkeletonAsset(std::shared_ptr<SkeletonAsset> data);

    // The skin and animation a fresh skeleton starts with (empty: the default skin, nothing).
    const std::string& InitialSkinName() const { return m_initialSkin; }
    void SetInitialSkinName(std::string name) { m_initialSkin = std::move(name); }
    const std::string& StartingAnimation() const { return m_startingAnimation; }
    void SetStartingAnimation(std::string name) { m_startingAnimation = std::move(name); }
    bool StartingLoop() const { return m_startingLoop; }
    void SetStartingLoop(bool loop) { m_startingLoop = loop; }
    // Scales the seconds Update hands the animation state.
    float TimeScale() const { return m_timeScale; }
    void SetTimeScale(float scale) { m_timeScale = scale; }

    // Makes the skeleton and animation state from the data (again when `overwrite`, else only
    // when there are none). Throws ArgumentError for an initial skin or starting animation the
    // data does not have; the graphic is then left without a skeleton.
    void Initialize(bool overwrite);
    // Whether there is a skeleton to pose and draw.
    bool IsValid() const { return m_skeleton != nullptr; }
    // Null until initialised.
    Skeleton* GetSkeleton() const { return m_skeleton.get(); }
    SkeletonAnimationState* GetAnimationState() const { return m_state.get(); }

    // The materials of the atlas pages, in page order.
    std::vector<std::shared_ptr<Material>> Materials() const;

    // Advances the animation state by `seconds`, poses the skeleton and marks the mesh dirty.
    void UpdatePose(float seconds);

    // Draws with this texture instead of the atlas's (a repacked atlas); null draws the atlas.
    const std::shared_ptr<Texture2D>& OverrideTexture() const { return m_overrideTexture; }
    void SetOverrideTexture(std::shared_ptr<Texture2D> texture);

    std::shared_ptr<Texture2D> MainTexture() const override;

  protected:
    void Update() override;
    void FillMesh(MeshBuilder& builder) override;

  private:
    std::shared_ptr<SkeletonAsset> m_data;
    std::unique_ptr<Skeleton> m_skeleton;
    std::unique_ptr<SkeletonAnimationState> m_state;
    std::string m_initialSkin;
    std::string m_startingAnimation;
    bool m_startingLoop = true;
    float m_timeScale = 1;
    std::shared_ptr<Texture2D> m_overrideTexture;
    std::vector<Vector2> m_positions;
    bool m_warnedOtherTexture = false;
};

}  // namespace engine
