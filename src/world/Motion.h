#pragma once

#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/render/ParticleSystem.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Rigidbody;
class Transform;
}  // namespace engine

namespace vg {

// Small components that move, turn, scale or wobble their own transform or copy it to another
// object: decorations of the road, the menus and the HUD. Times are game time unless said.

// Spins about its own axes.
class Rotator : public engine::Component {
public:
    static void Describe(engine::Fields<Rotator>& f);
    int xRotationSpeed = 0, yRotationSpeed = 0, zRotationSpeed = 0;  // degrees per second
    bool useUnscaledTime = false;

protected:
    void Update() override;
};

// Bobs its height (or its scale) on a sine: b = sin((t * speed + phase) * pi) * height / 2.
class OscillatingMover : public engine::Component {
public:
    static void Describe(engine::Fields<OscillatingMover>& f);
    float speed = 1, height = 1, phase = 0;
    bool randomPhase = false;
    glm::vec3 posOffset{0};
    bool applyToScale = false, useLocalSpace = false, useUnscaledTime = true;

protected:
    void Start() override;
    void LateUpdate() override;
};

class Lookat : public engine::Component {
public:
    static void Describe(engine::Fields<Lookat>& f);
    engine::Ref<engine::Transform> target;
    bool useOffset = false;
    glm::vec3 offset{0};

protected:
    void OnEnable() override;
    void LateUpdate() override;

private:
    void Look();
};

// Stretches from an anchor to a target (a rope, a beam).
class ScalingLengthLookAt : public engine::Component {
public:
    static void Describe(engine::Fields<ScalingLengthLookAt>& f);
    engine::Ref<engine::Transform> target, anchor;
    bool useParentUp = true, scale = true;
    float widthScale = 1, heightScale = 1, lengthScale = 1;

protected:
    void Awake() override;
    void LateUpdate() override;
};

// Follows the scene object named `otherName` at an offset, once it is found.
class OffsetFromOtherTransform : public engine::Component {
public:
    static void Describe(engine::Fields<OffsetFromOtherTransform>& f);
    std::string otherName;
    glm::vec3 offset{0};

protected:
    void Start() override;
    void Update() override;

private:
    engine::Ref<engine::SceneObject> other;
};

class CopyTransform : public engine::Component {
public:
    static void Describe(engine::Fields<CopyTransform>& f);
    engine::Ref<engine::Transform> target;
    std::string targetName;
    glm::vec3 offset{0};
    bool copyPosition = true, copyRotation = true;

protected:
    void Start() override;
    void LateUpdate() override;

private:
    void Lookup();
};

class SetTransformPosition : public engine::Component {
public:
    static void Describe(engine::Fields<SetTransformPosition>& f);
    engine::Ref<engine::Transform> otherObject;

protected:
    void LateUpdate() override;
};

// Copies its pose to another object; UI elements copy their layout.
class SetObjectTransform : public engine::Component {
public:
    static void Describe(engine::Fields<SetObjectTransform>& f);
    engine::Ref<engine::Transform> otherObject;
    bool setPosition = false, setRotation = false, setScale = false;

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    bool isUI = false;
};

// Walks from node to node of a path, turning toward the next, and switches itself off after the
// last; disabled, it is back at its start.
class PathWalker : public engine::Component {
public:
    static void Describe(engine::Fields<PathWalker>& f);
    std::vector<engine::Ref<engine::Transform>> path;
    glm::vec3 offset{0, 0.01f, 0};
    float moveSpeed = 0;
    float facingSpeed = 0;  // degrees per second
    int Index() const { return index; }

protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;

private:
    glm::vec3 startPosition{0};
    int index = 0;
};

// Keeps its particle system's particles inside the emission box by wrapping them to the other side.
class BoundedParticleSystem : public engine::Component {
public:
    static void Describe(engine::Fields<BoundedParticleSystem>& f);
    // One axis: p wrapped into [lo, lo + size].
    static float Wrap(float p, float lo, float size);

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    engine::Ref<engine::render::ParticleSystem> system;
    std::vector<engine::render::Particle> particles;
};

// A spring-mass wobble for signs: a free mass pulled toward a target above the object, the mesh
// looking at the mass during a run.
class Springy : public engine::Component {
public:
    static void Describe(engine::Fields<Springy>& f);
    engine::Ref<engine::Transform> springTarget, springMassXForm, mesh;
    float springForce = 220, drag = 3;

protected:
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void LateUpdate() override;

private:
    engine::Ref<engine::Rigidbody> massBody;
};

}  // namespace vg
