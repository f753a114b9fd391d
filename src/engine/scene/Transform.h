#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>

#include "engine/scene/Component.h"

namespace engine {

enum class Space { World, Self };

// Position, rotation and scale of a scene object relative to its parent; the hierarchy itself
// lives on the object. Axes: +x right, +y up, +z forward (left-handed).
class Transform : public Component {
public:
    static void Describe(Fields<Transform>& f);

    SceneObject& Object() const { return Owner(); }

    const glm::vec3& LocalPosition() const { return localPosition; }
    const glm::quat& LocalRotation() const { return localRotation; }
    const glm::vec3& LocalScale() const { return localScale; }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& r);
    void SetLocalScale(const glm::vec3& s);
    glm::vec3 LocalEulerAngles() const;  // degrees in [0, 360)
    void SetLocalEulerAngles(const glm::vec3& degrees);
    void SetLocalPose(const glm::vec3& p, const glm::quat& r);

    glm::vec3 Position() const;
    glm::quat Rotation() const;
    glm::vec3 LossyScale() const;
    void SetPosition(const glm::vec3& p);
    void SetRotation(const glm::quat& r);
    void SetPositionAndRotation(const glm::vec3& p, const glm::quat& r);
    glm::vec3 EulerAngles() const;  // degrees in [0, 360)
    void SetEulerAngles(const glm::vec3& degrees);

    glm::vec3 Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 Up() const { return Rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 Right() const { return Rotation() * glm::vec3(1, 0, 0); }
    void SetForward(const glm::vec3& forward);

    const glm::mat4& LocalToWorldMatrix() const;
    glm::mat4 WorldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 TransformDirection(const glm::vec3& d) const;  // rotation only
    glm::vec3 InverseTransformDirection(const glm::vec3& d) const;
    glm::vec3 TransformVector(const glm::vec3& v) const;  // rotation and scale
    glm::vec3 InverseTransformVector(const glm::vec3& v) const;

    void Translate(const glm::vec3& delta, Space space = Space::Self);
    void Rotate(const glm::vec3& eulerDegrees, Space space = Space::Self);
    void Rotate(const glm::vec3& axis, float degrees, Space space = Space::Self);
    void RotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees);
    void LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = {0, 1, 0});

    // Hierarchy shortcuts through the object.
    Transform* Parent() const;
    void SetParent(Transform* parent, bool worldPositionStays = true);
    size_t ChildCount() const;
    Transform* GetChild(size_t index) const;
    Transform* Find(std::string_view path) const;
    Transform* Root() const;

    // Raised when the world pose changed since the flag was last cleared (physics sync reads it).
    bool hasChanged = false;

    // Engine use: the world matrix, rotation and scale are cached and recomputed when this or a
    // parent moves.
    void MarkDirty();
    // Engine use: grows whenever the world pose may have changed since the world matrix was last
    // read. Read the matrix, then the version: an equal version later means the same pose.
    // Writing the values a transform already holds changes nothing, so the version stays.
    uint32_t WorldVersion() const { return worldVersion; }

    // A UI rectangle's transform (a RectTransform).
    bool IsRect() const { return isRect; }

protected:
    void OnParentChanged();
    bool isRect = false;

private:
    friend class SceneObject;
    glm::vec3 localPosition{0};
    glm::quat localRotation{1, 0, 0, 0};
    glm::vec3 localScale{1};
    // The world pose, cached with the matrix: the rotation and scale are the products down the
    // hierarchy (the parent's, then this one's), exactly as computed level by level.
    void RefreshWorld() const;
    mutable glm::mat4 world{1};
    mutable glm::quat worldRotation{1, 0, 0, 0};
    mutable glm::vec3 worldScale{1};
    mutable bool dirty = true;
    uint32_t worldVersion = 0;
    // The inverse of the world matrix, kept for the world version it was worked out at: a parent
    // that places several children in world space a frame inverts its matrix once.
    struct Inverse {
        glm::mat4 matrix;
        uint32_t version;
    };
    mutable std::unique_ptr<Inverse> inverse;
};

// Euler angles in degrees as the engine uses them: applied Z, then X, then Y.
glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& q);  // each angle in [0, 360)

}  // namespace engine
