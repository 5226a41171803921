/*
 * Draws each frame from the scene's cameras and canvases. DrawFrame clears the screen, draws the
 * cameras by depth and then the canvases that need no camera on top; each view goes through
 * BuildDrawList, which sorts canvases and mesh drawers and turns them into draw items, and is then
 * submitted to the backend. Meshes facing the camera are drawn as they are through a matrix, while
 * tilted or partly hidden ones are cut and projected into scratch meshes first. Draw items hold
 * plain pointers to meshes and materials, so these must stay in place until the list is submitted.
 */
#include "engine/ui/canvas_drawing.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/baked_lighting.h"
#include "engine/render/mesh_drawer.h"
#include "engine/render/software/software_rasterizer.h"
#include "engine/render/sorting_layers.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/draw_order.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_clip.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/stencil_mask.h"

namespace engine {
namespace {

// Weak, so that the render hook made in Current is the owner and the drawing goes away with it.
std::weak_ptr<CanvasDrawing>& Installed() {
    static std::weak_ptr<CanvasDrawing> installed;
    return installed;
}

// From the root canvas's own space to target pixels: the rectangle, centred on its pivot, spans
// the canvas's pixels.
Matrix4x4 CanvasToPixels(const Canvas& canvas) {
    // With 1920 x 1080 pixels and factor 1.5, the canvas corner (640, 360) lands on 640 * 1.5 +
    // 960 = 1920 and 360 * 1.5 + 540 = 1080.
    Vector2 pixels = canvas.PixelSize();
    float factor = canvas.ScaleFactor();
    return Matrix4x4::TRS({pixels.x * 0.5f, pixels.y * 0.5f, 0}, Quaternion::Identity(),
                          {factor, factor, 1});
}

// The distances along the viewing direction a view shows (the z of its homogeneous map): all of
// them over the screen.
struct DepthRange {
    float nearest = -INFINITY;
    float farthest = INFINITY;
};

DepthRange RangeOf(const Camera& camera) {
    // A perspective view divides by the distance, which must stay above zero.
    constexpr float kClosest = 1e-6f;
    float nearest = camera.NearClipPlane();
    // An orthographic view has w = 1 at every distance, so its near plane may be zero or negative
    // and is taken as it is.
    return {camera.Orthographic() ? nearest : std::max(nearest, kClosest), camera.FarClipPlane()};
}

// The result is left undivided and w comes from the map's bottom row. PixelOf divides later, once
// corners at or behind the eye, where w is zero or negative, have been cut away.
Vector4 Homogeneous(const Matrix4x4& map, Vector3 p) {
    Vector3 mapped = map.MultiplyPoint(p);
    return {mapped.x, mapped.y, mapped.z,
            map.At(3, 0) * p.x + map.At(3, 1) * p.y + map.At(3, 2) * p.z + map.At(3, 3)};
}

// A corner on its way through clipping: its mapped position, not yet divided by w, beside the
// vertex data that must be interpolated with it.
struct ClipVertex {
    Vector4 mapped;
    MeshVertex vertex;
};

// The point at fraction t from a to b. Mixing is linear and happens before the division by w,
// where the map is still linear, so cut edges stay straight and their texture coordinates stay
// right.
ClipVertex Between(const ClipVertex& a, const ClipVertex& b, float t) {
    auto mix = [t](float from, float to) { return from + (to - from) * t; };
    auto mix4 = [&](Vector4 from, Vector4 to) {
        return Vector4{mix(from.x, to.x), mix(from.y, to.y), mix(from.z, to.z), mix(from.w, to.w)};
    };
    auto mixByte = [&](std::uint8_t from, std::uint8_t to) {
        // Rounded, not truncated: halfway from 0 to 255 is 127.5 and gives 128.
        return static_cast<std::uint8_t>(std::lround(mix(from, to)));
    };
    const MeshVertex &p = a.vertex, &q = b.vertex;
    ClipVertex c{mix4(a.mapped, b.mapped), {}};
    c.vertex.position = Vector3::Lerp(p.position, q.position, t);
    c.vertex.color = {mixByte(p.color.r, q.color.r), mixByte(p.color.g, q.color.g),
                      mixByte(p.color.b, q.color.b), mixByte(p.color.a, q.color.a)};
    c.vertex.uv0 = Vector2::LerpUnclamped(p.uv0, q.uv0, t);
    c.vertex.uv1 = Vector2::LerpUnclamped(p.uv1, q.uv1, t);
    c.vertex.normal = Vector3::Lerp(p.normal, q.normal, t);
    c.vertex.tangent = mix4(p.tangent, q.tangent);
    return c;
}

// Cuts a convex polygon to the depth range, one plane after the other, interpolating what its
// corners carry.
void ClipToDepth(std::vector<ClipVertex>& polygon, DepthRange range,
                 std::vector<ClipVertex>& scratch) {
    // Plane 0 is the near one, plane 1 the far one. The second pass works on what the first left,
    // so a triangle can end with up to five corners, or with none.
    for (int plane = 0; plane < 2; ++plane) {
        auto inside = [&](const ClipVertex& v) {
            // How far the corner lies on the visible side; a corner exactly on the plane counts as
            // inside. An infinite range makes this infinite for every corner, so nothing is cut
            // and the division below is never reached.
            return plane == 0 ? v.mapped.z - range.nearest : range.farthest - v.mapped.z;
        };
        scratch.clear();
        for (size_t i = 0; i < polygon.size(); ++i) {
            const ClipVertex& a = polygon[i];
            const ClipVertex& b = polygon[(i + 1) % polygon.size()];
            float da = inside(a), db = inside(b);
            if (da >= 0) {
                scratch.push_back(a);
            }
            if ((da >= 0) != (db >= 0)) {
                // The signs differ, so the divisor is not zero and the fraction lies between 0 and
                // 1. With the near plane at 1, an edge from z = 3 to z = 0 has da = 2 and db = -1,
                // so t = 2/3 and the new corner has z = 1.
                scratch.push_back(Between(a, b, da / (da - db)));
            }
        }
        polygon.swap(scratch);
    }
}

Vector2 PixelOf(const ClipVertex& v) {
    return {v.mapped.x / v.mapped.w, v.mapped.y / v.mapped.w};
}

enum class MeshFit {
    // Wholly nearer or farther than the range.
    Outside,
    // Wholly in the range at one w (facing the camera, or any view without perspective): the
    // map divided by that w is exact for every vertex.
    Flat,
    // The rest: divided per vertex and cut to the range.
    Slanted,
};

// Sorts a mesh into one of the three cases in a single pass and returns the first vertex's w,
// which is meaningful as a divisor only for Flat. The mesh must have at least one vertex.
MeshFit FitOf(const Mesh& mesh, const Matrix4x4& map, DepthRange range, float& w) {
    bool allNearer = true, allFarther = true, allInside = true, oneW = true;
    w = Homogeneous(map, mesh.vertices.front().position).w;
    for (const MeshVertex& vertex : mesh.vertices) {
        Vector4 p = Homogeneous(map, vertex.position);
        bool nearer = p.z<range.nearest, farther = p.z> range.farthest;
        allNearer = allNearer && nearer;
        allFarther = allFarther && farther;
        allInside = allInside && !nearer && !farther;
        // The tolerance is relative to w: at a distance of 100 the vertices may differ by 0.001.
        oneW = oneW && std::fabs(p.w - w) <= 1e-5f * std::fabs(w);
    }
    // Outside needs every vertex beyond the same plane. A mesh with one vertex before the near
    // plane and another past the far one may still cross the range, so it goes on as Slanted.
    if (allNearer || allFarther) {
        return MeshFit::Outside;
    }
    return allInside && oneW && w > 0 ? MeshFit::Flat : MeshFit::Slanted;
}

// Bakes the perspective division into the map for a mesh at one distance: with w = 4, a mapped x
// of 800 becomes pixel 200. The bottom row becomes 0, 0, 0, 1, so the result is affine and nothing
// divides again.
Matrix4x4 DividedBy(Matrix4x4 map, float w) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 3; ++row) {
            map.At(row, column) /= w;
        }
        map.At(3, column) = column == 3 ? 1.0f : 0.0f;
    }
    return map;
}

