#pragma once

#include <memory>
#include <vector>

#include "engine/physics/Collider.h"

namespace engine {

namespace render {
class Mesh;
}

class BoxCollider : public Collider {
public:
    static void Describe(Fields<BoxCollider>& f);
    const glm::vec3& Size() const { return size; }
    void SetSize(const glm::vec3& s);

protected:
    bool FillShape(physics_detail::ShapeDesc& desc) const override;
    glm::vec3 size{1};
};

class SphereCollider : public Collider {
public:
    static void Describe(Fields<SphereCollider>& f);
    float Radius() const { return radius; }
    void SetRadius(float r);

protected:
    bool FillShape(physics_detail::ShapeDesc& desc) const override;
    float radius = 0.5f;
};

// A capsule along the local x (0), y (1) or z (2) axis; height includes both caps.
class CapsuleCollider : public Collider {
public:
    static void Describe(Fields<CapsuleCollider>& f);
    float Radius() const { return radius; }
    float Height() const { return height; }
    int Direction() const { return direction; }
    void SetRadius(float r);
    void SetHeight(float h);
    void SetDirection(int axis);

protected:
    bool FillShape(physics_detail::ShapeDesc& desc) const override;
    float radius = 0.5f;
    float height = 2;
    int direction = 1;
};

// A triangle mesh: static triangles (the road) or, with `convex`, the convex hull of the
// vertices (the only kind a moving body can use; a non-convex mesh on a body is taken as its hull).
class MeshCollider : public Collider {
public:
    static void Describe(Fields<MeshCollider>& f);
    bool Convex() const { return convex; }
    void SetConvex(bool c);
    // Vertices in the object's local space; three indices per triangle.
    void SetMesh(std::vector<glm::vec3> vertices, std::vector<int> triangles);
    const std::vector<glm::vec3>& Vertices() const { return vertices; }
    const std::vector<int>& Triangles() const { return triangles; }
    // A render mesh whose triangles are the shape when no vertices are given ("mesh" in data).
    std::shared_ptr<render::Mesh> mesh;

protected:
    bool FillShape(physics_detail::ShapeDesc& desc) const override;
    bool GivesTriangleMesh(const std::vector<glm::vec3>& points, const std::vector<int>& indices) const override;
    bool UsesRenderMesh() const;  // no vertices given: the render mesh's triangles are the shape
    bool convex = false;
    std::vector<glm::vec3> vertices;
    std::vector<int> triangles;
};

}  // namespace engine
