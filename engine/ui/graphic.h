#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "engine/ui/mesh_builder.h"
#include "engine/ui/stencil_materials.h"

namespace engine {

class Camera;
class Canvas;
class GameObject;
class RectTransform;

// Something drawn on a canvas: a colour, an optional material, and a mesh in the object's own
// space (its rectangle's, the pivot at the origin). A subclass fills the mesh; the mesh modifiers
// on the same object then rework it in component order. The mesh is rebuilt only in the frame's
// canvas-rebuild phase and only when something marked it dirty (or the rectangle's size or pivot
// changed); the canvas draws whatever the last rebuild left.
//
// The material is chosen when the canvas draws: the graphic's own hook (MaterialForDrawing) gets
// the base material, then every enabled material modifier on the object reworks the result in
// component order. The drawn material is a copy of what comes out, carrying the main texture.
class Graphic : public Behaviour {
  public:
    Color GetColor() const { return m_color; }
    void SetColor(Color color);

    // Whether pointer events may hit it.
    bool RaycastTarget() const { return m_raycastTarget; }
    void SetRaycastTarget(bool target) { m_raycastTarget = target; }

    // Whether stencil masks and clip rectangles above it may clip it.
    bool Maskable() const { return m_maskable; }
    void SetMaskable(bool maskable);

    // Null draws with the default UI shader. Changes made to the material's parameters later
    // reach the next drawing.
    const std::shared_ptr<Material>& GetMaterial() const { return m_material; }
    void SetMaterial(std::shared_ptr<Material> material);
    // What the material hooks start from: the material, or the default UI one shared by every
    // graphic without one.
    const Material& BaseMaterial() const;
    // What is drawn: a copy of the material the hooks chose (before the first drawing, of the
    // base material) carrying the graphic's main texture.
    const Material& DrawnMaterial() const { return *m_drawnMaterial; }
    // The texture the drawing samples; none draws the colour alone.
    virtual std::shared_ptr<Texture2D> MainTexture() const { return nullptr; }

    // The nearest enabled canvas at or above the object.
    Canvas* GetCanvas() const;
    RectTransform* GetRectTransform() const;
    // The graphic's place in its canvas's turn of the last rendered frame (see CanvasDrawing),
    // 0 first; -1 when it was not drawn.
    int Depth() const { return m_depth; }

    // Marks the mesh for the next rebuild, then tells the subclass (OnVerticesMarkedDirty).
    void MarkVerticesDirty() {
        m_verticesDirty = true;
        OnVerticesMarkedDirty();
    }
    void MarkMaterialDirty() { m_materialDirty = true; }
    void MarkAllDirty() {
        MarkVerticesDirty();
        MarkMaterialDirty();
    }
    bool VerticesDirty() const { return m_verticesDirty; }
    bool MaterialDirty() const { return m_materialDirty; }

    const Mesh& GetMesh() const { return m_mesh; }
    // How many times the mesh has been rebuilt.
    std::uint64_t MeshRebuildCount() const { return m_meshRebuilds; }
    // Rebuilds what is dirty now.
    void Rebuild();

    // Whether a screen point falls on it (its rectangle; subclasses may refine).
    virtual bool ContainsScreenPoint(Vector2 screen, const Camera* camera) const;

    // The material to draw with, given the base material (or what an earlier step made of it).
    // The plain graphic draws inside the stencil masks above it: at a stencil depth d > 0 it
    // takes the shared variant with StencilState::InsideMasks(d), unless it draws the shape of
    // a mask on its own object; otherwise the base as it is.
    virtual const Material& MaterialForDrawing(const Material& base);

    // How many masking stencil masks (StencilMask::IsMasking) lie on its object and its
    // ancestors up to the canvas whose turn draws it, at most 8 (a deeper nesting logs one
    // warning). Kept between changes: enabling or disabling the graphic, a mask or a mask's
    // graphic marks it stale, and the drawing marks it stale when it finds the hierarchy moved.
    int MaskNesting();
    // The depth of the masks that clip it: MaskNesting() for a maskable graphic, else 0.
    int StencilDepth() { return m_maskable ? MaskNesting() : 0; }
    void MarkStencilDepthStale() { m_nestingStale = true; }
    bool StencilDepthStale() const { return m_nestingStale; }
    // Marks every graphic on `object` and below it stale.
    static void MarkStencilDepthsStaleBelow(const GameObject& object);
    static constexpr int kMaxMaskNesting = 8;

    // Enabled graphics of active objects.
    static std::vector<Graphic*> ActiveGraphics();
    // What the canvas-rebuild phase runs after the layouts.
    static void RebuildAllDirty();

  protected:
    Graphic();
    ~Graphic() override;

    // Fills the builder (already cleared) with the mesh; the plain graphic is its rectangle in
    // its colour.
    virtual void FillMesh(MeshBuilder& builder);
    // The colour as vertices carry it.
    Color32 VertexColor() const;
    // Whether something the fill reads besides the graphic's own settings and rectangle changed
    // since the last fill; such a graphic is rebuilt in the next rebuild phase.
    virtual bool FillInputsChanged() const { return false; }
    // Runs whenever the vertices are marked dirty, for a subclass that prepares what its fill
    // reads at that moment rather than in the rebuild phase.
    virtual void OnVerticesMarkedDirty() {}

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class CanvasDrawing;

    // The hook, then the material modifiers.
    const Material& ChooseMaterial();
    // Makes the drawn material a copy of `source` unless it already is one of its present state.
    void DrawFrom(const Material& source);
    // What the drawing found while walking the hierarchy; a different nesting marks it stale.
    void CheckMaskNesting(int walked);
    // Whether it is the graphic that draws the shape of a mask on its own object.
    bool DrawsOwnMask() const;

    Color m_color = Color::White();
    bool m_raycastTarget = true;
    bool m_maskable = true;
    std::shared_ptr<Material> m_material;
    std::unique_ptr<Material> m_drawnMaterial;
    int m_drawnFromId = 0;
    std::uint64_t m_drawnFromRevision = 0;
    StencilVariantHold m_insideMasks;
    int m_nesting = 0;
    bool m_nestingStale = true;
    bool m_warnedDeepNesting = false;
    Mesh m_mesh;
    MeshBuilder m_builder;
    std::uint64_t m_meshRebuilds = 0;
    Rect m_builtRect{0, 0, -1, -1};
    bool m_verticesDirty = true;
    bool m_materialDirty = true;
    int m_depth = -1;
};

// Reworks the mesh of the graphic on its object after the fill: a shadow, an outline, a gradient.
// Enabling or disabling one marks the graphic dirty; a modifier whose settings change calls
// MarkGraphicDirty.
class MeshModifier : public Behaviour {
  public:
    virtual void ModifyMesh(MeshBuilder& builder) = 0;

  protected:
    void MarkGraphicDirty();
    void OnEnable() override;
    void OnDisable() override;
};

// A component that reworks the material of the graphics on its object when they are drawn, after
// the graphic's own hook and the modifiers before it: a stencil mask, an effect. Components of
// any kind may implement it; a behaviour counts only while active and enabled.
class MaterialModifier {
  public:
    virtual ~MaterialModifier() = default;
    // The material `graphic` is to draw with instead of `base`; returning `base` changes nothing.
    // What it returns must stay alive until the next call for that graphic.
    virtual const Material& ModifyMaterial(const Graphic& graphic, const Material& base) = 0;
};

}  // namespace engine
