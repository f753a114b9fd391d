/*
 * Keeps the component side of collision shapes: setters change plain fields and flag the
 * ColliderState, and the geometry reaches the physics world through each concrete collider's
 * FillShape. Enabling adds a collider to the world; disabling and destruction take it out. A size
 * change sets shapeDirty and a moved centre sets poseStale, while friction and bounciness are
 * written straight to the Bullet object. AttachedRigidbody and GetBounds call Prepare on a live
 * collider before they read its state.
 */
#include "engine/physics/Collider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/physics/Colliders.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(BoxCollider, "BoxCollider");
ENGINE_REGISTER_COMPONENT(SphereCollider, "SphereCollider");
ENGINE_REGISTER_COMPONENT(CapsuleCollider, "CapsuleCollider");
ENGINE_REGISTER_COMPONENT(MeshCollider, "MeshCollider");

using namespace physics_detail;

// ---- materials ----

void PhysicMaterial::Describe(Fields<PhysicMaterial>& f) {
    f.Field("dynamicFriction", &PhysicMaterial::dynamicFriction);
    f.Field("staticFriction", &PhysicMaterial::staticFriction);
    f.Field("bounciness", &PhysicMaterial::bounciness);
    f.Field("frictionCombine", &PhysicMaterial::frictionCombine);
    f.Field("bounceCombine", &PhysicMaterial::bounceCombine);
}

// The enum's numeric order is the priority, so renumbering PhysicCombine would change results.
// Average 0.6 against Multiply 0.5 gives mode Multiply and 0.3; with Average on both sides it
// would be 0.55.
float PhysicMaterial::Combine(float a, PhysicCombine ma, float b, PhysicCombine mb) {
    PhysicCombine mode = static_cast<int>(ma) > static_cast<int>(mb) ? ma : mb;
    switch (mode) {
        case PhysicCombine::Average: return (a + b) * 0.5f;
        case PhysicCombine::Minimum: return std::min(a, b);
        case PhysicCombine::Multiply: return a * b;
        case PhysicCombine::Maximum: return std::max(a, b);
    }
    // Reached only when the mode is none of the four enumerators.
    return (a + b) * 0.5f;
}

// ---- the collider base ----

namespace {
uint64_t NextSerial() {
    static uint64_t next = 1;
    return next++;
}
}  // namespace

void Collider::Describe(Fields<Collider>& f) {
    f.Field("isTrigger", &Collider::isTrigger);
    f.Field("center", &Collider::center);
    f.Field("material", &Collider::material);
}

// The state exists from construction on, so State() can be used before the collider is ever
// enabled. Its self pointer leads back from the state to the component.
Collider::Collider() : state(std::make_unique<ColliderState>()) {
    state->self = this;
    state->serial = NextSerial();
}

// The world can be gone before the last collider, hence the Alive check. This body runs before the
// state member is freed, so the world lets go of it in time. The derived part is already destroyed
// here, so removal must not reach the pure virtual FillShape.
Collider::~Collider() {
    if (PhysicsWorld::Alive()) {
        PhysicsWorld& w = PhysicsWorld::Get();
        w.RemoveCollider(*this, false);
        w.ForgetIgnores(*state);
    }
}

void Collider::OnEnable() { PhysicsWorld::Get().AddCollider(*this); }
void Collider::OnDisable() { PhysicsWorld::Get().RemoveCollider(*this, true); }

void Collider::MarkShapeDirty() {
    state->shapeDirty = true;
    PhysicsWorld::Get().MarkDirty();
}

void Collider::SetIsTrigger(bool trigger) {
    if (isTrigger == trigger) return;
    isTrigger = trigger;
    // Switching between trigger and solid goes through the same rebuild as a size change, though
    // the geometry stays the same.
    state->shapeDirty = true;
    PhysicsWorld::Get().MarkDirty();
    if (state->live) PhysicsWorld::Get().MarkAttachmentsDirty();
}