// The mesh with its positions in target pixels, triangles cut to the range.
void ProjectMesh(const Mesh& mesh, const Matrix4x4& map, DepthRange range, Mesh& out) {
    // Marks a source vertex that has no copy in the output yet.
    constexpr auto kUnplaced = static_cast<std::uint32_t>(-1);
    std::vector<ClipVertex> corners;
    corners.reserve(mesh.vertices.size());
    for (const MeshVertex& vertex : mesh.vertices) {
        corners.push_back({Homogeneous(map, vertex.position), vertex});
    }
    // Adds a corner to the output and returns its index. This is where the division by w happens,
    // so it must only get corners that are in range or already cut. The distance is kept as the
    // position's z.
    auto place = [&out](const ClipVertex& corner) {
        MeshVertex vertex = corner.vertex;
        Vector2 pixel = PixelOf(corner);
        vertex.position = {pixel.x, pixel.y, corner.mapped.z};
        out.vertices.push_back(vertex);
        return static_cast<std::uint32_t>(out.vertices.size() - 1);
    };
    auto inRange = [range](const ClipVertex& corner) {
        return corner.mapped.z >= range.nearest && corner.mapped.z <= range.farthest;
    };
    std::vector<std::uint32_t> placed(corners.size(), kUnplaced);
    std::vector<ClipVertex> polygon, scratch;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const std::uint32_t* triangle = &mesh.indices[i];
        // A triangle wholly in range keeps sharing vertices with its neighbours: each source
        // vertex is placed the first time it is used and found again through its index.
        if (inRange(corners[triangle[0]]) && inRange(corners[triangle[1]]) &&
            inRange(corners[triangle[2]])) {
            for (int k = 0; k < 3; ++k) {
                if (placed[triangle[k]] == kUnplaced) {
                    placed[triangle[k]] = place(corners[triangle[k]]);
                }
            }
            out.AddTriangle(placed[triangle[0]], placed[triangle[1]], placed[triangle[2]]);
            continue;
        }
        // A cut triangle gets vertices of its own, since its new corners belong to no source
        // vertex.
        polygon.assign({corners[triangle[0]], corners[triangle[1]], corners[triangle[2]]});
        ClipToDepth(polygon, range, scratch);
        if (polygon.size() < 3) {
            continue;
        }
        // The corners are placed one after another, so the fan below can count up from the first
        // index. Four corners make the triangles 0, 1, 2 and 0, 2, 3; the polygon is convex, so
        // the fan covers it exactly.
        std::uint32_t first = place(polygon[0]);
        for (size_t k = 1; k < polygon.size(); ++k) {
            place(polygon[k]);
        }
        for (std::uint32_t k = 1; k + 1 < polygon.size(); ++k) {
            out.AddTriangle(first, first + k, first + k + 1);
        }
    }
}

