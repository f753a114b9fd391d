/*
 * Keeps a transform's local position, rotation and scale, and works out its world pose from them
 * on demand. The local setters end in MarkDirty when the value differs, which spreads down the
 * hierarchy; the next read of a world value runs RefreshWorld, which pulls fresh values from the
 * parents first. World-space setters convert their input through the parent's world pose and store
 * the result as local values. The object owns the hierarchy, so the parent and child methods here
 * ask it and turn the answer back into transforms.
 */
#include "engine/scene/Transform.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>
#include <cmath>
#include <cstring>

#include "engine/scene/SceneObject.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Transform, "Transform");

namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.0f;

// fmod keeps the sign, so -90 becomes 270. A tiny negative such as -0.00001 would come out just
// under 360 and read as a full turn; anything within 0.0001 of 360 snaps to 0 instead.
float Wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0) d += 360.0f;
    if (d >= 360.0f - 1e-4f) d = 0;
    return d;
}
}  // namespace

glm::quat EulerToQuat(const glm::vec3& degrees) {
    glm::quat qx = glm::angleAxis(degrees.x * kDeg, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(degrees.y * kDeg, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(degrees.z * kDeg, glm::vec3(0, 0, 1));
    // QuatToEuler reads its matrix elements for exactly this product order, so the two must change
    // together.
    return glm::normalize(qy * qx * qz);
}

glm::vec3 QuatToEuler(const glm::quat& qIn) {
    glm::quat q = glm::normalize(qIn);
    // Rotation matrix of q = Ry * Rx * Rz; read the angles back from it.
    glm::mat3 m = glm::mat3_cast(q);
    // m[col][row]; element (row 1, col 2) = -sin(x)
    float sx = -m[2][1];
    // Rounding can leave the element slightly outside [-1, 1], where asin returns NaN.
    sx = sx > 1 ? 1 : (sx < -1 ? -1 : sx);
    float x = std::asin(sx);
    float y, z;
    // The limit is reached at a pitch of about 89.7 degrees. The elements read for yaw and roll
    // both carry a factor cos(x), so beyond it atan2 would work on values close to zero and return
    // noise.
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold the roll into the yaw.
        y = std::atan2(-m[0][2], m[0][0]);
        // Near the poles only one combined angle can be told apart. At x = 90, y = 50, z = 20 the
        // matrix gives y - z, so the result is y = 30, z = 0; at x = -90 it gives y + z = 70.
        z = 0;
    }
    return {Wrap360(x / kDeg), Wrap360(y / kDeg), Wrap360(z / kDeg)};
}

void Transform::Describe(Fields<Transform>& f) {
    f.Field("position", &Transform::localPosition);
    f.Field("rotation", &Transform::localRotation);
    f.Field("scale", &Transform::localScale);
}

// hasChanged goes up before the early return, so a move is flagged even when the matrix was
// already stale. Ten moves without a read in between walk the subtree once and raise the version
// by one.
void Transform::MarkDirty() {
    hasChanged = true;
    if (dirty) return;  // already dirty: its descendants are too (a clean matrix needs clean parents)
    dirty = true;
    ++worldVersion;
    SceneObject& o = Owner();
    for (size_t i = 0; i < o.ChildCount(); ++i) o.Child(i)->GetTransform().MarkDirty();
}

void Transform::OnParentChanged() {}

namespace {
// The same bits: a write of the value already held moves nothing (a negative zero is not zero).
template <class T>
bool Same(const T& a, const T& b) {
    // A NaN also equals itself this way, so writing the same one again does not dirty the subtree.
    // It suits types without padding, as the float vectors and quaternions here are.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
}  // namespace

void Transform::SetLocalPosition(const glm::vec3& p) {
    if (Same(localPosition, p)) return;
    localPosition = p;
    MarkDirty();
}
void Transform::SetLocalRotation(const glm::quat& r) {
    // Normalized before the comparison because the stored rotation is: writing (2, 0, 0, 0) over
    // the identity is then seen as no change.
    const glm::quat n = glm::normalize(r);
    if (Same(localRotation, n)) return;
    localRotation = n;
    MarkDirty();
}
void Transform::SetLocalScale(const glm::vec3& s) {
    if (Same(localScale, s)) return;
    localScale = s;
    MarkDirty();
}
void Transform::SetLocalPose(const glm::vec3& p, const glm::quat& r) {
    const glm::quat n = glm::normalize(r);
    if (Same(localPosition, p) && Same(localRotation, n)) return;
    localPosition = p;
    localRotation = n;
    MarkDirty();
}
glm::vec3 Transform::LocalEulerAngles() const { return QuatToEuler(localRotation); }
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(EulerToQuat(degrees)); }

// Const, yet it writes the mutable cache, so a plain read of a stale pose changes this object and
// possibly its parents. Points are scaled first, then rotated, then moved.
void Transform::RefreshWorld() const {
    glm::mat4 local = glm::translate(glm::mat4(1), localPosition) * glm::mat4_cast(localRotation) *
                      glm::scale(glm::mat4(1), localScale);
    if (Transform* p = Parent()) {
        world = p->LocalToWorldMatrix() * local;  // the parent's rotation and scale are fresh too
        worldRotation = glm::normalize(p->worldRotation * localRotation);
        worldScale = p->worldScale * localScale;
    } else {
        world = local;
        worldRotation = localRotation;
        worldScale = localScale;
    }
    dirty = false;
}

const glm::mat4& Transform::LocalToWorldMatrix() const {
    if (dirty) RefreshWorld();
    return world;
}

glm::mat4 Transform::WorldToLocalMatrix() const {
    const glm::mat4& world = LocalToWorldMatrix();
    // The inverse is allocated on first use, so transforms that are never asked for it do not
    // carry a second matrix. The version moves in MarkDirty and not in the refresh, so after the
    // read above it names exactly this matrix.
    if (!inverse) {
        inverse = std::make_unique<Inverse>(Inverse{glm::inverse(world), worldVersion});
    } else if (inverse->version != worldVersion) {
        inverse->matrix = glm::inverse(world);
        inverse->version = worldVersion;
    }
    return inverse->matrix;
}

glm::vec3 Transform::Position() const { return glm::vec3(LocalToWorldMatrix()[3]); }

glm::quat Transform::Rotation() const {
    if (dirty) RefreshWorld();
    return worldRotation;
}

// A component-wise product that ignores the rotation between levels: a parent scaled (2, 1, 1) and
// a child scaled (1, 3, 1) give (2, 3, 1) however the child is turned.
glm::vec3 Transform::LossyScale() const {
    if (dirty) RefreshWorld();
    return worldScale;
}

// Under a parent at (10, 0, 0) with scale 2, the world position (14, 0, 0) is stored as the local
// (2, 0, 0).
void Transform::SetPosition(const glm::vec3& p) {
    Transform* parent = Parent();
    SetLocalPosition(parent ? parent->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const glm::quat& r) {
    Transform* parent = Parent();
    // World rotation is parent * local, so the parent's inverse goes on the left.
    const glm::quat local = glm::normalize(parent ? glm::inverse(parent->Rotation()) * r : r);
    if (Same(localRotation, local)) return;
    localRotation = local;
    MarkDirty();
}

void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& r) {
    SetPosition(p);
    SetRotation(r);
}

glm::vec3 Transform::EulerAngles() const { return QuatToEuler(Rotation()); }
void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(EulerToQuat(degrees)); }

