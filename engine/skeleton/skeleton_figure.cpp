/*
 * Keeps a posed skeleton with its animation state and turns the pose into a canvas mesh.
 * Initialize builds both from the asset, UpdatePose moves them forward and marks the vertices
 * dirty, and FillMesh later reads the finished pose. The skeleton and the state are set and
 * cleared together, so IsValid needs to look at only one of them.
 */
#include "engine/skeleton/skeleton_figure.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/assets/sprite.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"

namespace engine {
namespace {

std::uint8_t ToByte(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
}

}  // namespace

void SkeletonFigure::SetSkeletonAsset(std::shared_ptr<SkeletonAsset> data) {
    m_data = std::move(data);
    // Cleared before the null test, so that null data leaves no pose of the old asset behind.
    m_skeleton.reset();
    m_state.reset();
    m_warnedOtherTexture = false;
    if (m_data) {
        Initialize(true);
    }
    MarkAllDirty();
}

void SkeletonFigure::Initialize(bool overwrite) {
    if (!m_data || (IsValid() && !overwrite)) {
        return;
    }
    // The new pair is built in locals and stored only at the end. If a skin or animation name
    // throws, the figure stays without a skeleton instead of half set up.
    m_skeleton.reset();
    m_state.reset();
    auto skeleton = std::make_unique<Skeleton>(m_data);
    if (!m_initialSkin.empty() && m_initialSkin != "default") {
        skeleton->SetSkin(m_initialSkin);
        skeleton->SetSlotsToSetupPose();
    }
    auto state = std::make_unique<SkeletonAnimationState>(m_data);
    if (!m_startingAnimation.empty()) {
        state->SetAnimation(0, m_startingAnimation, m_startingLoop);
        // The animation is applied before the world transforms are computed, so the first mesh
        // already shows its starting pose.
        state->Apply(*skeleton);
    }
    skeleton->UpdateWorldTransforms();
    m_skeleton = std::move(skeleton);
    m_state = std::move(state);
    MarkAllDirty();
}

std::vector<std::shared_ptr<Material>> SkeletonFigure::Materials() const {
    std::vector<std::shared_ptr<Material>> materials;
    if (m_data) {
        for (const SkeletonAtlasPage& page : m_data->Atlas().Pages()) {
            materials.push_back(page.material);
        }
    }
    return materials;
}

// The order matters: time moves first, then the pose is written to the skeleton, then the bones'
// world transforms follow from it. FillMesh places vertices through those bones.
void SkeletonFigure::UpdatePose(float seconds) {
    if (!IsValid()) {
        return;
    }
    m_state->Update(seconds);
    m_state->Apply(*m_skeleton);
    m_skeleton->UpdateWorldTransforms();
    MarkVerticesDirty();
}

void SkeletonFigure::SetOverrideTexture(std::shared_ptr<Texture2D> texture) {
    m_overrideTexture = std::move(texture);
    // Another texture changes which attachments are left out, so the warning may appear again.
    m_warnedOtherTexture = false;
    MarkAllDirty();
}

std::shared_ptr<Texture2D> SkeletonFigure::MainTexture() const {
    if (m_overrideTexture) {
        return m_overrideTexture;
    }
    if (m_data && !m_data->Atlas().Pages().empty()) {
        return m_data->Atlas().Pages().front().texture;
    }
    return nullptr;
}

void SkeletonFigure::Update() {
    UpdatePose(Time::DeltaTime() * m_timeScale);
}

void SkeletonFigure::FillMesh(MeshBuilder& builder) {
    if (!IsValid()) {
        return;
    }
    const Canvas* canvas = GetCanvas();
    // Turns skeleton units into canvas units: at 100 pixels per unit, a vertex at 1.5 lands at
    // 150.
    float scale = canvas ? canvas->ReferencePixelsPerUnit() : Sprite::kDefaultPixelsPerUnit;
    std::shared_ptr<Texture2D> texture = MainTexture();
    Color tint = GetColor();
    bool skipped = false;
    for (int index : m_skeleton->DrawOrder()) {
        const SkeletonSlot& slot = m_skeleton->Slots()[static_cast<size_t>(index)];
        const SkeletonAttachment* attachment = slot.attachment.get();
        if (!attachment) {
            continue;
        }
        // With an override texture every attachment passes, and its uvs are used unchanged, so
        // they must fit that texture's layout.
        if (!m_overrideTexture && attachment->Picture().texture != texture) {
            skipped = true;
            continue;
        }
        Color32 color{ToByte(tint.r * slot.color.r), ToByte(tint.g * slot.color.g),
                      ToByte(tint.b * slot.color.b), ToByte(tint.a * slot.color.a)};
        // Tested after rounding, so an alpha of 0.001 also counts as invisible.
        if (color.a == 0) {
            continue;
        }
        auto count = static_cast<size_t>(attachment->VertexCount());
        // The buffer is a member so that its memory is reused between attachments and frames.
        m_positions.resize(count);
        attachment->WorldPositions(*slot.bone, m_positions.data());
        // Attachments count their vertices from 0, so their indices are shifted by what the
        // builder already holds. After a single quad the next attachment starts at 4.
        int first = builder.VertexCount();
        const std::vector<Vector2>& uvs = attachment->Uvs();
        for (size_t i = 0; i < count; ++i) {
            builder.AddVertex({m_positions[i].x * scale, m_positions[i].y * scale, 0}, color,
                              uvs[i]);
        }
        const std::vector<std::uint32_t>& triangles = attachment->Triangles();
        for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
            builder.AddTriangle(first + static_cast<int>(triangles[i]),
                                first + static_cast<int>(triangles[i + 1]),
                                first + static_cast<int>(triangles[i + 2]));
        }
    }
    if (skipped && !m_warnedOtherTexture) {
        m_warnedOtherTexture = true;
        Debug::LogWarning("skeleton '" + m_data->Name() +
                          "': attachments on another texture than the one drawn are left out");
    }
}

}  // namespace engine
