#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace vg {

class Vehicle;

// The roof of a vehicle: crashes it (or costs a hit under shield or armour) when it touches the
// ground.
class CrashTrigger : public engine::Component {
public:
    engine::Ref<Vehicle> myVehicle;
    int groundLayer = 0;

protected:
    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace vg
