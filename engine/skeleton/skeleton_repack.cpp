/*
 * Gives skeleton attachments new pictures: either a sprite's rectangle, or a place in a freshly
 * packed atlas. RepackSkin works in stages: it checks its input, gathers the distinct pictures,
 * looks for a square that holds them, copies their pixels and builds a new skin. A picture's index
 * in the gathered list ties the stages together, as the value in the key map, the id of its
 * rectangle and its slot among the placed pictures. The texture is made only once a packing is
 * found, so a failed search creates nothing.
 */
#include "engine/skeleton/skeleton_repack.h"

#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/errors.h"
#include "engine/render/draw_list.h"

namespace engine {
namespace {

std::shared_ptr<Material> MaterialFor(const std::string& name, const Material* source,
                                      std::shared_ptr<Texture2D> texture) {
    auto material = source ? std::make_shared<Material>(name, *source)
                           : std::make_shared<Material>(name, nullptr);
    // Set after construction, so that this texture wins over the main texture of the source
    // material.
    material->SetTexture(kMainTextureName, std::move(texture));
    return material;
}

using PictureKey = std::tuple<const Texture2D*, int, int, int, int>;

// Two pictures are the same when they show the same rectangle of the same texture object. Name and
// material do not count, so pictures that differ only in those share one place in the atlas.
PictureKey KeyOf(const AttachmentPicture& picture) {
    return {picture.texture.get(), picture.x, picture.y, picture.width, picture.height};
}

// Places the rectangles in a square of `size`; false when they do not all fit.
bool Pack(std::vector<stbrp_rect>& rects, int size) {
    // One node per column: with fewer nodes than columns, stb_rect_pack may round widths up to
    // keep within its storage and so pack less tightly.
    std::vector<stbrp_node> nodes(static_cast<size_t>(size));
    stbrp_context context{};
    stbrp_init_target(&context, size, size, nodes.data(), static_cast<int>(nodes.size()));
    return stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size())) == 1;
}

}  // namespace

std::shared_ptr<SkeletonAttachment> CloneAttachmentWithSprite(const SkeletonAttachment& attachment,
                                                              const Sprite* sprite,
                                                              const Material* sourceMaterial) {
    if (!sprite) {
        throw ArgumentError("attachment '" + attachment.Name() + "': no sprite to show");
    }
    Rect rect = sprite->GetRect();
    AttachmentPicture picture;
    picture.name = sprite->Name();
    picture.texture = sprite->Texture();
    picture.material = MaterialFor(sprite->Name(), sourceMaterial, sprite->Texture());
    // Sprite rectangles may be fractional; the picture covers the pixels they touch.
    picture.x = static_cast<int>(std::floor(rect.x));
    picture.y = static_cast<int>(std::floor(rect.y));
    // Taken from the rounded edges, not by rounding the width itself: a rectangle from 10.5 to
    // 15.2 gives 10 and 16, so 6 pixels, while 4.7 rounded up would give 5 and miss the last
    // column.
    picture.width = static_cast<int>(std::ceil(rect.XMax())) - picture.x;
    picture.height = static_cast<int>(std::ceil(rect.YMax())) - picture.y;
    return attachment.WithPicture(std::move(picture));
}

