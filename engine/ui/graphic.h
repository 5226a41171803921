#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "engine/ui/mesh_builder.h"

namespace engine {

class Camera;
class Canvas;
class RectTransform;

// Something drawn on a canvas: a colour, an optional material, and a mesh in the object's own
// space (its rectangle's, the pivot at the origin). A subclass fills the mesh; the mesh modifiers
// on the same object then rework it in component order. The mesh is rebuilt only in the frame's
// canvas-rebuild phase and only when something marked it dirty (or the rectangle's size or pivot
// changed); the canvas draws whatever the last rebuild left.
class Graphic : public Behaviour {
  public:
    Color GetColor() const { return m_color; }
    void SetColor(Color color);

    // Whether pointer events may hit it.
    bool RaycastTarget() const { return m_raycastTarget; }
    void SetRaycastTarget(bool target) { m_raycastTarget = target; }

    // Whether stencil masks above it may clip it.
    bool Maskable() const { return m_maskable; }
    void SetMaskable(bool maskable);

    // Null draws with the default UI shader. Changes made to the material's parameters later
    // reach the drawing once the material is marked dirty.
    const std::shared_ptr<Material>& GetMaterial() const { return m_material; }
    void SetMaterial(std::shared_ptr<Material> material);
    // What is drawn: a copy of the material (or the default UI one) carrying the graphic's main
    // texture, brought up to date when the material is dirty.
    const Material& DrawnMaterial() const { return *m_drawnMaterial; }
    // The texture the drawing samples; none draws the colour alone.
    virtual std::shared_ptr<Texture2D> MainTexture() const { return nullptr; }

    // The nearest enabled canvas at or above the object.
    Canvas* GetCanvas() const;
    RectTransform* GetRectTransform() const;
    // The graphic's place in its canvas's turn of the last rendered frame (see CanvasDrawing),
    // 0 first; -1 when it was not drawn.
    int Depth() const { return m_depth; }

    void MarkVerticesDirty() { m_verticesDirty = true; }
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

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class CanvasDrawing;

    void RebuildMaterial();

    Color m_color = Color::White();
    bool m_raycastTarget = true;
    bool m_maskable = true;
    std::shared_ptr<Material> m_material;
    std::unique_ptr<Material> m_drawnMaterial;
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

}  // namespace engine