// The pixels whose centres fall inside the clip's rectangle (the box around its corners, as
// much of it as the range shows) as the map places it, within `enclosing`.
std::optional<PixelRect> ClipPixels(const RectClip& clip, const Matrix4x4& toPixels,
                                    DepthRange range, const std::optional<PixelRect>& enclosing) {
    const RectTransform* rect = clip.GetRectTransform();
    // Without a rectangle the clip adds no limit of its own, and the one around it still holds.
    if (!rect) {
        return enclosing;
    }
    Matrix4x4 toTarget = toPixels * rect->LocalToWorldMatrix();
    std::vector<ClipVertex> corners, scratch;
    for (Vector3 corner : rect->LocalCorners()) {
        corners.push_back({Homogeneous(toTarget, corner), {}});
    }
    // Cut before dividing, as a corner behind the eye would otherwise land on a wrong pixel and
    // spoil the box.
    ClipToDepth(corners, range, scratch);
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const ClipVertex& corner : corners) {
        Vector2 p = PixelOf(corner);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    // Pixel i is in when x0 <= i + 0.5 < x1; nothing is when no corner is in the range.
    auto first = [](float edge) {
        // Edges 10.2 and 20.5 give 10 and 20, so pixels 10 to 19 are in. The clamp keeps the
        // conversion to int defined for infinite edges and lets the difference of two edges, at
        // most 2e9, still fit an int.
        return static_cast<int>(std::clamp(std::ceil(edge - 0.5f), -1e9f, 1e9f));
    };
    PixelRect pixels{first(x0), first(y0), 0, 0};
    // With no corner left, x0 is infinite and x1 minus infinity, so the difference is negative and
    // the width becomes 0: an empty rectangle, which hides everything, unlike nullopt, which clips
    // nothing.
    pixels.width = std::max(0, first(x1) - pixels.x);
    pixels.height = std::max(0, first(y1) - pixels.y);
    if (enclosing) {
        // Right and top are taken before x and y move, because they are computed from the old
        // origin. Rectangles that do not meet end with a size of 0.
        int right = std::min(pixels.x + pixels.width, enclosing->x + enclosing->width);
        int top = std::min(pixels.y + pixels.height, enclosing->y + enclosing->height);
        pixels.x = std::max(pixels.x, enclosing->x);
        pixels.y = std::max(pixels.y, enclosing->y);
        pixels.width = std::max(0, right - pixels.x);
        pixels.height = std::max(0, top - pixels.y);
    }
    return pixels;
}

}  // namespace

