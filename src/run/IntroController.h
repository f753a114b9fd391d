#pragma once

#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Collider;
class SceneObject;
class Template;
}  // namespace engine

namespace vg {

class Vehicle;

// The menu's endless road: the vehicle stands still while a short ring of road sections slides
// backwards under it, its wheels spin and it shakes slightly. Switched off at the launch and
// when the scene is left, which gives the sections their colliders back.
class IntroController : public engine::Component {
public:
    static void Describe(engine::Fields<IntroController>& f);

    struct SectionLink {
        engine::Ref<engine::SceneObject> mySection, nextSection, prevSection;
        std::vector<engine::Ref<engine::Collider>> colliders;
    };

    std::shared_ptr<engine::Template> thisRoadSection;
    engine::Ref<Vehicle> vehicle;
    float vehicleWheelSpeed = 330;
    float vehicleVibrationScale = 100;
    float roadTranslateSpeed = 25;
    int roadLength = 400;
    float roadSectionLength = 0;
    int roadHalfLength = 200;
    int numRoadSections = 0;
    std::vector<SectionLink> sections;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    void BuildLoop();
    bool built = false;
};

}  // namespace vg
