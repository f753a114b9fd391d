#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace vg {

class Vehicle;

// The vehicle on the customization scene's turntable: the one the vehicle tab has selected, with
// its ability visual and the equipped antenna and exhaust trail to come with the vehicle looks.
// The vehicle is placed at once, so the stage always holds one vehicle, the last one asked for.
class CarSelection : public engine::Component {
public:
    static void Describe(engine::Fields<CarSelection>& f);
    static inline engine::Ref<CarSelection> instance;

    engine::Ref<engine::Transform> spawnPoint;
    engine::Ref<engine::SceneObject> powerupRoot;

    void SetCar(int index);
    void SetFXActive(bool on);
    Vehicle* currentCar() const { return car.Get(); }
    engine::SceneObject* CurrentObject() const { return carObject.Get(); }
    int CarIndex() const { return carIndex; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    int carIndex = -1;
    engine::Ref<Vehicle> car;
    engine::Ref<engine::SceneObject> carObject;
};

}  // namespace vg