CanvasDrawing& CanvasDrawing::Current() {
    if (auto existing = Installed().lock()) {
        return *existing;
    }
    auto drawing = std::make_shared<CanvasDrawing>();
    // The lambda shares ownership, so the drawing lives as long as the engine keeps the hook, and
    // the returned reference is good for that long.
    Engine::Current().AddFrameHook(FramePhase::Render, [drawing] { drawing->DrawFrame(); });
    Installed() = drawing;
    return *drawing;
}

CanvasDrawing::CanvasDrawing() {
    // Creates the backend at once, so that Backend and FrameBuffer can be called before the first
    // frame.
    FitScreen();
}

CanvasDrawing::~CanvasDrawing() = default;

// The reference is good until FitScreen replaces the backend for a new screen size; do not keep it
// across frames.
RenderBackend& CanvasDrawing::Backend() {
    return *m_backend;
}

const RenderTexture& CanvasDrawing::FrameBuffer() {
    return m_backend->FrameBuffer();
}

void CanvasDrawing::FitScreen() {
    // A screen without area still gets a buffer of one pixel.
    int width = std::max(1, Screen::Width());
    int height = std::max(1, Screen::Height());
    if (!m_backend || m_backend->FrameBuffer().Width() != width ||
        m_backend->FrameBuffer().Height() != height) {
        m_backend = std::make_unique<SoftwareRasterizer>(width, height);
    }
}

void CanvasDrawing::BuildDrawList(DrawList& list, const Camera* camera, RenderTexture* target) {
    std::vector<CanvasTurn> turns = CanvasTurnsInDrawOrder(camera);
    if (!camera) {
        for (const CanvasTurn& turn : turns) {
            AddTurn(list, turn, nullptr, target);
        }
        return;
    }
    // Canvases and mesh drawers in one order: sorting layer, sorting order, then farther first;
    // equals keep the order they came in (canvases by enabling, drawers by creation).
    struct Entry {
        int layer;
        int order;
        float distance;
        const CanvasTurn* turn;
        const MeshDrawer* drawer;
    };
    const Matrix4x4 toCamera = camera->WorldToCameraMatrix();
    auto distanceOf = [&](const Transform& transform) {
        return toCamera.MultiplyPoint(transform.Position()).z;
    };
    // Entries point into `turns`, which must not change until the loop at the end is done.
    // Canvases go in before drawers, so on a full tie the canvas is drawn first and the drawer
    // over it.
    std::vector<Entry> entries;
    entries.reserve(turns.size());
    for (const CanvasTurn& turn : turns) {
        entries.push_back({SortingLayers::IndexOf(turn.canvas->SortingLayerName()),
                           turn.canvas->EffectiveSortingOrder(),
                           distanceOf(turn.canvas->GetTransform()), &turn, nullptr});
    }
    for (const MeshDrawer* drawer : MeshDrawer::Drawable()) {
        if (camera->SeesLayer(drawer->GetGameObject().Layer())) {
            entries.push_back({SortingLayers::IndexOf(drawer->SortingLayerName()),
                               drawer->SortingOrder(), distanceOf(drawer->GetTransform()), nullptr,
                               drawer});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.layer != b.layer) {
            return a.layer < b.layer;
        }
        if (a.order != b.order) {
            return a.order < b.order;
        }
        // Farther first, so nearer things paint over them: at distances 10 and 5, the one at 10 is
        // drawn first. The distance is that of the object's position, one value for a whole
        // canvas.
        return a.distance > b.distance;
    });
    for (const Entry& entry : entries) {
        if (entry.turn) {
            AddTurn(list, *entry.turn, camera, target);
        } else {
            AddMeshDrawer(list, *entry.drawer, *camera, target);
        }
    }
}