RepackedSkin RepackSkin(const SkeletonSkin& skin, const SkinRepackSettings& settings) {
    if (skin.Empty()) {
        throw ArgumentError("skin '" + skin.Name() + "' has no attachments to repack");
    }
    if (settings.maxSize <= 0 || settings.maxSize > Texture2D::kMaxSize || settings.padding < 0) {
        throw ArgumentError("a repacked atlas needs a size from 1 to " +
                            std::to_string(Texture2D::kMaxSize) + " and a padding from 0");
    }
    // One place for each distinct picture.
    std::map<PictureKey, int> pictureIndex;
    std::vector<const AttachmentPicture*> pictures;
    for (const auto& [key, attachment] : skin.GetEntries()) {
        const AttachmentPicture& picture = attachment->Picture();
        // The current list size is the index the picture gets if its key is new; emplace leaves an
        // existing key alone, so the first picture met keeps its place and gives its name.
        if (pictureIndex.emplace(KeyOf(picture), static_cast<int>(pictures.size())).second) {
            pictures.push_back(&picture);
        }
    }
    // A texture destroyed with its bundle keeps its size but not its pixels.
    for (const AttachmentPicture* picture : pictures) {
        const Texture2D& texture = *picture->texture;
        if (texture.IsDestroyed() ||
            texture.Pixels().size() < static_cast<size_t>(texture.Width()) * texture.Height() * 4) {
            throw ArgumentError("skin '" + skin.Name() + "': the texture of picture '" +
                                picture->name + "' has been unloaded");
        }
    }
    std::vector<stbrp_rect> rects(pictures.size());
    long long area = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        rects[i].id = static_cast<int>(i);
        // Padding goes on one side per axis only, so neighbours lie at least one padding apart,
        // not two. A 100 x 50 picture with padding 2 takes 102 x 52.
        rects[i].w = pictures[i]->width + settings.padding;
        rects[i].h = pictures[i]->height + settings.padding;
        area += static_cast<long long>(rects[i].w) * rects[i].h;
    }
    auto oversize = [&] {
        return ArgumentError("skin '" + skin.Name() + "': its " + std::to_string(pictures.size()) +
                             " pictures do not fit in one " + std::to_string(settings.maxSize) +
                             " x " + std::to_string(settings.maxSize) + " atlas");
    };
    // The smallest square power of two that holds them, capped at the largest size; the padding
    // past the right and top edges needs no pixels, so the square may be that much smaller.
    int size = 1;
    // The area only gives the first size to try, since rectangles may leave gaps. One 102 x 52
    // rectangle covers 5304, more than 64 x 64 = 4096, so the search starts at 128.
    while (size < settings.maxSize && static_cast<long long>(size) * size < area) {
        size *= 2;
    }
    size = std::min(size, settings.maxSize);
    for (;;) {
        // The packer gets the extra padding as room past the edges. With maxSize 128, a single 128
        // x 128 picture becomes a 130 x 130 rectangle and still fits, because the square handed
        // over is 130 wide too.
        if (Pack(rects, size + settings.padding)) {
            bool inside = std::all_of(rects.begin(), rects.end(), [&](const stbrp_rect& r) {
                return r.x + r.w - settings.padding <= size && r.y + r.h - settings.padding <= size;
            });
            if (inside) {
                break;
            }
        }
        if (size == settings.maxSize) {
            throw oversize();
        }
        // The cap guarantees that maxSize itself is tried before giving up: with 1000, the size
        // after 512 is 1000, not 1024.
        size = std::min(size * 2, settings.maxSize);
    }

    auto texture = std::make_shared<Texture2D>(settings.name, size, size);
    auto material = MaterialFor(settings.name, settings.sourceMaterial, texture);
    std::vector<AttachmentPicture> placed(pictures.size());
    std::span<std::uint8_t> target = texture->MutablePixels();
    for (const stbrp_rect& rect : rects) {
        const AttachmentPicture& from = *pictures[static_cast<size_t>(rect.id)];
        std::span<const std::uint8_t> source = from.texture->Pixels();
        for (int row = 0; row < from.height; ++row) {
            // Byte offset of the row's first pixel, at 4 bytes a pixel. In a texture 64 wide, row
            // 0 of a picture at x 3, y 2 starts at (2 * 64 + 3) * 4 = 524.
            size_t sourceAt = (static_cast<size_t>(from.y + row) * from.texture->Width() +
                               static_cast<size_t>(from.x)) *
                              4;
            size_t targetAt =
                (static_cast<size_t>(rect.y + row) * size + static_cast<size_t>(rect.x)) * 4;
            std::memcpy(target.data() + targetAt, source.data() + sourceAt,
                        static_cast<size_t>(from.width) * 4);
        }
        placed[static_cast<size_t>(rect.id)] = {from.name, texture,    material,   rect.x,
                                                rect.y,    from.width, from.height};
    }

    auto repacked = std::make_shared<SkeletonSkin>(skin.Name());
    for (const auto& [key, attachment] : skin.GetEntries()) {
        // Looked up by the original picture, the same key the gathering loop stored, so every
        // entry has an index. Attachments that showed the same picture get the same place.
        int index = pictureIndex.at(KeyOf(attachment->Picture()));
        repacked->SetAttachment(key.first, key.second,
                                attachment->Remapped(placed[static_cast<size_t>(index)]));
    }
    return {std::move(repacked), std::move(texture), std::move(material)};
}

}  // namespace engine
