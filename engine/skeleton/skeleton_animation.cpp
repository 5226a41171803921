/*
 * Samples keyed timelines at a time and writes the result into a skeleton's bones and slots. The
 * constructor takes the timelines and derives the duration from their last keys. Apply wraps the
 * time if asked, blends bone values toward setup pose plus key values, then switches slot
 * attachments. It is const and keeps no playback time, so one animation can serve several
 * skeletons or tracks at different times.
 */
#include "engine/skeleton/skeleton_animation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/skeleton/skeleton.h"

namespace engine {
namespace {

// The keyed value at `time`, interpolated linearly between the keys around it.
Vector2 Sample(const std::vector<BoneKey>& keys, float time) {
    // The key list must not be empty; Apply skips empty timelines before calling this. The two
    // early returns also guarantee that the search below finds a key with another one before it.
    if (time <= keys.front().time) {
        return {keys.front().x, keys.front().y};
    }
    if (time >= keys.back().time) {
        return {keys.back().x, keys.back().y};
    }
    auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](float t, const BoneKey& key) { return t < key.time; });
    const BoneKey& after = *next;
    const BoneKey& before = *(next - 1);
    float span = after.time - before.time;
    // Keys at 1 and 3 seconds sampled at 1.5 give t = 0.25, so values 10 and 20 yield 12.5.
    float t = span > 0 ? (time - before.time) / span : 1;
    return {before.x + (after.x - before.x) * t, before.y + (after.y - before.y) * t};
}

}  // namespace

SkeletonAnimation::SkeletonAnimation(std::string name, std::vector<BoneTimeline> bones,
                                     std::vector<AttachmentTimeline> attachments)
    : m_name(std::move(name)), m_bones(std::move(bones)), m_attachments(std::move(attachments)) {
    // Keys are in time order, so the last one is the latest. Empty timelines are skipped because
    // they have no last key, and with no keys at all the duration stays 0.
    for (const BoneTimeline& timeline : m_bones) {
        if (!timeline.keys.empty()) {
            m_duration = std::max(m_duration, timeline.keys.back().time);
        }
    }
    for (const AttachmentTimeline& timeline : m_attachments) {
        if (!timeline.keys.empty()) {
            m_duration = std::max(m_duration, timeline.keys.back().time);
        }
    }
}

void SkeletonAnimation::Apply(Skeleton& skeleton, float time, bool loop, float alpha) const {
    // With a duration of 2, time 5 becomes 1 and time -0.5 becomes 1.5, since fmod keeps the sign
    // of its input. Exactly 2 wraps to 0. A duration of 0 is left out because fmod by zero gives
    // NaN.
    if (loop && m_duration > 0) {
        time = std::fmod(time, m_duration);
        if (time < 0) {
            time += m_duration;
        }
    }
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    const auto& bones = skeleton.Bones();
    for (const BoneTimeline& timeline : m_bones) {
        // Indices are checked against this skeleton, so timelines for bones it does not have are
        // passed over.
        if (timeline.keys.empty() || timeline.bone < 0 ||
            static_cast<size_t>(timeline.bone) >= bones.size()) {
            continue;
        }
        SkeletonBone& bone = *bones[static_cast<size_t>(timeline.bone)];
        const SkeletonBoneData& setup = bone.Data();
        Vector2 value = Sample(timeline.keys, time);
        switch (timeline.kind) {
            case BoneTimeline::Kind::Rotate:
                // The target is rebuilt from the setup pose, so repeated calls do not pile up.
                // Setup 30, key 15 and a present rotation of 5 give a target of 45, and alpha 0.5
                // lands on 25.
                bone.rotation += (setup.rotation + value.x - bone.rotation) * alpha;
                break;
            case BoneTimeline::Kind::Translate:
                bone.x += (setup.x + value.x - bone.x) * alpha;
                bone.y += (setup.y + value.y - bone.y) * alpha;
                break;
            case BoneTimeline::Kind::Scale:
                bone.scaleX += (setup.scaleX * value.x - bone.scaleX) * alpha;
                bone.scaleY += (setup.scaleY * value.y - bone.scaleY) * alpha;
                break;
        }
    }
    if (alpha <= 0.5f) {
        return;
    }
    auto& slots = skeleton.Slots();
    for (const AttachmentTimeline& timeline : m_attachments) {
        // Unlike bone values, attachments do not hold their first key backward: before it the slot
        // keeps what it shows. This also ensures that stepping back one from the search result
        // stays inside the list.
        if (timeline.keys.empty() || timeline.slot < 0 ||
            static_cast<size_t>(timeline.slot) >= slots.size() ||
            time < timeline.keys.front().time) {
            continue;
        }
        auto at = std::upper_bound(timeline.keys.begin(), timeline.keys.end(), time,
                                   [](float t, const AttachmentKey& key) { return t < key.time; }) -
                  1;
        slots[static_cast<size_t>(timeline.slot)].attachment =
            at->name.empty() ? nullptr : skeleton.GetAttachment(timeline.slot, at->name);
    }
}

}  // namespace engine
