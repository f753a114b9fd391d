#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "run/Vehicle.h"

namespace vg {

// The vehicle on the customization scene's turntable: the one the vehicle tab has selected, with
// the equipped antenna and exhaust trail and the visual of its ability (the missile launcher, the
// two machine guns, the armour bands or the shield bubble).
//
// The vehicle and its ability visual are placed at once, so the stage always holds one vehicle,
// the last one asked for, with that vehicle's own visual. The stage's visuals are its own scene
// objects: they are lent to the shown vehicle and taken back (hidden, under `powerupRoot`) before
// it goes, so they are never destroyed with it. The shield is the vehicle's own bubble when its
// template carries one ("Body/FX/ShieldFX/ShieldMesh"), else the stage's `shield`.
class CarSelection : public engine::Component {
public:
    static void Describe(engine::Fields<CarSelection>& f);
    static inline engine::Ref<CarSelection> instance;

    engine::Ref<engine::Transform> spawnPoint;
    engine::Ref<engine::SceneObject> powerupRoot;
    engine::Ref<engine::SceneObject> launcher, lmg_left, lmg_right, armorEffects, shield;

    void SetCar(int index);
    void SetFXActive(bool on);
    Vehicle* currentCar() const { return car.Get(); }
    engine::SceneObject* CurrentObject() const { return carObject.Get(); }
    int CarIndex() const { return carIndex; }
    // The ability whose visual the shown vehicle wears (None when it has none).
    Vehicle::Ability ShownAbility() const { return shownAbility; }
    // Whether `object` is one of the stage's ability visuals or lies below one.
    bool IsAbilityVisual(const engine::SceneObject& object) const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void TakeVisualsBack();
    void ShowAbility(Vehicle::Ability ability);
    int carIndex = -1;
    Vehicle::Ability shownAbility = Vehicle::None;
    engine::Ref<Vehicle> car;
    engine::Ref<engine::SceneObject> carObject;
};

}  // namespace vg
