/*
 * Blurs a rendered image in OnRenderedImage: it shrinks the source into a pooled texture, passes
 * it back and forth between temporaries for the vertical and horizontal steps, and blits the last
 * one to the destination. Temporaries tracks what is borrowed from the pool. MakeMaterial runs
 * from both Update and OnRenderedImage and keeps an existing material, so a shader set later does
 * not replace it.
 */
#include "ui/rapid_blur_effect_utlis.h"

#include <algorithm>
#include <vector>

#include "engine/assets/material.h"
#include "engine/assets/shader.h"
#include "engine/render/effect_shaders.h"
#include "engine/render/render_device.h"
#include "engine/render/render_texture.h"
#include "engine/ui/canvas_drawing.h"

namespace Tessel {
namespace {

// Gives every temporary back, also when a blit throws half-way.
class Temporaries {
  public:
    explicit Temporaries(engine::RenderTexturePool& pool) : m_pool(pool) {}
    ~Temporaries() {
        for (const auto& texture : m_held) {
            m_pool.Release(texture);
        }
    }
    Temporaries(const Temporaries&) = delete;
    Temporaries& operator=(const Temporaries&) = delete;

    // The reference stays valid when m_held grows, because the vector moves its shared pointers
    // and not the textures they own.
    engine::RenderTexture& Take(int width, int height, engine::RenderTextureFormat format) {
        m_held.push_back(m_pool.Acquire(width, height, format, engine::FilterMode::Bilinear));
        return *m_held.back();
    }
    // Returns one texture early. It is found by address and erased from m_held, so the destructor
    // does not release it a second time.
    void Release(engine::RenderTexture& texture) {
        auto found = std::find_if(m_held.begin(), m_held.end(),
                                  [&](const auto& held) { return held.get() == &texture; });
        if (found != m_held.end()) {
            m_pool.Release(*found);
            m_held.erase(found);
        }
    }

  private:
    engine::RenderTexturePool& m_pool;
    std::vector<std::shared_ptr<engine::RenderTexture>> m_held;
};

}  // namespace

void RapidBlurEffectUtlis::SetShader(std::shared_ptr<engine::Shader> s) {
    CurShader = std::move(s);
}

void RapidBlurEffectUtlis::Start() {
    if (!engine::RenderDevice::SupportsImageEffects()) {
        SetEnabled(false);
    }
}

void RapidBlurEffectUtlis::Update() {
    MakeMaterial();
}

void RapidBlurEffectUtlis::MakeMaterial() {
    if (!CurMaterial && CurShader) {
        CurMaterial = std::make_shared<engine::Material>(CurShader->Name() + " (blur)", CurShader);
    }
}

void RapidBlurEffectUtlis::OnRenderedImage(engine::RenderTexture& source,
                                           engine::RenderTexture& destination) {
    engine::CanvasDrawing& drawing = engine::CanvasDrawing::Current();
    engine::RenderBackend& backend = drawing.Backend();
    MakeMaterial();
    if (!CurMaterial) {
        backend.Blit(source, destination);
        return;
    }
    // Shifting by 31 or more is undefined, and a side of 2^30 pixels does not exist.
    const int shift = std::clamp(DownSampleNum, 0, 30);
    // Scales the spread with the smaller image: a DownSampleNum of 2 gives f = 0.25, so a
    // BlurSpreadSize of 2 becomes 0.5.
    const float f = 1.0f / static_cast<float>(1 << shift);
    engine::Material& material = *CurMaterial;
    material.SetFloat(engine::kBlurSpreadName, BlurSpreadSize * f);
    source.SetFilter(engine::FilterMode::Bilinear);

    // A side of 1920 shifted by 2 becomes 480, while a side of 3 would become 0 and is raised to
    // 1.
    const int width = std::max(1, source.Width() >> shift);
    const int height = std::max(1, source.Height() >> shift);
    Temporaries temporaries(drawing.Temporaries());
    engine::RenderTexture* blurred = &temporaries.Take(width, height, source.Format());
    backend.Blit(source, *blurred, &material, engine::kBlurDownsamplePass);
    for (int i = 0; i < BlurIterations; ++i) {
        // The spread widens by one each round: with the defaults it is 0.5, then 1.5.
        material.SetFloat(engine::kBlurSpreadName, f * BlurSpreadSize + static_cast<float>(i));
        engine::RenderTexture& step = temporaries.Take(width, height, source.Format());
        backend.Blit(*blurred, step, &material, engine::kBlurVerticalPass);
        // Its content is already in step, so it can go back before the next Take. This keeps at
        // most two temporaries held at a time, however many iterations run.
        temporaries.Release(*blurred);
        blurred = &temporaries.Take(width, height, source.Format());
        backend.Blit(step, *blurred, &material, engine::kBlurHorizontalPass);
        temporaries.Release(step);
    }
    backend.Blit(*blurred, destination);
}

}  // namespace Tessel
