#pragma once

#include <memory>
#include <string>

#include "engine/assets/material.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/skeleton/skeleton_attachment.h"
#include "engine/skeleton/skeleton_skin.h"

namespace engine {

// A copy of `attachment` showing the whole rectangle of `sprite` at the sprite's own pixel
// size (a region keeps its placement and its units per pixel; a mesh becomes a mesh linked to
// it). It draws with a copy of `sourceMaterial` (the default UI shader when null) named after
// the sprite, whose main texture is the sprite's texture. Throws ArgumentError without a
// sprite.
std::shared_ptr<SkeletonAttachment> CloneAttachmentWithSprite(const SkeletonAttachment& attachment,
                                                              const Sprite* sprite,
                                                              const Material* sourceMaterial);

struct SkinRepackSettings {
    // Of the texture and the material made.
    std::string name;
    // Whose shader and parameters the material copies; null: the default UI shader.
    const Material* sourceMaterial = nullptr;
    int maxSize = 1024;
    // Empty pixels between two pictures, so that filtering never reaches a neighbour.
    int padding = 2;
};

struct RepackedSkin {
    // The skin's entries, each attachment remapped into the texture.
    std::shared_ptr<SkeletonSkin> skin;
    // RGBA, 32 bits a pixel, no mipmaps: a square power of two at most maxSize on a side.
    std::shared_ptr<Texture2D> texture;
    std::shared_ptr<Material> material;
};

// Copies the pictures of every attachment of `skin` into one new texture (a picture that
// several attachments show is copied once) and returns a skin of the same name whose
// attachments show their pictures there. Throws ArgumentError for a skin without attachments
// and when the pictures do not fit in maxSize x maxSize; the skin is left as it was.
RepackedSkin RepackSkin(const SkeletonSkin& skin, const SkinRepackSettings& settings);

}  // namespace engine
