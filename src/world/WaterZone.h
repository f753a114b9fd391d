#pragma once

#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Collider;
class SceneObject;
class Template;
class Transform;
}  // namespace engine

namespace vg {

// A water volume beside or across the road: the vehicle or the driver entering it splashes (a
// ripple on the surface, a sound and a spray), at most once every `splashDelay` game seconds.
class WaterZone : public engine::Component {
public:
    static void Describe(engine::Fields<WaterZone>& f);

    engine::Ref<engine::Transform> surfacePoint;  // the child "SurfacePoint" when not set
    float splashDelay = 0.1f;                     // game seconds between splashes
    float surfaceYOffset = 0.05f;                 // the surface point is raised so along its up axis

    // A splash under `object` (its x and z, the surface's height), the sound attached to it.
    void CreateSplash(engine::Transform& object);
    // A splash under `point` (a bullet hitting the water), the sound attached to the surface point.
    void CreateSplash(const glm::vec3& point);
    float NextSplash() const { return nextSplash; }

protected:
    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    bool Ready() const;
    void Splash(const glm::vec3& at, engine::Transform* soundParent);

    int driverLayer = -1, vehicleLayer = -1;
    float nextSplash = 0;  // game time
};

// The scene's ring of water ripples: each splash takes the next copy, the oldest one reused.
class WaterRipplePool : public engine::Component {
public:
    static void Describe(engine::Fields<WaterRipplePool>& f);
    static inline engine::Ref<WaterRipplePool> instance;

    std::shared_ptr<engine::Template> ripple;  // deactivates itself when done
    int numRipples = 6;

    void CreateRipple(const glm::vec3& position);
    const std::vector<engine::Ref<engine::SceneObject>>& Ripples() const { return ripplePool; }
    int RippleIndex() const { return rippleIndex; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::vector<engine::Ref<engine::SceneObject>> ripplePool;
    engine::Ref<engine::SceneObject> root;
    int rippleIndex = 0;
};

}  // namespace vg