void CanvasDrawing::AddMeshDrawer(DrawList& list, const MeshDrawer& drawer, const Camera& camera,
                                  RenderTexture* target) {
    const Mesh& mesh = *drawer.DrawnMesh();
    const DepthRange range = RangeOf(camera);
    Matrix4x4 map = camera.WorldToPixelsMatrix() * drawer.GetTransform().LocalToWorldMatrix();
    float w = 1;
    MeshFit fit = FitOf(mesh, map, range, w);
    if (fit == MeshFit::Outside) {
        return;
    }
    DrawItem item;
    item.target = target;
    if (fit == MeshFit::Flat) {
        item.mesh = &mesh;
        item.toTarget = DividedBy(map, w);
    } else {
        // The scratch mesh already holds target pixels, so the item's own matrix is left at its
        // default.
        Mesh& projected = ScratchMesh();
        ProjectMesh(mesh, map, range, projected);
        item.mesh = &projected;
    }
    if (item.mesh->indices.empty()) {
        return;
    }
    const BakedLightMap* light = BakedLighting::Find(drawer.LightmapIndex());
    // Each material draws the whole mesh once more, in list order; empty slots are skipped.
    for (const std::shared_ptr<Material>& material : drawer.SharedMaterials()) {
        if (!material) {
            continue;
        }
        item.material = material.get();
        if (light && light->color && !light->color->IsDestroyed()) {
            // The light map and its offset belong to the drawer, while the material may be shared
            // with others, so they are set on a pooled copy. Each use takes a fresh slot, because
            // items already in the list still point to the earlier ones.
            if (m_litUsed == m_lit.size()) {
                m_lit.push_back(std::make_unique<Material>("lit by a light map", *material));
            }
            Material& lit = *m_lit[m_litUsed++];
            lit.CopyShaderAndParameters(*material);
            lit.SetStencil(material->Stencil());
            lit.SetColorMask(material->ColorMask());
            lit.SetTexture(kLightMapTextureName, light->color);
            lit.SetVector(kLightMapScaleOffsetName, drawer.LightmapScaleOffset());
            item.material = &lit;
        }
        // Read after the choice above, so they match the material that is really drawn.
        item.stencil = item.material->Stencil();
        item.colorMask = item.material->ColorMask();
        list.Add(item);
    }
}

