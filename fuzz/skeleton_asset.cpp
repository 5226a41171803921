// Skeleton assets from bundles (a skeleton and its atlas as one JSON description): parsed with
// every page answered by a small texture, then posed through each of their animations, worn in
// each skin and their attachments placed, as a skeleton graphic would every frame.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/json_values.h"
#include "engine/assets/texture2d.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_animation_state.h"
#include "engine/skeleton/skeleton_asset.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"

namespace {

// Only a texture request gets an answer, and each one gets the same 64 by 64 page; a request for
// another type gets null. The page is static, so it is built once and shared by all inputs.
std::shared_ptr<engine::Object> Resolve(std::string_view, engine::AssetType type) {
    static auto page = std::make_shared<engine::Texture2D>("fuzz", 64, 64);
    return type == engine::AssetType::Texture2D ? page : nullptr;
}

void PlaceAttachments(const engine::Skeleton& skeleton) {
    std::vector<engine::Vector2> positions;
    for (int index : skeleton.DrawOrder()) {
        // The cast turns a negative index into a huge one, so at() throws for an index off either
        // end of the slots. Nothing here catches that, and the run stops.
        const engine::SkeletonSlot& slot = skeleton.Slots().at(static_cast<size_t>(index));
        if (!slot.attachment) {
            continue;
        }
        // WorldPositions gets a bare pointer and no size, so the buffer must already have room for
        // each vertex. It is reused from slot to slot and resized for each attachment.
        positions.resize(static_cast<size_t>(slot.attachment->VertexCount()));
        slot.attachment->WorldPositions(*slot.bone, positions.data());
        for (std::uint32_t vertex : slot.attachment->Triangles()) {
            // An index equal to the count is already out: with 4 vertices, 0 to 3 pass and 4
            // fails.
            if (vertex >= positions.size()) {
                tessel_fuzz::Fail("a triangle names a vertex its attachment does not have");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<engine::SkeletonAsset> asset;
    try {
        asset = engine::SkeletonAsset::FromBundleJson(
            "fuzz", engine::ParseJson(text, "the description"), Resolve);
    } catch (const engine::FormatError&) {
        // Only a FormatError counts as a refusal of the description. Any other exception leaves
        // this function and stops the run.
        return 0;
    }
    engine::Skeleton skeleton(asset);
    engine::SkeletonAnimationState state(asset);
    for (const auto& skin : asset->Skins()) {
        skeleton.SetSkin(skin);
        for (const auto& animation : asset->Animations()) {
            state.SetAnimation(0, animation, true);
            // SetAnimation comes before this loop, so the steps carry on from one another; the
            // zero step applies the animation before time has moved.
            for (float step : {0.0f, 0.4f, 1.7f}) {
                state.Update(step);
                state.Apply(skeleton);
                skeleton.UpdateWorldTransforms();
                PlaceAttachments(skeleton);
            }
        }
        // Nothing here turns the flip off again, so with two skins the second one's animations are
        // played after the flip was set.
        skeleton.SetFlipX(true);
        skeleton.SetToSetupPose();
        skeleton.UpdateWorldTransforms();
        PlaceAttachments(skeleton);
    }
    return 0;
}