void Collider::SetCenter(const glm::vec3& c) {
    center = c;
    // Bodies pick the move up at the next step; static colliders are placed then too.
    state->poseStale = true;
}

// Takes effect without a shape rebuild. A collider may be in the world through its body's compound
// or through its own object, so the pairs of both are refreshed where they exist.
void Collider::SetMaterial(const PhysicMaterial& m) {
    material = m;
    if (state->object) {
        state->object->setFriction(m.dynamicFriction);
        state->object->setRestitution(m.bounciness);
    }
    if (state->body && state->body->body) PhysicsWorld::Get().RefreshPairs(state->body->body.get());
    if (state->object && state->inWorld) PhysicsWorld::Get().RefreshPairs(state->object.get());
}

Rigidbody* Collider::AttachedRigidbody() const {
    if (state->live) PhysicsWorld::Get().Prepare();
    return state->body ? state->body->self : nullptr;
}

// Being live is not enough: a collider whose FillShape gives nothing has no shape. With a shape,
// it counts as present through its own object or through its body.
bool Collider::InWorld() const {
    if (!state->live || !state->shape) return false;
    return state->inWorld || (state->body && state->body->inWorld);
}

Bounds Collider::GetBounds() const {
    if (state->live) PhysicsWorld::Get().Prepare();
    Bounds b;
    b.center = GetTransform().TransformPoint(center);
    // Outside the world the result is a single point at the transformed centre, as the extents are
    // still zero.
    if (!InWorld()) return b;
    glm::quat rot = GetTransform().Rotation();
    btTransform tr(ToBt(rot), ToBt(b.center));
    btVector3 mn, mx;
    // The transform carries only rotation and position, so any scale must already be in the shape.
    // The box need not be centred on the collider's centre, so it is worked out from the corners:
    // 1 and 5 on an axis give centre 3 and extent 2.
    state->shape->getAabb(tr, mn, mx);
    glm::vec3 lo = ToGlm(mn), hi = ToGlm(mx);
    b.center = (lo + hi) * 0.5f;
    b.extents = (hi - lo) * 0.5f;
    return b;
}

// Works on the box, not the real shape; a point inside the box comes back unchanged.
glm::vec3 Collider::ClosestPointOnBounds(const glm::vec3& point) const { return GetBounds().ClosestPoint(point); }

// ---- shapes ----

void BoxCollider::Describe(Fields<BoxCollider>& f) {
    f.Inherit<Collider>();
    f.Field("size", &BoxCollider::size);
}
void BoxCollider::SetSize(const glm::vec3& s) {
    size = s;
    MarkShapeDirty();
}
bool BoxCollider::FillShape(ShapeDesc& d) const {
    d.kind = ShapeDesc::Kind::Box;
    // A negative size counts as its absolute value: (2, -4, 1) gives half extents (1, 2, 0.5).
    d.halfExtents = glm::abs(size) * 0.5f;
    return true;
}

void SphereCollider::Describe(Fields<SphereCollider>& f) {
    f.Inherit<Collider>();
    f.Field("radius", &SphereCollider::radius);
}
void SphereCollider::SetRadius(float r) {
    radius = r;
    MarkShapeDirty();
}
bool SphereCollider::FillShape(ShapeDesc& d) const {
    d.kind = ShapeDesc::Kind::Sphere;
    d.radius = std::abs(radius);
    return true;
}

void CapsuleCollider::Describe(Fields<CapsuleCollider>& f) {
    f.Inherit<Collider>();
    f.Field("radius", &CapsuleCollider::radius);
    f.Field("height", &CapsuleCollider::height);
    f.Field("direction", &CapsuleCollider::direction);
}
void CapsuleCollider::SetRadius(float r) {
    radius = r;
    MarkShapeDirty();
}
void CapsuleCollider::SetHeight(float h) {
    height = h;
    MarkShapeDirty();
}
void CapsuleCollider::SetDirection(int axis) {
    direction = std::clamp(axis, 0, 2);
    MarkShapeDirty();
}
bool CapsuleCollider::FillShape(ShapeDesc& d) const {
    d.kind = ShapeDesc::Kind::Capsule;
    d.radius = std::abs(radius);
    d.height = std::abs(height);
    // Clamped again because the field is also exposed through Describe and may not have passed
    // SetDirection; 5 becomes 2, the z axis.
    d.direction = std::clamp(direction, 0, 2);
    return true;
}