void CanvasDrawing::AddTurn(DrawList& list, const CanvasTurn& turn, const Camera* camera,
                            RenderTexture* target) {
    const Matrix4x4 cameraToPixels = camera ? camera->WorldToPixelsMatrix() : Matrix4x4{};
    const DepthRange range = camera ? RangeOf(*camera) : DepthRange{};
    {
        const Canvas& root = *turn.canvas->RootCanvas();
        // Both maps start from world space. Over the screen, the point is first taken back into
        // the root canvas's own space, which undoes the placement UpdateLayout gave it.
        Matrix4x4 toPixels = camera
                                 ? cameraToPixels
                                 : CanvasToPixels(root) * root.GetTransform().WorldToLocalMatrix();
        std::vector<std::optional<PixelRect>> clips;
        clips.reserve(turn.clips.size());
        for (const TurnClip& clip : turn.clips) {
            // Reads the enclosing result from the list being built, so an enclosing clip must come
            // before the clips inside it. An index below 0 means there is none.
            clips.push_back(ClipPixels(*clip.clip, toPixels, range,
                                       clip.enclosing < 0 ? std::nullopt : clips[clip.enclosing]));
        }
        // Masks whose subtree is being drawn, innermost last.
        std::vector<const TurnMask*> open;
        auto nextMask = turn.masks.begin();
        // What each graphic drew with; no mesh when nothing of it was drawn.
        std::vector<DrawItem> pushes(turn.graphics.size());
        for (size_t i = 0; i < turn.graphics.size(); ++i) {
            Graphic* graphic = turn.graphics[i];
            // The position in this turn's drawing order, set even for a graphic that turns out to
            // lie outside the view.
            graphic->m_depth = static_cast<int>(i);
            graphic->CheckMaskNesting(turn.maskNesting[i]);
            // Relies on masks being listed in the order of their graphics, at most one for each.
            // The mask is opened before its own graphic is drawn.
            if (nextMask != turn.masks.end() && nextMask->graphic == static_cast<int>(i)) {
                open.push_back(&*nextMask++);
            }
            const Material& chosen = graphic->ChooseMaterial();
            graphic->DrawFrom(chosen);
            DrawItem& item = pushes[i];
            // A fading group scales the alpha of the tint, so a fade costs no mesh rebuild.
            float alpha = EffectiveCanvasGroupState(graphic->GetGameObject()).alpha;
            Material& material = *graphic->m_drawnMaterial;
            // The tint is read from the chosen material and written to the drawn one, so the
            // group's alpha is applied once each time and does not build up over frames or
            // cameras.
            Color tint =
                chosen.HasColor(kTintColorName) ? chosen.GetColor(kTintColorName) : Color::White();
            tint.a *= alpha;
            material.SetColor(kTintColorName, tint);
            item.material = &material;
            item.stencil = material.Stencil();
            item.colorMask = material.ColorMask();
            item.target = target;
            // A graphic that is not maskable ignores the clip even when it lies inside one.
            if (int clip = turn.clipIndex[i]; clip >= 0 && graphic->Maskable()) {
                item.clip = clips[clip];
            }
            const Mesh& mesh = graphic->m_mesh;
            Matrix4x4 map = toPixels * graphic->GetTransform().LocalToWorldMatrix();
            float w = 1;
            // Over the screen the map is affine with nothing to cut.
            MeshFit fit = mesh.indices.empty() ? MeshFit::Outside
                          : camera             ? FitOf(mesh, map, range, w)
                                               : MeshFit::Flat;
            switch (fit) {
                case MeshFit::Outside:
                    break;
                case MeshFit::Flat:
                    item.mesh = &mesh;
                    item.toTarget = DividedBy(map, w);
                    break;
                case MeshFit::Slanted: {
                    Mesh& projected = ScratchMesh();
                    ProjectMesh(mesh, map, range, projected);
                    item.mesh = &projected;
                    break;
                }
            }
            // Cutting can leave no triangles even for a mesh that was not wholly outside.
            if (item.mesh && !item.mesh->indices.empty()) {
                list.Add(item);
            }
            // Taking a mask away redraws its graphic's mesh where it was drawn, colourless.
            while (!open.empty() && open.back()->end == static_cast<int>(i) + 1) {
                // `end` is one past the last graphic under the mask. Masks on graphics 2 and 4
                // that both end at 6 are closed after graphic 5, the inner one first, in the
                // reverse of the order they were opened.
                const TurnMask& mask = *open.back();
                open.pop_back();
                const DrawItem& push = pushes[mask.graphic];
                const Material* pop = mask.mask->PopMaterial();
                if (pop && push.mesh && !push.mesh->indices.empty()) {
                    // A copy of the mask's own item, with the same mesh, matrix, clip and target,
                    // so it touches exactly the pixels the mask was drawn on. A mask that drew
                    // nothing has nothing to take away.
                    DrawItem removal = push;
                    removal.material = pop;
                    removal.stencil = pop->Stencil();
                    removal.colorMask = pop->ColorMask();
                    list.Add(removal);
                }
            }
        }
    }
}

