#include "engine/ui/raw_image.h"

#include "engine/ui/rect_transform.h"

namespace engine {

void RawImage::SetTexture(std::shared_ptr<Texture2D> texture) {
    if (texture != m_texture) {
        m_texture = std::move(texture);
        MarkMaterialDirty();
    }
}

void RawImage::SetUvRect(Rect uv) {
    if (!(uv == m_uvRect)) {
        m_uvRect = uv;
        MarkVerticesDirty();
    }
}

void RawImage::FillMesh(MeshBuilder& builder) {
    const RectTransform* transform = GetRectTransform();
    if (!transform) {
        return;
    }
    Rect r = transform->LocalRect();
    Rect uv = m_uvRect;
    Color32 color = VertexColor();
    auto corner = [&](float x, float y, float u, float v) {
        MeshVertex vertex;
        vertex.position = {x, y, 0};
        vertex.color = color;
        vertex.uv0 = {u, v};
        return vertex;
    };
    builder.AddQuad(corner(r.x, r.y, uv.x, uv.y), corner(r.x, r.YMax(), uv.x, uv.YMax()),
                    corner(r.XMax(), r.YMax(), uv.XMax(), uv.YMax()),
                    corner(r.XMax(), r.y, uv.XMax(), uv.y));
}

}  // namespace engine
