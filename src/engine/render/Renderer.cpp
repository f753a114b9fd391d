#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine::render {

namespace {
std::vector<Renderer*>& List() {
    static std::vector<Renderer*> list;
    return list;
}
}  // namespace

Renderer::~Renderer() { std::erase(List(), this); }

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
    instanced = false;
}

Material* Renderer::InstanceMaterial() {
    if (materials.empty() || !materials[0]) return nullptr;
    if (!instanced) {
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
    if (!m) return {glm::vec3(DrawMatrix()[3]), glm::vec3(0)};
    return m->GetBounds().Transformed(DrawMatrix());
}

const std::vector<Renderer*>& Renderer::All() { return List(); }

void Renderer::OnEnable() {
    if (std::find(List().begin(), List().end(), this) == List().end()) List().push_back(this);
}
void Renderer::OnDisable() { std::erase(List(), this); }

void MeshFilter::Describe(Fields<MeshFilter>& f) { f.Field("mesh", &MeshFilter::mesh); }

void MeshRenderer::Describe(Fields<MeshRenderer>& f) { f.Inherit<Renderer>(); }

const Mesh* MeshRenderer::DrawMesh() const {
    auto* filter = GetComponent<MeshFilter>();
    return filter ? filter->mesh.get() : nullptr;
}

ENGINE_REGISTER_COMPONENT(MeshFilter, "MeshFilter");
ENGINE_REGISTER_COMPONENT(MeshRenderer, "MeshRenderer");

}  // namespace engine::render