// Hands out cleared meshes that stay taken until DrawFrame resets the count, so no two items of a
// frame share one. Growing the pool must not move meshes already handed out, as items point to
// them.
Mesh& CanvasDrawing::ScratchMesh() {
    if (m_projectedUsed == m_projected.size()) {
        m_projected.emplace_back();
    }
    Mesh& mesh = m_projected[m_projectedUsed++];
    mesh.Clear();
    return mesh;
}

// True with a null target means the screen. A destroyed render texture skips the camera silently;
// a texture of another kind is reported once per camera, since `insert` succeeds only the first
// time.
bool CanvasDrawing::DrawableTarget(const Camera& camera, RenderTexture*& target) {
    const std::shared_ptr<Texture2D>& texture = camera.TargetTexture();
    target = dynamic_cast<RenderTexture*>(texture.get());
    if (!texture || (target && !target->IsDestroyed())) {
        return true;
    }
    if (!target && m_reportedCameras.insert(camera.InstanceId()).second) {
        Debug::LogError("camera '" + camera.Name() + "' is not drawn: its target texture '" +
                        texture->Name() + "' is not a render texture");
    }
    return false;
}

void CanvasDrawing::DrawView(const Camera* camera, RenderTexture* target) {
    m_list.Clear();
    BuildDrawList(m_list, camera, target);
    m_backend->Submit(m_list);
}

void CanvasDrawing::DrawCamera(const Camera& camera) {
    RenderTexture* target = nullptr;
    if (!DrawableTarget(camera, target)) {
        return;
    }
    // The backend takes null for the screen, but clearing the stencil and copying need the real
    // image.
    RenderTexture& destination = target ? *target : m_backend->FrameBuffer();
    const bool solid = camera.ClearMode() == CameraClearMode::SolidColor;
    if (solid) {
        m_backend->Clear(target, camera.BackgroundColor());
    } else if (camera.ClearMode() == CameraClearMode::DepthOnly) {
        // Keeps the colours drawn so far and resets only the stencil, so that masks start fresh.
        destination.ClearStencil(0);
    }
    if (camera.ImageHooks().empty()) {
        DrawView(&camera, target);
        return;
    }

    // Owns every temporary image until the end of the function. The reference `rendered` below
    // depends on it, as the pointer returned by the lambda is gone after that statement.
    std::vector<std::shared_ptr<RenderTexture>> held;
    auto temporary = [&](int width, int height) {
        held.push_back(m_temporaries.Acquire(width, height));
        return held.back();
    };
    RenderTexture& rendered = *temporary(destination.Width(), destination.Height());
    if (solid) {
        m_backend->Clear(&rendered, camera.BackgroundColor());
    } else {
        // Without a solid background, the camera draws over what is already in the destination, so
        // that image is copied in first for the hooks to see as well.
        m_backend->Blit(destination, rendered);
        rendered.ClearStencil(0);
    }
    DrawView(&camera, &rendered);
    try {
        camera.ApplyImageHooks(rendered, destination, temporary);
    } catch (const std::exception& error) {
        // The camera's image is shown as it was drawn.
        Debug::LogException("image hook on camera '" + camera.Name() + "': " + error.what());
        m_backend->Blit(rendered, destination);
    }
    // Done after the catch, so the images go back to the pool even when a hook threw.
    for (const std::shared_ptr<RenderTexture>& texture : held) {
        m_temporaries.Release(texture);
    }
}

void CanvasDrawing::DrawFrame() {
    if (!m_drawsFrames) {
        return;
    }
    FitScreen();
    // Once per frame and not per view, so later views do not overwrite meshes or materials used by
    // earlier ones.
    m_projectedUsed = 0;
    m_litUsed = 0;
    for (Graphic* graphic : Graphic::ActiveGraphics()) {
        // Graphics that no view reaches in this frame keep -1.
        graphic->m_depth = -1;
    }
    m_backend->Clear(nullptr, m_clearColor);
    for (const Camera* camera : Camera::AllCameras()) {
        DrawCamera(*camera);
    }
    // Last, so canvases over the screen cover what the cameras drew.
    DrawView(nullptr, nullptr);
    m_temporaries.EndFrame();
    ++m_framesDrawn;
}

}  // namespace engine
