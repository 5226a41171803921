/*
 * Draws one texture as a single quad; a new texture marks just the material, new uvs just the
 * vertices.
 */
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
    // A plain transform has no rectangle, so nothing is added.
    if (!transform) {
        return;
    }
    builder.AddRect(transform->LocalRect(), m_uvRect, VertexColor());
}

}  // namespace engine
