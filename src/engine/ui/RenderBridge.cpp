#include "engine/ui/RenderBridge.h"

#include <algorithm>
#include <cmath>

#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/GlyphAtlas.h"

namespace engine::ui {

namespace {

struct Bridge {
    render::RenderSystem* system = nullptr;
    render::CanvasLayer layer;
    std::shared_ptr<render::Texture2D> atlasTexture;
    uint64_t atlasVersion = 0;
    std::vector<std::unique_ptr<render::Mesh>> meshes;  // reused between frames, one a batch
    std::vector<std::unique_ptr<render::Material>> materials;
};
Bridge& B() {
    static Bridge b;
    return b;
}

// Coverage becomes white with that alpha; the UI shader multiplies by the vertex colour.
std::shared_ptr<render::Texture2D> AtlasTexture() {
    Bridge& b = B();
    const GlyphAtlas& atlas = GlyphAtlas::Shared();
    if (b.atlasTexture && b.atlasVersion == atlas.Version()) return b.atlasTexture;
    int w = atlas.Width(), h = atlas.Height();
    render::Image image(w, h);
    auto& px = image.Pixels();
    const auto& cov = atlas.Pixels();
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = cov.data() + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w);  // atlas rows go up
        uint8_t* dst = px.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
        for (int x = 0; x < w; ++x) {
            dst[x * 4 + 0] = dst[x * 4 + 1] = dst[x * 4 + 2] = 255;
            dst[x * 4 + 3] = src[x];
        }
    }
    if (!b.atlasTexture) {
        b.atlasTexture = std::make_shared<render::Texture2D>(std::move(image), false);
        b.atlasTexture->name = "UI glyph atlas";
    } else {
        b.atlasTexture->SetImage(std::move(image), false);
        b.atlasTexture->Apply();
    }
    b.atlasVersion = atlas.Version();
    return b.atlasTexture;
}

// Distance-field shapes need more per-vertex values than the GL vertex has room for, so they
// draw in two passes: the drop shadow ("UI/SDFShadow": band in uv1, spread and alpha in uv2,
// offset in uv3, shadow RGB in the normal), then fill and outline ("UI/SDF": band in uv1,
// outline width in uv2.x, outline RGB in the normal).
enum class Pass { Plain, SdfShadow, SdfFill };

void FillMesh(render::Mesh& mesh, const UiDrawList& list, const UiDrawCommand& cmd, Pass pass) {
    mesh.Clear();
    std::vector<uint32_t> indices;
    indices.reserve(cmd.indexCount);
    std::unordered_map<uint32_t, uint32_t> remap;
    for (uint32_t i = cmd.firstIndex; i < cmd.firstIndex + cmd.indexCount; ++i) {
        uint32_t src = list.indices[i];
        auto [it, added] = remap.emplace(src, static_cast<uint32_t>(mesh.vertices.size()));
        if (added) {
            const UiVertex& v = list.vertices[src];
            mesh.vertices.push_back(v.position);
            mesh.colors32.push_back({v.color.r, v.color.g, v.color.b, v.color.a});
            mesh.uv[0].push_back({v.uv0.x, v.uv0.y});
            mesh.uv[1].push_back({v.uv1.x, v.uv1.y});
            switch (pass) {
                case Pass::Plain:
                    mesh.uv[2].push_back({v.uv2.x, v.uv2.y});
                    mesh.uv[3].push_back({v.uv3.x, v.uv3.y});
                    break;
                case Pass::SdfShadow:
                    mesh.uv[2].push_back({v.uv2.x, v.uv2.y});
                    mesh.uv[3].push_back({v.uv3.x, v.uv3.y});
                    mesh.normals.push_back(v.normal);
                    break;
                case Pass::SdfFill:
                    mesh.uv[2].push_back({v.tangent.w, 0});
                    mesh.uv[3].push_back({0, 0});
                    mesh.normals.push_back({v.tangent.x, v.tangent.y, v.tangent.z});
                    break;
            }
        }
        indices.push_back(it->second);
    }
    mesh.SetTriangles(std::move(indices));
    mesh.MarkChanged();
}

