#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

namespace engine {

// Holds the mesh a MeshDrawer on the same object draws. The mesh may be shared between holders;
// changes to it show in the next frame.
class MeshHolder : public Component {
  public:
    const std::shared_ptr<Mesh>& GetMesh() const { return m_mesh; }
    void SetMesh(std::shared_ptr<Mesh> mesh) { m_mesh = std::move(mesh); }

  private:
    std::shared_ptr<Mesh> m_mesh;
};

// Draws the mesh of the MeshHolder on its object, in world space through the transform, once per
// material slot (empty slots are skipped), with normal blending. Cameras that see its object's
// layer draw it among their world canvases: by sorting layer, then sorting order, then distance
// (farther first). A renderer with a light map (LightmapIndex() of an installed entry with a
// colour texture) has its colour multiplied by that texture, read at its mesh's second uv set.
class MeshDrawer : public Renderer {
  public:
    MeshDrawer();

    // The mesh of the holder on the same object; null without one.
    const Mesh* DrawnMesh() const;

    // Mesh drawers of active objects, enabled, with a mesh, in the order they were made.
    static std::vector<MeshDrawer*> Drawable();
};

}  // namespace engine
