#pragma once

#include <string>
#include <vector>

namespace engine {

class Skeleton;

// Keys of one bone or slot over time. Times are in seconds, in order (equal times allowed).
// Values between keys are interpolated linearly; before the first key the first holds, after
// the last the last.
struct BoneKey {
    float time = 0;
    float x = 0, y = 0;  // rotate: x is the angle in degrees; translate: x, y; scale: x, y
};

struct BoneTimeline {
    enum class Kind { Rotate, Translate, Scale };
    Kind kind = Kind::Rotate;
    int bone = 0;
    std::vector<BoneKey> keys;
};

// Which attachment a slot shows from each key's time on (stepped, not interpolated); an empty
// name shows nothing.
struct AttachmentKey {
    float time = 0;
    std::string name;
};

struct AttachmentTimeline {
    int slot = 0;
    std::vector<AttachmentKey> keys;
};

// A named animation: bone rotations, translations and scales relative to the setup pose
// (rotations and translations add to it, scales multiply it), and slot attachment changes.
class SkeletonAnimation {
  public:
    SkeletonAnimation(std::string name, std::vector<BoneTimeline> bones,
                      std::vector<AttachmentTimeline> attachments);

    const std::string& Name() const { return m_name; }
    // The time of the last key.
    float Duration() const { return m_duration; }
    const std::vector<BoneTimeline>& BoneTimelines() const { return m_bones; }
    const std::vector<AttachmentTimeline>& AttachmentTimelines() const { return m_attachments; }

    // Poses the bones and slots it animates at `time`; a looping animation wraps the time
    // into its duration. `alpha` (0..1) mixes bone values from the present pose toward the
    // animation's (attachments change from an alpha above 0.5).
    void Apply(Skeleton& skeleton, float time, bool loop, float alpha = 1) const;

  private:
    std::string m_name;
    std::vector<BoneTimeline> m_bones;
    std::vector<AttachmentTimeline> m_attachments;
    float m_duration = 0;
};

}  // namespace engine
