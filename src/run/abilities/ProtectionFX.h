#pragma once

#include <array>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "run/Vehicle.h"

namespace engine {
class SceneObject;
class Transform;
namespace render {
class Material;
class MeshRenderer;
class ParticleSystem;
}  // namespace render
}  // namespace engine

namespace vg {

class VehicleAbilityManager;

// The bubble around the player vehicle ("Body/FX/ShieldFX"): the shield's while the shield
// ability is active, the booster's (another material) while the head start runs. The shield also
// lets the vehicle pass breakable props; the bubble holds that switch at most once and gives it
// back once, `scaleDownDuration` after it turns off.
class ShieldFXController : public engine::Component {
public:
    static void Describe(engine::Fields<ShieldFXController>& f);

    enum Type { Shield = 0, Booster = 1, Count = 2 };

    engine::Ref<engine::render::ParticleSystem> fx;
    engine::Ref<engine::SceneObject> mesh;  // the bubble ("Bubble")
    glm::vec3 initScale{1};
    float scaleUpDuration = 0.3f, scaleDownDuration = 1;
    float shieldDuration = 0;
    bool on = false;
    Type type = Count;

    static inline std::array<std::shared_ptr<engine::render::Material>, Count> material;

    void ToggleShield(Vehicle::Ability ability, bool isOn);
    void ToggleShield(bool isOn);
    void ToggleBooster(bool isOn);
    void TurnOff();
    void Toggle(bool isOn, Type which);
    bool HoldingPropCollisions() const { return holdingProps; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    engine::Routine ScaleShieldUp();
    engine::Routine ScaleShieldDown();
    engine::Routine ReleaseLater(float wait);
    void HoldProps(bool hold);

    engine::Subscription onPickup, onBooster, onCrashed, onCliffed;
    engine::RoutineHandle shieldScale, release;
    engine::Ref<engine::render::MeshRenderer> meshRenderer;
    bool holdingProps = false;
};

// The armour rings on the player vehicle, fitted to its body mesh; a crash or a cliff removes the
// armour (silently: the rings keep their last state).
class ArmorEffectsController : public engine::Component {
public:
    static void Describe(engine::Fields<ArmorEffectsController>& f);

    std::vector<engine::Ref<engine::SceneObject>> armorRings;  // the children named "Ring*" when empty
    engine::Ref<engine::render::MeshRenderer> myRenderer;

    void SetScale(engine::SceneObject& parent);
    void UpdateState();
    void ArmorUpdateListener(Vehicle::Ability type, bool isOn);
    void TurnOff();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Subscription onStarted, onPickup, onCrashed, onCliffed;
    int lastPoints = 0;
};

}  // namespace vg
