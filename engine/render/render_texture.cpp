/*
 * Implements textures that can be drawn into, with a stencil plane made on demand, and a pool that
 * recycles them. An empty stencil vector is what marks a texture as having no stencil. In the pool
 * a texture moves between two lists: `Acquire` puts it in use, `Release` makes it idle with an age
 * of zero, and `EndFrame` ages the idle ones. Textures in use do not age, so the pool holds them
 * until they are released.
 */
#include "engine/render/render_texture.h"

#include <algorithm>

#include "engine/core/errors.h"

namespace engine {

RenderTexture::RenderTexture(std::string name, int width, int height, RenderTextureFormat format)
    : Texture2D(std::move(name), width, height), m_format(format) {}

void RenderTexture::Clear(Color32 color, std::uint8_t stencil) {
    std::span<std::uint8_t> pixels = MutablePixels();
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = color.r;
        pixels[i + 1] = color.g;
        pixels[i + 2] = color.b;
        pixels[i + 3] = color.a;
    }
    ClearStencil(stencil);
}

// Does nothing while no stencil exists, so clearing never allocates one.
void RenderTexture::ClearStencil(std::uint8_t value) {
    std::fill(m_stencil.begin(), m_stencil.end(), value);
}

std::span<std::uint8_t> RenderTexture::Stencil() {
    if (m_stencil.empty()) {
        // The sides are widened before multiplying, as 65536 x 65536 would overflow an int.
        m_stencil.assign(static_cast<size_t>(Width()) * static_cast<size_t>(Height()), 0);
    }
    return m_stencil;
}

void RenderTexture::DestroyNow() {
    Texture2D::DestroyNow();
    // Swapping with an empty vector gives the memory back, which `clear()` would not; `HasStencil`
    // is false afterwards.
    std::vector<std::uint8_t>().swap(m_stencil);
}

TextureSampling TextureSampling::Of(const Texture2D& texture) {
    if (const auto* target = dynamic_cast<const RenderTexture*>(&texture)) {
        return {target->Filter(), target->Wrap()};
    }
    return {};
}

std::shared_ptr<RenderTexture> RenderTexturePool::Acquire(int width, int height,
                                                          RenderTextureFormat format,
                                                          FilterMode filter) {
    // The filter is not part of the match because it is set again below for recycled and new
    // textures alike.
    auto found = std::find_if(m_idle.begin(), m_idle.end(), [&](const Idle& idle) {
        return idle.texture->Width() == width && idle.texture->Height() == height &&
               idle.texture->Format() == format;
    });
    std::shared_ptr<RenderTexture> texture;
    if (found != m_idle.end()) {
        texture = std::move(found->texture);
        m_idle.erase(found);
    } else {
        texture = std::make_shared<RenderTexture>("Temporary " + std::to_string(++m_created), width,
                                                  height, format);
    }
    texture->SetFilter(filter);
    texture->SetWrap(WrapMode::Clamp);
    m_inUse.push_back(texture);
    return texture;
}

void RenderTexturePool::Release(const std::shared_ptr<RenderTexture>& texture) {
    auto found = std::find(m_inUse.begin(), m_inUse.end(), texture);
    if (!texture || found == m_inUse.end()) {
        throw ArgumentError("the render texture was not handed out by this pool");
    }
    m_inUse.erase(found);
    m_idle.push_back({texture, 0});
}

void RenderTexturePool::EndFrame() {
    for (Idle& idle : m_idle) {
        ++idle.idleFrames;
    }
    // With 4 frames to keep, a released texture survives four calls and is freed by the fifth,
    // when its age reaches 5.
    std::erase_if(m_idle, [&](const Idle& idle) { return idle.idleFrames > m_framesToKeep; });
}

void RenderTexturePool::Clear() {
    // Textures in use stay listed, so they can still be released later.
    m_idle.clear();
}

size_t RenderTexturePool::CountOfSize(int width, int height) const {
    auto same = [&](const RenderTexture& texture) {
        return texture.Width() == width && texture.Height() == height;
    };
    size_t count = 0;
    for (const Idle& idle : m_idle) {
        count += same(*idle.texture) ? 1 : 0;
    }
    for (const auto& texture : m_inUse) {
        count += same(*texture) ? 1 : 0;
    }
    return count;
}

}  // namespace engine
