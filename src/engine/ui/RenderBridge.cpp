#include "engine/ui/RenderBridge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/GlyphAtlas.h"

namespace engine::ui {

namespace {

// What a batch's material was made from: the same inputs keep last frame's material.
struct MaterialKey {
    std::string shader;
    std::vector<std::pair<std::string, float>> floats;
    const void* texture = nullptr;
    bool operator==(const MaterialKey&) const = default;
};

// One batch slot, reused from frame to frame: its mesh is uploaded again only when the batch's
// vertices or indices changed, its material rebuilt only when its inputs did.
struct Batch {
    render::Mesh mesh{"UI batch"};
    render::Material material{"UI"};
    MaterialKey key;
    bool hasKey = false;
    // What the mesh holds: a command as written at that version (the list's, for a command made
    // by hand), in that pass.
    uint64_t version = 0;
    uint32_t command = 0;
    int pass = -1;
};

struct Bridge {
    render::RenderSystem* system = nullptr;
    render::CanvasLayer layer;
    std::shared_ptr<render::Texture2D> atlasTexture;
    uint64_t atlasVersion = 0;
    std::vector<std::unique_ptr<Batch>> batches;
    // Scratch of the batch being built, kept between frames.
    std::vector<glm::vec3> positions;
    std::vector<render::Color32> colors;
    std::array<std::vector<glm::vec2>, 4> uvs;
    std::vector<glm::vec3> normals;
    std::vector<uint32_t> indices;
    std::vector<int32_t> remap;  // source vertex -> batch vertex, -1 when not yet in the batch
    MaterialKey key;
};
Bridge& B() {
    static Bridge b;
    return b;
}

// Coverage goes up as one channel, sampled as white with that alpha; the UI shader multiplies by
// the vertex colour.
std::shared_ptr<render::Texture2D> AtlasTexture() {
    Bridge& b = B();
    GlyphAtlas& atlas = GlyphAtlas::Shared();
    if (b.atlasTexture && b.atlasVersion == atlas.Version()) return b.atlasTexture;
    GlyphAtlas::RowSpan rows = atlas.TakeChangedRows();
    const int w = atlas.Width(), h = atlas.Height();
    const auto& cov = atlas.Pixels();
    const bool fits = b.atlasTexture && b.atlasTexture->Width() == w && b.atlasTexture->Height() == h;
    if (!fits) {
        b.atlasTexture = render::Texture2D::Alpha8(w, h);
        b.atlasTexture->name = "UI glyph atlas";
        rows = {0, h - 1};
    }
    // Only the changed rows are copied; the page's rows go up, the texture's run from the top.
    auto& px = b.atlasTexture->MutableAlpha();
    for (int row = std::max(rows.first, 0); row <= std::min(rows.last, h - 1); ++row)
        std::memcpy(px.data() + static_cast<size_t>(h - 1 - row) * static_cast<size_t>(w),
                    cov.data() + static_cast<size_t>(row) * static_cast<size_t>(w), static_cast<size_t>(w));
    if (fits && rows.first <= rows.last) {
        if (rows.last - rows.first < h / 2)
            b.atlasTexture->ApplyRows(h - 1 - rows.last, h - 1 - rows.first);
        else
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

// The batch's vertices only, re-indexed from 0, into the scratch lists.
void BuildBatch(Bridge& b, const UiDrawList& list, const UiDrawCommand& cmd, Pass pass) {
    b.positions.clear();
    b.colors.clear();
    for (auto& uv : b.uvs) uv.clear();
    b.normals.clear();
    b.indices.clear();
    if (b.remap.size() < list.vertices.size()) b.remap.resize(list.vertices.size(), -1);
    const uint32_t end = std::min<uint32_t>(cmd.firstIndex + cmd.indexCount, static_cast<uint32_t>(list.indices.size()));
    for (uint32_t i = cmd.firstIndex; i < end; ++i) {
        const uint32_t src = list.indices[i];
        if (src >= list.vertices.size()) continue;
        int32_t& slot = b.remap[src];
        if (slot < 0) {
            slot = static_cast<int32_t>(b.positions.size());
            const UiVertex& v = list.vertices[src];
            b.positions.push_back(v.position);
            b.colors.push_back({v.color.r, v.color.g, v.color.b, v.color.a});
            b.uvs[0].push_back({v.uv0.x, v.uv0.y});
            b.uvs[1].push_back({v.uv1.x, v.uv1.y});
            switch (pass) {
                case Pass::Plain:
                    b.uvs[2].push_back({v.uv2.x, v.uv2.y});
                    b.uvs[3].push_back({v.uv3.x, v.uv3.y});
                    break;
                case Pass::SdfShadow:
                    b.uvs[2].push_back({v.uv2.x, v.uv2.y});
                    b.uvs[3].push_back({v.uv3.x, v.uv3.y});
                    b.normals.push_back(v.normal);
                    break;
                case Pass::SdfFill:
                    b.uvs[2].push_back({v.tangent.w, 0});
                    b.uvs[3].push_back({0, 0});
                    b.normals.push_back({v.tangent.x, v.tangent.y, v.tangent.z});
                    break;
            }
        }
        b.indices.push_back(static_cast<uint32_t>(slot));
    }
    // Only the entries used are reset, so the map costs nothing for a long list.
    for (uint32_t i = cmd.firstIndex; i < end; ++i)
        if (list.indices[i] < list.vertices.size()) b.remap[list.indices[i]] = -1;
}

// Copies the scratch into the batch's mesh when it differs.
void StoreBatch(Bridge& b, render::Mesh& mesh) {
    const bool same = mesh.vertices == b.positions && mesh.colors32 == b.colors && mesh.uv[0] == b.uvs[0] &&
                      mesh.uv[1] == b.uvs[1] && mesh.uv[2] == b.uvs[2] && mesh.uv[3] == b.uvs[3] &&
                      mesh.normals == b.normals && mesh.subMeshes.size() == 1 && mesh.subMeshes[0].indices == b.indices;
    if (same) return;
    mesh.vertices.assign(b.positions.begin(), b.positions.end());
    mesh.colors.clear();
    mesh.normals.assign(b.normals.begin(), b.normals.end());
    mesh.colors32.assign(b.colors.begin(), b.colors.end());
    for (int k = 0; k < 4; ++k) mesh.uv[k].assign(b.uvs[k].begin(), b.uvs[k].end());
    if (mesh.subMeshes.size() != 1) mesh.subMeshes.resize(1);
    mesh.subMeshes[0].indices.assign(b.indices.begin(), b.indices.end());
    mesh.subMeshes[0].topology = render::Topology::Triangles;
    mesh.MarkChanged();
}

bool HasShadow(const UiDrawList& list, const UiDrawCommand& cmd) {
    for (uint32_t i = cmd.firstIndex; i < cmd.firstIndex + cmd.indexCount; ++i)
        if (list.vertices[list.indices[i]].uv2.y > 0) return true;
    return false;
}

void Paint(render::UiPainter& painter) {
    CanvasUpdate::Run();
    // Nothing painted now is seen: the lists and batches wait for a frame that is drawn.
    if (!painter.Submits()) return;
    Bridge& b = B();
    size_t used = 0;
    auto draw = [&](const UiDrawList& list, uint32_t command, Pass pass) {
        const UiDrawCommand& cmd = list.commands[command];
        if (used == b.batches.size()) b.batches.push_back(std::make_unique<Batch>());
        Batch& batch = *b.batches[used++];
        // A batch keeps its version while its triangles are unchanged: its mesh is still in place.
        const uint64_t version = cmd.version ? cmd.version : list.version;
        if (batch.version != version || batch.command != command || batch.pass != static_cast<int>(pass) ||
            version == 0) {
            BuildBatch(b, list, cmd, pass);
            StoreBatch(b, batch.mesh);
            batch.version = version;
            batch.command = command;
            batch.pass = static_cast<int>(pass);
        }
        MaterialKey& key = b.key;
        key.shader = cmd.material ? cmd.material->shader : std::string("UI");
        if (pass == Pass::SdfShadow) key.shader = "UI/SDFShadow";
        if (key.shader.empty() || key.shader == "UI/Default") key.shader = "UI";
        key.floats.clear();
        if (cmd.material)
            for (const auto& [name, value] : cmd.material->floats) key.floats.emplace_back(name, value);
        std::shared_ptr<render::Texture2D> texture;
        if (cmd.atlas) {
            texture = AtlasTexture();
        } else if (cmd.texture.kind == UiTexture::Kind::RenderTexture2D && cmd.texture.handle) {
            texture = std::static_pointer_cast<render::Texture2D>(cmd.texture.handle);
        }
        std::shared_ptr<render::RenderTexture> target;
        if (!cmd.atlas && cmd.texture.kind == UiTexture::Kind::RenderTarget && cmd.texture.handle)
            target = std::static_pointer_cast<render::RenderTexture>(cmd.texture.handle);
        key.texture = target ? static_cast<const void*>(target.get()) : texture.get();
        if (!batch.hasKey || !(batch.key == key)) {
            batch.material = render::Material(key.shader);
            if (batch.material.ShaderName().empty()) batch.material = render::Material("UI");
            batch.material.SetFloat("_Saturation", 1);
            for (const auto& [name, value] : key.floats) batch.material.SetFloat(name, value);
            if (texture) batch.material.SetMainTexture(texture);
            if (target) batch.material.SetTexture("_MainTex", target);
            batch.key = key;
            batch.hasKey = true;
        }
        std::optional<Rect> clip;
        if (cmd.clip) clip = cmd.clipRect;
        painter.DrawMesh(batch.mesh, batch.material, glm::mat4(1), clip);
    };
    for (const UiDrawList& list : CanvasUpdate::DrawLists()) {
        for (uint32_t i = 0; i < list.commands.size(); ++i) {
            const UiDrawCommand& cmd = list.commands[i];
            if (cmd.indexCount == 0) continue;
            bool sdf = cmd.material && cmd.material->shader == "UI/SDF";
            if (sdf && HasShadow(list, cmd)) draw(list, i, Pass::SdfShadow);
            draw(list, i, sdf ? Pass::SdfFill : Pass::Plain);
        }
    }
    // Batches no longer needed keep their buffers for the next busy frame, but let go of their
    // textures: a screen gone does not keep its pictures on the card through a batch slot.
    for (size_t i = used; i < b.batches.size(); ++i) {
        Batch& spare = *b.batches[i];
        if (!spare.hasKey) continue;
        spare.material = render::Material("UI");
        spare.key = {};
        spare.hasKey = false;
    }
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

UiTexture ToUiTexture(std::shared_ptr<render::RenderTexture> target) {
    UiTexture t;
    if (!target) return t;
    t.width = target->Width();
    t.height = target->Height();
    t.handle = std::move(target);
    t.kind = UiTexture::Kind::RenderTarget;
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
    b.batches.clear();
    b.atlasTexture.reset();
    b.atlasVersion = 0;
}

}  // namespace engine::ui
