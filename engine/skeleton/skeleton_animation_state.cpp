/*
 * Keeps a list of tracks, each with an animation, a loop flag and a running time, and poses a
 * skeleton from them. Update moves the times on and Apply writes the pose without changing them,
 * so a frame normally calls Update and then Apply. The index in the list is the track number, and
 * an entry without an animation is an idle track.
 */
#include "engine/skeleton/skeleton_animation_state.h"

#include <cmath>
#include <utility>

#include "engine/core/errors.h"
#include "engine/skeleton/skeleton.h"

namespace engine {

SkeletonAnimationState::SkeletonAnimationState(std::shared_ptr<const SkeletonAsset> data)
    : m_data(std::move(data)) {}

SkeletonTrack& SkeletonAnimationState::SetAnimation(int track, std::string_view name, bool loop) {
    // Without skeleton data the lookup counts as a failure too, and the error then shows an empty
    // skeleton name.
    auto animation = m_data ? m_data->FindAnimation(name) : nullptr;
    if (!animation) {
        throw ArgumentError("skeleton '" + (m_data ? m_data->Name() : std::string()) +
                            "' has no animation '" + std::string(name) + "'");
    }
    return SetAnimation(track, std::move(animation), loop);
}

SkeletonTrack& SkeletonAnimationState::SetAnimation(int track,
                                                    std::shared_ptr<SkeletonAnimation> animation,
                                                    bool loop) {
    // The upper limit bounds the list, which grows to the highest track used: track 1000 alone
    // makes 1001 entries.
    if (track < 0 || track > 1000) {
        throw ArgumentError("no animation track " + std::to_string(track));
    }
    if (!animation) {
        throw ArgumentError("an animation track needs an animation");
    }
    // Growing may move the entries, so references and pointers handed out earlier by SetAnimation
    // or GetCurrent can become invalid here.
    if (static_cast<size_t>(track) >= m_tracks.size()) {
        m_tracks.resize(static_cast<size_t>(track) + 1);
    }
    SkeletonTrack& entry = m_tracks[static_cast<size_t>(track)];
    entry = {std::move(animation), loop, 0};
    return entry;
}

const SkeletonTrack* SkeletonAnimationState::GetCurrent(int track) const {
    if (track < 0 || static_cast<size_t>(track) >= m_tracks.size() ||
        !m_tracks[static_cast<size_t>(track)].animation) {
        return nullptr;
    }
    return &m_tracks[static_cast<size_t>(track)];
}

void SkeletonAnimationState::ClearTrack(int track) {
    if (track >= 0 && static_cast<size_t>(track) < m_tracks.size()) {
        m_tracks[static_cast<size_t>(track)] = {};
    }
}

void SkeletonAnimationState::ClearTracks() {
    m_tracks.clear();
}

void SkeletonAnimationState::Update(float seconds) {
    float delta = seconds * m_timeScale;
    // An infinite or NaN step is dropped whole, as adding it would spoil the track times for good.
    if (!std::isfinite(delta)) {
        return;
    }
    for (SkeletonTrack& track : m_tracks) {
        if (!track.animation) {
            continue;
        }
        track.time += delta;
        float duration = track.animation->Duration();
        // Keep looping times small so float precision does not wear away over a long session.
        if (track.loop && duration > 0 && track.time >= duration) {
            track.time = std::fmod(track.time, duration);
        }
    }
}

void SkeletonAnimationState::Apply(Skeleton& skeleton) const {
    // Each track applies at full alpha, so a later one overwrites the bone values it keys and
    // leaves the others as lower tracks set them.
    for (const SkeletonTrack& track : m_tracks) {
        if (track.animation) {
            track.animation->Apply(skeleton, track.time, track.loop);
        }
    }
}

}  // namespace engine
