/*
 * Keeps a drawable's mesh and drawn material in step with its settings, doing the work late.
 * Setters raise dirty flags; RebuildAllDirty then walks the list that OnEnable and OnDisable
 * maintain, and Rebuild refills what is stale. Materials go a second way: ChooseMaterial runs the
 * hook and the modifiers, and DrawFrom copies a source only when its id or revision differs from
 * the remembered pair. Mask nesting is cached as well, so whatever alters masks or hierarchy has
 * to mark it stale before the depth is read again.
 */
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
#include "engine/ui/stencil_mask.h"

namespace engine {
namespace {

std::vector<Ref<Graphic>>& EnabledGraphics() {
    static std::vector<Ref<Graphic>> graphics;
    return graphics;
}

// Shared by every graphic without a material of its own, so their stencil variants are shared
// too. Nothing changes it.
const Material& DefaultUiMaterial() {
    // Allocated once and never deleted, so the reference stays good even while other statics are
    // being destroyed.
    static const auto* material =
        new Material("UI default", std::make_shared<Shader>(std::string(kDefaultUiShaderName)));
    return *material;
}

// Whether the object's canvas draws a turn of its own: the nesting of masks starts again there.
bool StartsTurn(const GameObject& object) {
    for (Canvas* canvas : object.GetComponents<Canvas>()) {
        // A nested canvas without its own sorting is passed over, so masks above it still count.
        if (canvas->IsActiveAndEnabled() && (canvas->IsRootCanvas() || canvas->OverrideSorting())) {
            return true;
        }
    }
    return false;
}

std::uint8_t ToByte(float channel) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// The drawn material exists from construction on, so DrawnMaterial can dereference it before any
// rebuild has run.
Graphic::Graphic() : m_drawnMaterial(std::make_unique<Material>("drawn", DefaultUiMaterial())) {}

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

const Material& Graphic::BaseMaterial() const {
    return m_material ? *m_material : DefaultUiMaterial();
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
    if (FillInputsChanged()) {
        m_verticesDirty = true;
    }
    if (m_materialDirty) {
        m_materialDirty = false;
        // A changed main texture leaves the source's id and revision alone, so the remembered id
        // is cleared to get DrawFrom past its early return.
        m_drawnFromId = 0;
        DrawFrom(BaseMaterial());
    }
    if (!m_verticesDirty) {
        return;
    }
    // Cleared before filling, so a mark made during the fill survives to the next rebuild. If the
    // fill or a modifier throws, the old mesh stays and the flag is not raised again here.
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

void Graphic::DrawFrom(const Material& source) {
    if (source.InstanceId() == m_drawnFromId && source.Revision() == m_drawnFromRevision) {
        return;
    }
    m_drawnMaterial = std::make_unique<Material>("drawn", source);
    if (std::shared_ptr<Texture2D> texture = MainTexture()) {
        m_drawnMaterial->SetTexture(kMainTextureName, std::move(texture));
    }
    m_drawnFromId = source.InstanceId();
    m_drawnFromRevision = source.Revision();
}

const Material& Graphic::ChooseMaterial() {
    const Material* material = &MaterialForDrawing(BaseMaterial());
    GameObject& object = GetGameObject();
    for (size_t i = 0; i < object.ComponentCount(); ++i) {
        Component* component = object.ComponentAt(i);
        // MaterialModifier does not derive from Component, so this casts sideways to the
        // interface. Walking by index keeps component order, and each result is the base for the
        // next modifier.
        auto* modifier = dynamic_cast<MaterialModifier*>(component);
        if (!modifier || component->IsDestroyed()) {
            continue;
        }
        if (const auto* behaviour = dynamic_cast<const Behaviour*>(component);
            behaviour && !behaviour->IsActiveAndEnabled()) {
            continue;
        }
        material = &modifier->ModifyMaterial(*this, *material);
    }
    return *material;
}

const Material& Graphic::MaterialForDrawing(const Material& base) {
    int depth = StencilDepth();
    if (depth == 0 || DrawsOwnMask()) {
        // Where no mask applies, the variant held from an earlier drawing is let go, since the
        // base is drawn as it is.
        m_insideMasks.Reset();
        return base;
    }
    return m_insideMasks.Use(base, StencilState::InsideMasks(depth));
}

bool Graphic::DrawsOwnMask() const {
    const StencilMask* mask = StencilMask::MaskingOn(GetGameObject());
    return mask && mask->MaskGraphic() == this;
}

int Graphic::MaskNesting() {
    if (!m_nestingStale) {
        return m_nesting;
    }
    int count = 0;
    for (const Transform* t = &GetTransform(); t; t = t->Parent()) {
        const GameObject& object = t->GetGameObject();
        if (StencilMask::MaskingOn(object)) {
            ++count;
        }
        // Tested after the count, so a mask on the very object that starts the turn is still
        // included.
        if (StartsTurn(object)) {
            break;
        }
    }
    if (count > kMaxMaskNesting && !m_warnedDeepNesting) {
        m_warnedDeepNesting = true;
        Debug::LogWarning("graphic '" + Name() + "' lies below " + std::to_string(count) +
                          " stencil masks; they nest " + std::to_string(kMaxMaskNesting) +
                          " deep at most, the deeper ones draw as the last of those");
    }
    // Ten masks are stored as 8, which is why CheckMaskNesting clamps its count the same way
    // before comparing; otherwise a deeply nested graphic would be found stale again and again.
    m_nesting = std::min(count, kMaxMaskNesting);
    m_nestingStale = false;
    return m_nesting;
}

void Graphic::CheckMaskNesting(int walked) {
    if (!m_nestingStale && std::min(walked, kMaxMaskNesting) != m_nesting) {
        m_nestingStale = true;
    }
}

void Graphic::MarkStencilDepthsStaleBelow(const GameObject& object) {
    for (Graphic* graphic : object.GetComponentsInChildren<Graphic>(true)) {
        graphic->MarkStencilDepthStale();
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
    // ActiveGraphics returns a separate vector, so a rebuild that enables or disables graphics
    // changes the registry without upsetting this loop. Catching per graphic lets the rest still
    // rebuild.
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
    // Drops dead references along with any earlier entry for this graphic, so it is listed once,
    // at the end.
    std::erase_if(graphics, [this](const Ref<Graphic>& ref) { return !ref || ref.Get() == this; });
    graphics.emplace_back(this);
    MarkAllDirty();
    MarkStencilDepthStale();
    // It may be what makes a mask on its object mask.
    if (GetGameObject().GetComponent<StencilMask>()) {
        MarkStencilDepthsStaleBelow(GetGameObject());
    }
}

void Graphic::OnDisable() {
    std::erase_if(EnabledGraphics(),
                  [this](const Ref<Graphic>& ref) { return !ref || ref.Get() == this; });
    // Undoes what the last drawing left: no place in a turn, and no hold on a shared stencil
    // variant.
    m_depth = -1;
    m_insideMasks.Reset();
    if (GetGameObject().GetComponent<StencilMask>()) {
        MarkStencilDepthsStaleBelow(GetGameObject());
    }
}

void MeshModifier::MarkGraphicDirty() {
    for (Graphic* graphic : GetGameObject().GetComponents<Graphic>()) {
        graphic->MarkVerticesDirty();
    }
}

void MeshModifier::OnEnable() {
    // A modifier's effect is baked into the mesh, so switching it on or off needs a refill from
    // scratch.
    MarkGraphicDirty();
}

void MeshModifier::OnDisable() {
    MarkGraphicDirty();
}

}  // namespace engine