bool HasShadow(const UiDrawList& list, const UiDrawCommand& cmd) {
    for (uint32_t i = cmd.firstIndex; i < cmd.firstIndex + cmd.indexCount; ++i)
        if (list.vertices[list.indices[i]].uv2.y > 0) return true;
    return false;
}

void Paint(render::UiPainter& painter) {
    CanvasUpdate::Run();
    Bridge& b = B();
    size_t used = 0;
    auto draw = [&](const UiDrawList& list, const UiDrawCommand& cmd, Pass pass) {
        if (used == b.meshes.size()) {
            b.meshes.push_back(std::make_unique<render::Mesh>("UI batch"));
            b.materials.push_back(std::make_unique<render::Material>("UI"));
        }
        render::Mesh& mesh = *b.meshes[used];
        render::Material& material = *b.materials[used];
        ++used;
        // The batch's vertices only, re-indexed from 0.
        FillMesh(mesh, list, cmd, pass);
        std::string shader = cmd.material ? cmd.material->shader : std::string("UI");
        if (pass == Pass::SdfShadow) shader = "UI/SDFShadow";
        material = render::Material(shader);
        if (material.ShaderName().empty() || material.ShaderName() == "UI/Default") material = render::Material("UI");
        material.SetFloat("_Saturation", 1);
        if (cmd.material)
            for (const auto& [name, value] : cmd.material->floats) material.SetFloat(name, value);
        if (cmd.atlas) {
            material.SetMainTexture(AtlasTexture());
        } else if (cmd.texture.kind == UiTexture::Kind::RenderTexture2D && cmd.texture.handle) {
            material.SetMainTexture(std::static_pointer_cast<render::Texture2D>(cmd.texture.handle));
        }
        std::optional<Rect> clip;
        if (cmd.clip) clip = cmd.clipRect;
        painter.DrawMesh(mesh, material, glm::mat4(1), clip);
    };
    for (const UiDrawList& list : CanvasUpdate::DrawLists()) {
        for (const UiDrawCommand& cmd : list.commands) {
            if (cmd.indexCount == 0) continue;
            bool sdf = cmd.material && cmd.material->shader == "UI/SDF";
            if (sdf && HasShadow(list, cmd)) draw(list, cmd, Pass::SdfShadow);
            draw(list, cmd, sdf ? Pass::SdfFill : Pass::Plain);
        }
    }
    // Batches no longer needed keep their buffers for the next busy frame.
}

}  // namespace

UiTexture ToUiTexture(std::shared_ptr<render::Texture2D> texture) {
    UiTexture t;
    if (!texture) return t;
    t.width = texture->Width();
    t.height = texture->Height();
    t.handle = std::move(texture);
    t.kind = UiTexture::Kind::RenderTexture2D;
    return t;
}

std::shared_ptr<Sprite> ToUiSprite(const render::Sprite& s) {
    auto sprite = Sprite::Create(ToUiTexture(s.texture), s.rect, s.pivot, s.border);
    sprite->pixelsPerUnit = s.pixelsPerUnit;
    sprite->name = s.name;
    return sprite;
}

void ConnectRenderer() {
    Bridge& b = B();
    render::RenderSystem* system = render::RenderSystem::Instance();
    if (system == b.system) return;
    b.layer = render::CanvasLayer();
    b.system = system;
    if (system) b.layer = system->AddCanvasLayer(0, [](render::UiPainter& painter) { Paint(painter); });
}

void DisconnectRenderer() {
    Bridge& b = B();
    b.layer = render::CanvasLayer();
    b.system = nullptr;
    b.meshes.clear();
    b.materials.clear();
    b.atlasTexture.reset();
    b.atlasVersion = 0;
}

}  // namespace engine::ui
