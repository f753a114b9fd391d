/*
 * Requests a mesh refill when an effect is switched on or off, and builds a shadow by doubling the
 * filled mesh in place. The result holds both copies in one vertex list, so an effect run
 * afterwards works on the shadow as well.
 */
#include "engine/ui/MeshEffect.h"

#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(Shadow, "Shadow");

void MeshEffect::OnEnable() { Dirty(); }
void MeshEffect::OnDisable() { Dirty(); }
void MeshEffect::Dirty() {
    if (auto* g = GetComponent<Graphic>()) g->SetVerticesDirty();
}

void Shadow::Describe(Fields<Shadow>& f) {
    f.Field("effectColor", &Shadow::effectColor);
    f.Field("effectDistance", &Shadow::effectDistance);
    f.Field("useGraphicAlpha", &Shadow::useGraphicAlpha);
}

void Shadow::ModifyMesh(VertexHelper& vh) {
    size_t count = vh.vertices.size();
    size_t indexCount = vh.indices.size();
    std::vector<UiVertex> shadow(vh.vertices.begin(), vh.vertices.end());
    Color32 c = Color32::From(effectColor);
    for (auto& v : shadow) {
        v.position.x += effectDistance.x;
        v.position.y += effectDistance.y;
        // The product is computed as int, so 255 * 255 does not overflow; 128 * 128 / 255 gives
        // 64.
        uint8_t a = useGraphicAlpha ? static_cast<uint8_t>(c.a * v.color.a / 255) : c.a;
        v.color = {c.r, c.g, c.b, a};
    }
    // The shadow goes first so that it draws behind.
    std::vector<uint32_t> indices;
    indices.reserve(indexCount * 2);
    // Unchanged indices now reach the shadow, whose vertices take the front of the list. The
    // originals move up by count: with 4 vertices, index 2 is the shadow's and 6 the original's.
    for (uint32_t i : vh.indices) indices.push_back(i);
    for (uint32_t i : vh.indices) indices.push_back(i + static_cast<uint32_t>(count));
    std::vector<UiVertex> vertices = std::move(shadow);
    vertices.insert(vertices.end(), vh.vertices.begin(), vh.vertices.end());
    vh.vertices = std::move(vertices);
    vh.indices = std::move(indices);
}

}  // namespace engine::ui
