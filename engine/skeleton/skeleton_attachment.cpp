/*
 * Builds the vertices, uvs and triangles of textured quads and meshes. The constructors check the
 * picture and work out the uvs once; after that WorldPositions only runs the stored bone-space
 * points through a bone. A new picture never changes an existing attachment: WithPicture and
 * Remapped both build another one. They differ in what they carry over, which is the size in units
 * for a quad and the parent link for a mesh.
 */
#include "engine/skeleton/skeleton_attachment.h"

#include <cmath>
#include <utility>

#include "engine/core/errors.h"
#include "engine/skeleton/skeleton.h"

namespace engine {

Rect AttachmentPicture::UvRect() const {
    // A texture without pixels would make the divisions below divide by zero.
    if (!texture || texture->Width() == 0 || texture->Height() == 0) {
        return {};
    }
    auto w = static_cast<float>(texture->Width());
    auto h = static_cast<float>(texture->Height());
    // For example, a picture at x 32 and 64 wide on a texture 256 wide gets x 0.125 and width
    // 0.25.
    return {static_cast<float>(x) / w, static_cast<float>(y) / h, static_cast<float>(width) / w,
            static_cast<float>(height) / h};
}

SkeletonAttachment::SkeletonAttachment(Kind kind, std::string name, AttachmentPicture picture)
    : m_kind(kind), m_name(std::move(name)), m_picture(std::move(picture)) {}

void SkeletonAttachment::CheckPicture(const AttachmentPicture& picture) {
    if (!picture.texture) {
        throw ArgumentError("attachment picture '" + picture.name + "' has no texture");
    }
    // The sums are widened to 64 bits so that a large offset plus a large size cannot wrap around
    // and pass the test.
    if (picture.width <= 0 || picture.height <= 0 || picture.x < 0 || picture.y < 0 ||
        static_cast<long long>(picture.x) + picture.width > picture.texture->Width() ||
        static_cast<long long>(picture.y) + picture.height > picture.texture->Height()) {
        throw ArgumentError("attachment picture '" + picture.name +
                            "' is not a rectangle of its texture");
    }
}

PictureAttachment::PictureAttachment(std::string name, AttachmentPicture picture,
                                     RegionPlacement placement)
    : SkeletonAttachment(Kind::Region, std::move(name), std::move(picture)),
      m_placement(placement) {
    // The check reads the member because the argument has already been moved into the base class.
    CheckPicture(m_picture);
    // The scale goes into the half sizes, so it acts before the rotation, and the offset comes
    // last. With a rotation of 90 degrees the point (10, 0) lands at (x, y + 10). A negative scale
    // swaps corners while the uvs keep their order, which mirrors the picture.
    float halfW = placement.width * placement.scaleX * 0.5f;
    float halfH = placement.height * placement.scaleY * 0.5f;
    float cosR = std::cos(placement.rotation * kDeg2Rad);
    float sinR = std::sin(placement.rotation * kDeg2Rad);
    auto corner = [&](float cx, float cy) {
        return Vector2{placement.x + cx * cosR - cy * sinR, placement.y + cx * sinR + cy * cosR};
    };
    m_corners = {corner(-halfW, -halfH), corner(-halfW, halfH), corner(halfW, halfH),
                 corner(halfW, -halfH)};
    Rect uv = m_picture.UvRect();
    // Same order as m_corners, since vertex i pairs corner i with uv i.
    m_uvs = {{uv.x, uv.y}, {uv.x, uv.YMax()}, {uv.XMax(), uv.YMax()}, {uv.XMax(), uv.y}};
}

std::shared_ptr<SkeletonAttachment> PictureAttachment::WithPicture(
    AttachmentPicture picture) const {
    // Checked before the sizes are used for scaling. The divisors come from m_picture, which
    // passed the same check in the constructor. A picture 100 pixels wide shown 2 units wide
    // becomes 3 units wide when the new one has 150 pixels.
    CheckPicture(picture);
    RegionPlacement placement = m_placement;
    // Units per pixel stay as they were, so a larger picture makes a larger quad.
    placement.width *= static_cast<float>(picture.width) / static_cast<float>(m_picture.width);
    placement.height *= static_cast<float>(picture.height) / static_cast<float>(m_picture.height);
    return std::make_shared<PictureAttachment>(m_name, std::move(picture), placement);
}

// The placement stays as it is, so the quad keeps its size in units even if the new rectangle has
// another pixel size.
std::shared_ptr<SkeletonAttachment> PictureAttachment::Remapped(AttachmentPicture picture) const {
    return std::make_shared<PictureAttachment>(m_name, std::move(picture), m_placement);
}

// Two triangles that share the diagonal from corner 0 to corner 2. One list serves all quads.
const std::vector<std::uint32_t>& PictureAttachment::Triangles() const {
    static const std::vector<std::uint32_t> kQuad{0, 1, 2, 2, 3, 0};
    return kQuad;
}

void PictureAttachment::WorldPositions(const SkeletonBone& bone, Vector2* out) const {
    for (size_t i = 0; i < 4; ++i) {
        out[i] = bone.LocalToWorld(m_corners[i]);
    }
}

ShapeAttachment::ShapeAttachment(std::string name, AttachmentPicture picture,
                                 std::shared_ptr<const MeshShape> shape)
    : SkeletonAttachment(Kind::Mesh, std::move(name), std::move(picture)),
      m_shape(std::move(shape)) {
    CheckPicture(m_picture);
    if (!m_shape) {
        throw ArgumentError("mesh '" + m_name + "' has no shape");
    }
    const MeshShape& s = *m_shape;
    // VertexCount() counts the uvs but WorldPositions writes one point per position. Equal lengths
    // keep those writes inside a buffer sized by VertexCount().
    if (s.positions.size() != s.pictureUvs.size()) {
        throw ArgumentError("mesh '" + m_name + "' has " + std::to_string(s.positions.size()) +
                            " vertices but " + std::to_string(s.pictureUvs.size()) + " uvs");
    }
    if (s.triangles.size() % 3 != 0) {
        throw ArgumentError("mesh '" + m_name + "': the triangle list is not whole triangles");
    }
    for (std::uint32_t index : s.triangles) {
        if (index >= s.positions.size()) {
            throw ArgumentError("mesh '" + m_name + "': a triangle names vertex " +
                                std::to_string(index) + " of " +
                                std::to_string(s.positions.size()));
        }
    }
    ComputeUvs();
}

// Maps uvs relative to the picture into the texture. With a picture starting at 0.25 and 0.5 wide,
// a vertex at 0.5 gets 0.25 + 0.5 * 0.5 = 0.5.
void ShapeAttachment::ComputeUvs() {
    Rect uv = m_picture.UvRect();
    m_uvs.resize(m_shape->pictureUvs.size());
    for (size_t i = 0; i < m_uvs.size(); ++i) {
        Vector2 p = m_shape->pictureUvs[i];
        m_uvs[i] = {uv.x + p.x * uv.width, uv.y + p.y * uv.height};
    }
}

std::shared_ptr<SkeletonAttachment> ShapeAttachment::WithPicture(AttachmentPicture picture) const {
    auto linked = std::make_shared<ShapeAttachment>(m_name, std::move(picture), m_shape);
    // Links lead straight to the first mesh and do not chain: a mesh linked from B, itself linked
    // to A, gets A as its parent. When no shared_ptr owns this mesh, lock() gives null and an
    // equal copy becomes the parent instead.
    if (m_parent) {
        linked->m_parent = m_parent;
    } else if (auto self = weak_from_this().lock()) {
        linked->m_parent = std::static_pointer_cast<const ShapeAttachment>(self);
    } else {
        linked->m_parent = std::make_shared<ShapeAttachment>(m_name, m_picture, m_shape);
    }
    return linked;
}

std::shared_ptr<SkeletonAttachment> ShapeAttachment::Remapped(AttachmentPicture picture) const {
    auto copy = std::make_shared<ShapeAttachment>(m_name, std::move(picture), m_shape);
    // Unlike WithPicture this makes no new link, so a mesh without a parent stays without one.
    copy->m_parent = m_parent;
    return copy;
}

void ShapeAttachment::WorldPositions(const SkeletonBone& bone, Vector2* out) const {
    const std::vector<Vector2>& positions = m_shape->positions;
    for (size_t i = 0; i < positions.size(); ++i) {
        out[i] = bone.LocalToWorld(positions[i]);
    }
}

}  // namespace engine
