#include "world/PropBatch.h"

#include <string>

#include "engine/core/KeptScratch.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "world/look/PropBakes.h"

namespace vg {

using engine::SceneObject;
using engine::render::Material;
using engine::render::Mesh;
using engine::render::MeshFilter;
using engine::render::MeshRenderer;

namespace {

// Made of nothing but meshes, their renderers and a prop bake, through every child.
bool OnlyStillMeshes(const SceneObject& o) {
    const auto& components = o.Components();
    for (size_t i = 1; i < components.size(); ++i) {  // [0] is the transform
        const engine::Component* c = components[i].get();
        if (dynamic_cast<const MeshFilter*>(c) || dynamic_cast<const MeshRenderer*>(c)) continue;
        // A prop bake does its work when the prop is made; it changes nothing once placed.
        if (dynamic_cast<const BakedPropMesh*>(c)) continue;
        return false;
    }
    for (size_t i = 0; i < o.ChildCount(); ++i)
        if (!OnlyStillMeshes(*o.Child(i))) return false;
    return true;
}

struct Key {
    const Material* material;
    bool castShadows, receiveShadows;
    int layer;
    friend bool operator==(const Key&, const Key&) = default;
};

// The mesh renderers of `o` and of its active descendants, depth-first, appended to `out`.
void AddActiveRenderers(const SceneObject& o, std::vector<MeshRenderer*>& out) {
    if (!o.ActiveInHierarchy()) return;
    o.GetComponents(out);
    for (size_t i = 0; i < o.ChildCount(); ++i) AddActiveRenderers(*o.Child(i), out);
}

// A build's working lists, kept from one build to the next (a field is built every few frames as
// the road goes on): each build starts them empty.
struct BuildLists {
    std::vector<Key> keys;
    std::vector<std::shared_ptr<Material>> materials;
    std::vector<std::vector<Mesh::CombineInstance>> parts;  // the first keys.size() in use
    std::vector<MeshRenderer*> renderers;                   // one prop's
};
engine::KeptScratch<BuildLists> buildLists;

bool JoinsWith(const SceneObject& prop, std::vector<MeshRenderer*>& renderers) {
    renderers.clear();
    if (!prop.ActiveInHierarchy() || !OnlyStillMeshes(prop)) return false;
    AddActiveRenderers(prop, renderers);
    bool any = false;
    for (MeshRenderer* r : renderers) {
        if (!r->IsActiveAndEnabled()) continue;
        const Mesh* mesh = r->DrawMesh();
        // Baked meshes are marked no longer readable so that no bake lights them twice; the
        // batch only copies what the back end draws (its kept copy), unchanged.
        if (!mesh) return false;
        for (const auto& sub : mesh->subMeshes)
            if (sub.topology != engine::render::Topology::Triangles) return false;
        any = true;
    }
    return any;
}

}  // namespace

bool PropBatch::OnlyStill(const SceneObject& prop) { return OnlyStillMeshes(prop); }

bool PropBatch::Joins(const SceneObject& prop) {
    std::vector<MeshRenderer*> renderers;
    return JoinsWith(prop, renderers);
}

void PropBatch::Build(SceneObject& holder, const std::vector<engine::Ref<SceneObject>>& props) {
    Release();
    // A build inside a build (a callback of the first building another field) takes lists of its own.
    const engine::KeptScratch<BuildLists>::Use use(buildLists);
    BuildLists& lists = *use;
    std::vector<Key>& keys = lists.keys;
    std::vector<std::shared_ptr<Material>>& materials = lists.materials;
    std::vector<std::vector<Mesh::CombineInstance>>& parts = lists.parts;
    keys.clear();
    materials.clear();
    const glm::mat4 toHolder = holder.GetTransform().WorldToLocalMatrix();
    auto slot = [&](const Key& key, const std::shared_ptr<Material>& material) {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return i;
        keys.push_back(key);
        materials.push_back(material);
        if (parts.size() < keys.size()) parts.emplace_back();
        parts[keys.size() - 1].clear();
        return keys.size() - 1;
    };
    for (const auto& placed : props) {
        SceneObject* prop = placed.Get();
        if (!prop || !JoinsWith(*prop, lists.renderers)) continue;
        joined.emplace_back(prop);
        for (MeshRenderer* r : lists.renderers) {
            if (!r->IsActiveAndEnabled()) continue;
            const Mesh* mesh = r->DrawMesh();
            if (!mesh || mesh->SubMeshCount() == 0 || mesh->VertexCount() == 0) continue;
            const glm::mat4 transform = toHolder * r->DrawMatrix();
            const int layer = r->Owner().Layer();
            if (r->materials.size() <= 1) {
                // One material for every sub-mesh: the whole mesh goes in at once.
                std::shared_ptr<Material> m = r->SharedMaterial();
                parts[slot({m.get(), r->castShadows, r->receiveShadows, layer}, m)].push_back({mesh, -1, transform});
            } else {
                for (size_t s = 0; s < mesh->SubMeshCount(); ++s) {
                    const std::shared_ptr<Material>& m = r->materials[std::min(s, r->materials.size() - 1)];
                    parts[slot({m.get(), r->castShadows, r->receiveShadows, layer}, m)].push_back({mesh, int(s), transform});
                }
            }
            hidden.emplace_back(r);
        }
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i == batches.size()) {
            Batch b;
            SceneObject* o = SceneObject::Create("PropBatch_" + std::to_string(i), &holder);
            b.mesh = std::make_shared<Mesh>(o->Name());
            o->AddComponent<MeshFilter>().mesh = b.mesh;
            b.renderer = &o->AddComponent<MeshRenderer>();
            b.object = o;
            batches.push_back(std::move(b));
        }
        Batch& b = batches[i];
        SceneObject* o = b.object.Get();
        MeshRenderer* r = b.renderer.Get();
        if (!o || !r || !b.mesh) continue;
        o->GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
        o->GetTransform().SetLocalScale(glm::vec3(1));
        o->SetLayer(keys[i].layer);
        b.mesh->Clear();
        b.mesh->Combine(parts[i], true);
        r->materials = {materials[i]};
        r->castShadows = keys[i].castShadows;
        r->receiveShadows = keys[i].receiveShadows;
        r->lightProbes = r->reflectionProbes = r->motionVectors = false;
        o->SetActive(true);
        // After the props, wherever the pool's history left it: a placement's hierarchy is the
        // same whether the field is fresh or reused.
        o->SetSiblingIndex(static_cast<int>(holder.ChildCount()) - 1);
    }
    // The kept lists hold no materials or meshes between builds.
    materials.clear();
    for (size_t i = 0; i < keys.size(); ++i) parts[i].clear();
    keys.clear();
    for (auto& ref : hidden)
        if (MeshRenderer* r = ref.Get()) r->SetEnabled(false);
}

void PropBatch::Release() {
    for (auto& ref : hidden)
        if (MeshRenderer* r = ref.Get()) r->SetEnabled(true);
    hidden.clear();
    joined.clear();
    for (Batch& b : batches) {
        if (SceneObject* o = b.object.Get()) o->SetActive(false);
        // A pooled field may wait long for its next placement: its batches hold no memory
        // meanwhile, so the pool's fields cost only what the placed ones show.
        if (b.mesh) b.mesh->ReleaseStorage();
    }
}

bool PropBatch::Joined(const SceneObject* prop) const {
    for (const auto& j : joined)
        if (j.Get() == prop) return true;
    return false;
}

std::vector<MeshRenderer*> PropBatch::Renderers() const {
    std::vector<MeshRenderer*> out;
    for (const Batch& b : batches)
        if (MeshRenderer* r = b.renderer.Get(); r && r->IsActiveAndEnabled()) out.push_back(r);
    return out;
}

}  // namespace vg
