#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/skeleton/skeleton_animation.h"
#include "engine/skeleton/skeleton_asset.h"

namespace engine {

class Skeleton;

// What one track plays.
struct SkeletonTrack {
    std::shared_ptr<SkeletonAnimation> animation;
    bool loop = false;
    // Seconds since it started, scaled by the state's time scale.
    float time = 0;

    // Whether a non-looping animation has played to its end.
    bool Complete() const { return animation && !loop && time >= animation->Duration(); }
};

// Plays animations on numbered tracks; higher tracks apply over lower ones. Setting an
// animation on a track replaces what it played at once (no cross-fade).
class SkeletonAnimationState {
  public:
    explicit SkeletonAnimationState(std::shared_ptr<const SkeletonAsset> data);

    // Starts the animation from its beginning. Throws ArgumentError for a negative track or an
    // animation the data does not have.
    SkeletonTrack& SetAnimation(int track, std::string_view name, bool loop);
    SkeletonTrack& SetAnimation(int track, std::shared_ptr<SkeletonAnimation> animation, bool loop);
    // Null when the track plays nothing.
    const SkeletonTrack* GetCurrent(int track) const;
    void ClearTrack(int track);
    void ClearTracks();

    float TimeScale() const { return m_timeScale; }
    void SetTimeScale(float scale) { m_timeScale = scale; }

    // Advances every track by `seconds` (times the time scale).
    void Update(float seconds);
    // Poses the skeleton as the tracks stand, lowest track first.
    void Apply(Skeleton& skeleton) const;

  private:
    std::shared_ptr<const SkeletonAsset> m_data;
    std::vector<SkeletonTrack> m_tracks;
    float m_timeScale = 1;
};

}  // namespace engine
