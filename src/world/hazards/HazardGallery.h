#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace vg {

class DestructibleProp;

// Drives the hazard gallery scene (`--scene HazardGallery`): the scene counts as a run in
// progress, so traffic drives; props break and crows take off at set moments; the camera cuts
// between views, so one screenshot time shows one hazard. Inspection only: no game scene uses it.
class HazardGallery : public engine::Component {
public:
    static void Describe(engine::Fields<HazardGallery>& f);

    struct Shot {
        static void Describe(engine::Fields<Shot>& f);
        float at = 0;  // game seconds from the start
        glm::vec3 position{0}, target{0};
    };
    std::vector<Shot> shots;
    engine::Ref<engine::Transform> camera;
    float breakAt = 1;
    std::vector<engine::Ref<DestructibleProp>> breakTargets;
    float crowsAt = 1;
    std::vector<engine::Ref<engine::Transform>> crowPoints;

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    double started = 0;
    bool broken = false, crowsOut = false;
};

}  // namespace vg
