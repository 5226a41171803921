#include "engine/ui/graphic.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/assets/shader.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/render/draw_list.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

std::vector<Ref<Graphic>>& EnabledGraphics() {
    static std::vector<Ref<Graphic>> graphics;
    return graphics;
}

const std::shared_ptr<Shader>& DefaultUiShader() {
    static const auto shader = std::make_shared<Shader>(std::string(kDefaultUiShaderName));
    return shader;
}

std::uint8_t ToByte(float channel) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

Graphic::Graphic() : m_drawnMaterial(std::make_unique<Material>("drawn", DefaultUiShader())) {}

Graphic::~Graphic() = default;

void Graphic::SetColor(Color color) {
    if (!(color == m_color)) {
        m_color = color;
        MarkVerticesDirty();
    }
}

void Graphic::SetMaskable(bool maskable) {
    if (maskable != m_maskable) {
        m_maskable = maskable;
        MarkMaterialDirty();
    }
}

void Graphic::SetMaterial(std::shared_ptr<Material> material) {
    m_material = std::move(material);
    MarkMaterialDirty();
}

Canvas* Graphic::GetCanvas() const {
    for (Transform* t = &GetTransform(); t; t = t->Parent()) {
        for (Canvas* canvas : t->GetGameObject().GetComponents<Canvas>()) {
            if (canvas->IsActiveAndEnabled()) {
                return canvas;
            }
        }
    }
    return nullptr;
}

RectTransform* Graphic::GetRectTransform() const {
    return dynamic_cast<RectTransform*>(&GetTransform());
}

void Graphic::Rebuild() {
    // The mesh lies in the rectangle's own space: moving it needs no rebuild, resizing does.
    if (RectTransform* rect = GetRectTransform()) {
        if (Rect local = rect->LocalRect(); !(local == m_builtRect)) {
            m_builtRect = local;
            m_verticesDirty = true;
        }
    }
    if (m_materialDirty) {
        m_materialDirty = false;
        RebuildMaterial();
    }
    if (!m_verticesDirty) {
        return;
    }
    m_verticesDirty = false;
    m_builder.Clear();
    FillMesh(m_builder);
    for (MeshModifier* modifier : GetGameObject().GetComponents<MeshModifier>()) {
        if (modifier->IsActiveAndEnabled()) {
            modifier->ModifyMesh(m_builder);
        }
    }
    m_builder.FillMesh(m_mesh);
    ++m_meshRebuilds;
}

void Graphic::RebuildMaterial() {
    m_drawnMaterial = m_material ? std::make_unique<Material>("drawn", *m_material)
                                 : std::make_unique<Material>("drawn", DefaultUiShader());
    if (std::shared_ptr<Texture2D> texture = MainTexture()) {
        m_drawnMaterial->SetTexture(kMainTextureName, std::move(texture));
    }
}

bool Graphic::ContainsScreenPoint(Vector2 screen, const Camera* camera) const {
    const RectTransform* rect = GetRectTransform();
    return rect && RectContainsScreenPoint(*rect, screen, camera);
}

std::vector<Graphic*> Graphic::ActiveGraphics() {
    std::vector<Graphic*> graphics;
    for (const Ref<Graphic>& ref : EnabledGraphics()) {
        if (Graphic* graphic = ref.Get(); graphic && graphic->IsActiveAndEnabled()) {
            graphics.push_back(graphic);
        }
    }
    return graphics;
}

void Graphic::RebuildAllDirty() {
    for (Graphic* graphic : ActiveGraphics()) {
        try {
            graphic->Rebuild();
        } catch (const std::exception& error) {
            Debug::LogException("graphic '" + graphic->Name() + "': " + error.what());
        }
    }
}

void Graphic::FillMesh(MeshBuilder& builder) {
    const RectTransform* rect = GetRectTransform();
    if (!rect) {
        return;
    }
    builder.AddRect(rect->LocalRect(), {0, 0, 1, 1}, VertexColor());
}

Color32 Graphic::VertexColor() const {
    return {ToByte(m_color.r), ToByte(m_color.g), ToByte(m_color.b), ToByte(m_color.a)};
}

void Graphic::OnEnable() {
    auto& graphics = EnabledGraphics();
    std::erase_if(graphics, [this](const Ref<Graphic>& ref) { return !ref || ref.Get() == this; });
    graphics.emplace_back(this);
    MarkAllDirty();
}

void Graphic::OnDisable() {
    std::erase_if(EnabledGraphics(),
                  [this](const Ref<Graphic>& ref) { return !ref || ref.Get() == this; });
    m_depth = -1;
}

void MeshModifier::MarkGraphicDirty() {
    for (Graphic* graphic : GetGameObject().GetComponents<Graphic>()) {
        graphic->MarkVerticesDirty();
    }
}

void MeshModifier::OnEnable() {
    MarkGraphicDirty();
}

void MeshModifier::OnDisable() {
    MarkGraphicDirty();
}

}  // namespace engine
