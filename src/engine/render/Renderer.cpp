/*
 * Keeps the process-wide list of enabled renderers and the behaviour they share: materials, matrix
 * and bounds. Enabling a renderer appends it, and disabling or destroying it clears its entry
 * through the index it stores itself, so no search is needed. All() closes the gaps before it
 * hands the list out.
 */
#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine::render {

// The enabled renderers in the order they were enabled. One switched off leaves a hole (a road
// section switches off hundreds at once); the holes are swept out before the list is read, or
// when they are half of it.
struct Renderer::Listed {
    // For every listed renderer r, slots[r->slot] is r; `holes` counts the null entries.
    std::vector<Renderer*> slots;
    size_t holes = 0;

    // Never freed: renderers may still go while the process exits, after the statics.
    static Listed& Get() {
        static auto* listed = new Listed;
        return *listed;
    }
    void Add(Renderer& r) {
        if (r.slot != kUnlisted) return;
        r.slot = slots.size();
        slots.push_back(&r);
    }
    void Take(Renderer& r) {
        // Destruction can follow a disable that already took the renderer out, so a second call
        // must do nothing.
        if (r.slot == kUnlisted) return;
        slots[r.slot] = nullptr;
        r.slot = kUnlisted;
        // With 5 slots the third hole triggers the sweep (6 > 5), the second does not (4).
        if (++holes * 2 > slots.size()) Sweep();
    }
    void Sweep() {
        size_t kept = 0;
        // Survivors move down in order. `kept` never passes the entry being read, so no unread
        // entry is overwritten.
        for (Renderer* r : slots) {
            if (!r) continue;
            r->slot = kept;
            slots[kept++] = r;
        }
        slots.resize(kept);
        holes = 0;
    }
};

Renderer::~Renderer() { Listed::Get().Take(*this); }

void Renderer::Describe(Fields<Renderer>& f) {
    f.Field("materials", &Renderer::materials);
    f.Field("castShadows", &Renderer::castShadows);
    f.Field("receiveShadows", &Renderer::receiveShadows);
    f.Field("lightProbes", &Renderer::lightProbes);
    f.Field("reflectionProbes", &Renderer::reflectionProbes);
    f.Field("motionVectors", &Renderer::motionVectors);
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (materials.empty())
        materials.push_back(std::move(m));
    else
        materials[0] = std::move(m);
    // Without this, InstanceMaterial would hand out the new shared material as if it were a
    // private copy.
    instanced = false;
}

Material* Renderer::InstanceMaterial() {
    if (materials.empty() || !materials[0]) return nullptr;
    if (!instanced) {
        // The copy takes over slot 0, so later draws and calls use it while other renderers keep
        // the original. The other slots stay shared.
        auto copy = std::make_shared<Material>(*materials[0]);
        copy->name += " (Instance)";
        materials[0] = copy;
        instanced = true;
    }
    return materials[0].get();
}

glm::mat4 Renderer::DrawMatrix() const { return GetTransform().LocalToWorldMatrix(); }

Bounds Renderer::WorldBounds() const {
    const Mesh* m = DrawMesh();
    // Without a mesh the bounds are built from the matrix's translation, its fourth column.
    if (!m) return {glm::vec3(DrawMatrix()[3]), glm::vec3(0)};
    return m->GetBounds().Transformed(DrawMatrix());
}

// This is the live list, not a copy: enabling or disabling a renderer while walking it can
// reallocate it, leave a null entry or move entries.
const std::vector<Renderer*>& Renderer::All() {
    Listed& listed = Listed::Get();
    if (listed.holes > 0) listed.Sweep();
    return listed.slots;
}

void Renderer::OnEnable() { Listed::Get().Add(*this); }
void Renderer::OnDisable() { Listed::Get().Take(*this); }

void MeshFilter::Describe(Fields<MeshFilter>& f) { f.Field("mesh", &MeshFilter::mesh); }

void MeshRenderer::Describe(Fields<MeshRenderer>& f) { f.Inherit<Renderer>(); }

// The filter is looked up on each call, so a mesh swapped there shows at the next one. The filter
// keeps ownership.
const Mesh* MeshRenderer::DrawMesh() const {
    auto* filter = GetComponent<MeshFilter>();
    return filter ? filter->mesh.get() : nullptr;
}

ENGINE_REGISTER_COMPONENT(MeshFilter, "MeshFilter");
ENGINE_REGISTER_COMPONENT(MeshRenderer, "MeshRenderer");

}  // namespace engine::render