void Transform::SetForward(const glm::vec3& forward) {
    if (glm::length(forward) < 1e-6f) return;
    SetRotation(glm::quatLookAtLH(glm::normalize(forward), glm::vec3(0, 1, 0)));
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const { return glm::vec3(LocalToWorldMatrix() * glm::vec4(p, 1)); }
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(WorldToLocalMatrix() * glm::vec4(p, 1));
}
glm::vec3 Transform::TransformDirection(const glm::vec3& d) const { return Rotation() * d; }
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(Rotation()) * d; }
glm::vec3 Transform::TransformVector(const glm::vec3& v) const { return glm::vec3(LocalToWorldMatrix() * glm::vec4(v, 0)); }
glm::vec3 Transform::InverseTransformVector(const glm::vec3& v) const {
    return glm::vec3(WorldToLocalMatrix() * glm::vec4(v, 0));
}

// In Self space the delta is turned by the rotation but not scaled: (0, 0, 1) moves one world unit
// forward even on an object scaled by 2.
void Transform::Translate(const glm::vec3& delta, Space space) {
    SetPosition(Position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(const glm::vec3& eulerDegrees, Space space) {
    glm::quat r = EulerToQuat(eulerDegrees);
    if (space == Space::Self) {
        // Multiplying on the right turns about the object's own axes and needs no parent; on the
        // left, as below, it turns about the world's.
        SetLocalRotation(localRotation * r);
    } else {
        SetRotation(r * Rotation());
    }
}

void Transform::Rotate(const glm::vec3& axis, float degrees, Space space) {
    // An axis this short has no usable direction to normalize, so the call leaves the rotation
    // alone.
    if (glm::length(axis) < 1e-6f) return;
    glm::quat r = glm::angleAxis(degrees * kDeg, glm::normalize(axis));
    if (space == Space::Self) {
        SetLocalRotation(localRotation * r);
    } else {
        SetRotation(r * Rotation());
    }
}

// Moves the object along the arc and turns it by the same amount, so it keeps the same side to the
// point. From (1, 0, 0), 90 degrees about +y around the origin ends at (0, 0, -1).
void Transform::RotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees) {
    if (glm::length(axis) < 1e-6f) return;
    glm::quat r = glm::angleAxis(degrees * kDeg, glm::normalize(axis));
    glm::vec3 offset = Position() - point;
    SetPosition(point + r * offset);
    SetRotation(r * Rotation());
}

void Transform::LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp) {
    glm::vec3 dir = worldTarget - Position();
    if (glm::length(dir) < 1e-6f) return;
    dir = glm::normalize(dir);
    glm::vec3 up = worldUp;
    // Within about 0.8 degrees of the up vector, or of its opposite, the sideways axis is not
    // defined. Looking straight up with the default up therefore uses +z.
    if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
    SetRotation(glm::quatLookAtLH(dir, up));
}

Transform* Transform::Parent() const {
    SceneObject* p = Owner().Parent();
    return p ? &p->GetTransform() : nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    Owner().SetParent(parent ? &parent->Owner() : nullptr, worldPositionStays);
}

size_t Transform::ChildCount() const { return Owner().ChildCount(); }

// An index past the end gives null, as the object's Child does.
Transform* Transform::GetChild(size_t index) const {
    SceneObject* c = Owner().Child(index);
    return c ? &c->GetTransform() : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
    SceneObject* o = Owner().Find(path);
    return o ? &o->GetTransform() : nullptr;
}

Transform* Transform::Root() const { return &Owner().Root()->GetTransform(); }

}  // namespace engine