void MeshCollider::Describe(Fields<MeshCollider>& f) {
    f.Inherit<Collider>();
    f.Field("convex", &MeshCollider::convex);
    f.Field("vertices", &MeshCollider::vertices);
    f.Field("triangles", &MeshCollider::triangles);
    f.Field("mesh", &MeshCollider::mesh);
}
void MeshCollider::SetConvex(bool c) {
    convex = c;
    MarkShapeDirty();
}
void MeshCollider::SetMesh(std::vector<glm::vec3> v, std::vector<int> t) {
    vertices = std::move(v);
    triangles = std::move(t);
    MarkShapeDirty();
}
// Given vertices win over the render mesh, and an empty render mesh counts as none.
bool MeshCollider::UsesRenderMesh() const { return vertices.empty() && mesh && !mesh->vertices.empty(); }

// Points are appended, so the description must arrive with none.
bool MeshCollider::FillShape(ShapeDesc& d) const {
    if (UsesRenderMesh()) {
        d.kind = convex ? ShapeDesc::Kind::ConvexHull : ShapeDesc::Kind::TriangleMesh;
        d.points.reserve(mesh->vertices.size());
        // Stored relative to the centre because the shape is placed there: a vertex at 5 with
        // centre 2 is stored as 3 and lands at 5 again. Every vertex is kept, even unused ones, so
        // the indices stay valid.
        for (const glm::vec3& p : mesh->vertices) d.points.push_back(p - center);
        size_t indices = 0;
        for (const render::SubMesh& sm : mesh->subMeshes)
            if (sm.topology == render::Topology::Triangles) indices += sm.indices.size();
        d.triangles.reserve(indices);
        for (const render::SubMesh& sm : mesh->subMeshes)
            if (sm.topology == render::Topology::Triangles)
                for (uint32_t i : sm.indices) d.triangles.push_back(static_cast<int>(i));
        return true;
    }
    if (vertices.empty()) return false;
    d.kind = convex ? ShapeDesc::Kind::ConvexHull : ShapeDesc::Kind::TriangleMesh;
    d.points.reserve(vertices.size());
    for (const glm::vec3& p : vertices) d.points.push_back(p - center);
    d.triangles = triangles;
    return true;
}

// Must mirror FillShape in source, offset and submesh order; a change to one needs the same change
// in the other.
bool MeshCollider::GivesTriangleMesh(const std::vector<glm::vec3>& points, const std::vector<int>& indices) const {
    if (convex) return false;
    // Read as FillShape fills: the given vertices, else the render mesh's triangles.
    const bool fromMesh = UsesRenderMesh();
    const std::vector<glm::vec3>& source = fromMesh ? mesh->vertices : vertices;
    if (source.empty() || source.size() != points.size()) return false;
    // Exact float comparison works because FillShape does the same subtraction on the same values.
    for (size_t i = 0; i < source.size(); ++i)
        if (source[i] - center != points[i]) return false;
    if (!fromMesh) return triangles == indices;
    size_t at = 0;
    for (const render::SubMesh& sm : mesh->subMeshes) {
        if (sm.topology != render::Topology::Triangles) continue;
        // Keeps at within the list, so the subtraction cannot wrap and the reads below stay in
        // range. With 6 indices and 3 matched, a submesh of 6 fails here.
        if (sm.indices.size() > indices.size() - at) return false;
        for (uint32_t i : sm.indices)
            if (static_cast<int>(i) != indices[at++]) return false;
    }
    // Indices left over mean the earlier shape had more triangles.
    return at == indices.size();
}

}  // namespace engine
