#include "screens/garage/CarSelection.h"

#include "data/VehicleInfo.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/Vehicle.h"
#include "screens/items/ItemPreviewObject.h"
#include "screens/menu/CustomizationManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CarSelection, "CarSelection");

void CarSelection::Describe(engine::Fields<CarSelection>& f) {
    f.Field("spawnPoint", &CarSelection::spawnPoint);
    f.Field("powerupRoot", &CarSelection::powerupRoot);
}

void CarSelection::Awake() {
    engine::Time::timeScale = 1;
    engine::Time::targetFrameRate = 60;
    instance = this;
}

void CarSelection::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

void CarSelection::SetFXActive(bool on) {
    if (auto* root = powerupRoot.Get()) root->SetActive(on);
}

void CarSelection::SetCar(int index) {
    if (index == carIndex || CustomizationManager::exiting) return;
    carIndex = index;
    if (auto* shown = carObject.Get()) engine::SceneObject::DestroyImmediate(shown);
    carObject = nullptr;
    car = nullptr;
    auto set = VehicleInfoSet::Instance();
    const VehicleInfo* info = set ? set->GetData(index) : nullptr;
    auto tmpl = info ? info->LoadPrefab() : nullptr;
    if (!tmpl) return;
    engine::Transform* spawn = spawnPoint.Get();
    engine::SceneObject* copy =
        engine::Instantiate(*tmpl, spawn ? spawn->Position() : GetTransform().Position(), GetTransform().Rotation());
    if (!copy) return;
    // On the stand: held still, silent, drawn like every other vehicle.
    MakeDisplayCopy(*copy, -1);
    copy->GetTransform().SetParent(&GetTransform(), true);
    carObject = copy;
    car = copy->GetComponent<Vehicle>();
    // The equipped antenna and exhaust trail, as the vehicle drives with them.
    if (Vehicle* v = car.Get()) {
        v->InitialiseAntenna(-1);
        v->InitialiseExhaustFX(-1);
    }
}

}  // namespace vg
