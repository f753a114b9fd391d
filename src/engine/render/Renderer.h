#pragma once

#include <memory>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/Component.h"

namespace engine::render {

// Something the cameras draw: a mesh with one material per sub-mesh, on its object's layer.
// Mesh renderers, particle systems, line and trail renderers are renderers.
class Renderer : public Component {
public:
    ~Renderer() override;
    static void Describe(Fields<Renderer>& f);

    // Shared materials: changing one changes every renderer that uses it.
    std::vector<std::shared_ptr<Material>> materials;
    bool castShadows = true;
    bool receiveShadows = true;
    bool lightProbes = false;
    bool reflectionProbes = false;
    bool motionVectors = false;

    std::shared_ptr<Material> SharedMaterial() const { return materials.empty() ? nullptr : materials[0]; }
    void SetSharedMaterial(std::shared_ptr<Material> m);
    // This renderer's own copy of the first material (made on first use, like a per-instance material).
    Material* InstanceMaterial();

    // The mesh drawn and the matrix it is drawn with (the object's, or identity in world space).
    virtual const Mesh* DrawMesh() const = 0;
    virtual glm::mat4 DrawMatrix() const;
    // World bounds, whether enabled or not.
    Bounds WorldBounds() const;
    // Called once a frame before drawing while enabled (dynamic meshes rebuild here).
    virtual void PrepareFrame() {}

    static const std::vector<Renderer*>& All();  // enabled ones
    uint64_t lodHiddenPass = 0;                  // render system bookkeeping

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Listed;
    static constexpr size_t kUnlisted = ~size_t(0);
    bool instanced = false;
    size_t slot = kUnlisted;  // place in the list of enabled ones
};

// Holds the mesh a mesh renderer draws.
class MeshFilter : public Component {
public:
    static void Describe(Fields<MeshFilter>& f);
    std::shared_ptr<Mesh> mesh;
};

class MeshRenderer : public Renderer {
public:
    static void Describe(Fields<MeshRenderer>& f);
    const Mesh* DrawMesh() const override;
};

}  // namespace engine::render
