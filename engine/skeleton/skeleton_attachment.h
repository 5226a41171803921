#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/assets/texture2d.h"
#include "engine/core/math.h"

namespace engine {

class SkeletonBone;

// The picture an attachment shows: a rectangle of a texture (a region of an atlas page, or a
// sprite's rectangle), in the texture's pixels with the origin at the bottom-left, and the
// material it is drawn with.
struct AttachmentPicture {
    std::string name;
    std::shared_ptr<Texture2D> texture;
    std::shared_ptr<Material> material;
    int x = 0, y = 0, width = 0, height = 0;

    // The rectangle in the texture's uv space; empty without a texture.
    Rect UvRect() const;
};

// Something a slot shows, bound to the slot's bone: a textured quad or a textured mesh. An
// attachment is shared data (skins hold them, several skeletons may show one); the instance
// state lives in the skeleton.
class SkeletonAttachment : public std::enable_shared_from_this<SkeletonAttachment> {
  public:
    enum class Kind { Region, Mesh };

    virtual ~SkeletonAttachment() = default;

    Kind GetKind() const { return m_kind; }
    // The name it has in its skin.
    const std::string& Name() const { return m_name; }
    const AttachmentPicture& Picture() const { return m_picture; }

    // A copy of the same kind showing `picture`: the same placement on the bone, its size in
    // units following the new picture's pixel size (a region), or a linked mesh (a mesh).
    // Throws ArgumentError for a picture without a texture or with an empty rectangle.
    virtual std::shared_ptr<SkeletonAttachment> WithPicture(AttachmentPicture picture) const = 0;
    // The same attachment under a new picture rectangle, as a repacked atlas places it.
    virtual std::shared_ptr<SkeletonAttachment> Remapped(AttachmentPicture picture) const = 0;

    int VertexCount() const { return static_cast<int>(m_uvs.size()); }
    // Three indices per triangle into the vertices.
    virtual const std::vector<std::uint32_t>& Triangles() const = 0;
    // The vertices' uvs in the picture's texture.
    const std::vector<Vector2>& Uvs() const { return m_uvs; }
    // Writes VertexCount() positions in skeleton space (units), placed by the bone.
    virtual void WorldPositions(const SkeletonBone& bone, Vector2* out) const = 0;

  protected:
    SkeletonAttachment(Kind kind, std::string name, AttachmentPicture picture);
    static void CheckPicture(const AttachmentPicture& picture);

    Kind m_kind;
    std::string m_name;
    AttachmentPicture m_picture;
    std::vector<Vector2> m_uvs;
};

// A rectangle of `width` by `height` units centred on (x, y) in the bone's space, turned by
// `rotation` degrees and scaled.
struct RegionPlacement {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
};

class PictureAttachment : public SkeletonAttachment {
  public:
    PictureAttachment(std::string name, AttachmentPicture picture, RegionPlacement placement);

    const RegionPlacement& Placement() const { return m_placement; }

    std::shared_ptr<SkeletonAttachment> WithPicture(AttachmentPicture picture) const override;
    std::shared_ptr<SkeletonAttachment> Remapped(AttachmentPicture picture) const override;
    const std::vector<std::uint32_t>& Triangles() const override;
    void WorldPositions(const SkeletonBone& bone, Vector2* out) const override;

  private:
    RegionPlacement m_placement;
    // The corners in the bone's space: lower-left, upper-left, upper-right, lower-right.
    std::array<Vector2, 4> m_corners;
};

// What a mesh's shape is made of, shared by a mesh and the meshes linked to it: vertices in the
// bone's space (units), their uvs relative to the picture (0..1 across its rectangle) and
// triangles.
struct MeshShape {
    std::vector<Vector2> positions;
    std::vector<Vector2> pictureUvs;
    std::vector<std::uint32_t> triangles;
};

class ShapeAttachment : public SkeletonAttachment {
  public:
    // Throws ArgumentError for a shape whose lists disagree in length, whose triangle list is
    // not whole triangles or names a vertex it does not have.
    ShapeAttachment(std::string name, AttachmentPicture picture,
                    std::shared_ptr<const MeshShape> shape);

    const std::shared_ptr<const MeshShape>& Shape() const { return m_shape; }
    // The mesh whose shape a linked mesh shares; null for a mesh of its own.
    const std::shared_ptr<const ShapeAttachment>& ParentMesh() const { return m_parent; }

    // A mesh linked to this one (sharing its shape; its parent is this mesh's parent, or this
    // mesh when it has none) that shows `picture`.
    std::shared_ptr<SkeletonAttachment> WithPicture(AttachmentPicture picture) const override;
    std::shared_ptr<SkeletonAttachment> Remapped(AttachmentPicture picture) const override;
    const std::vector<std::uint32_t>& Triangles() const override { return m_shape->triangles; }
    void WorldPositions(const SkeletonBone& bone, Vector2* out) const override;

  private:
    void ComputeUvs();

    std::shared_ptr<const MeshShape> m_shape;
    std::shared_ptr<const ShapeAttachment> m_parent;
};

}  // namespace engine
