// The ability rigs the run puts on the player vehicle: the machine guns at "Body/Weapons/LMG_Ref"
// (one gun per mount below it), the missile launcher at "Body/Weapons/Launcher_Ref", the armour
// rings fitted to "Body/Mesh/Body" and the shield bubble at "Body/FX/ShieldFX".
//
// Around the abilities, weapons and crash effects:
// - Breakable props (DestructibleProp) and the traffic cars' explosion triggers (ExplosionTrigger)
//   are the `WeaponTarget`s that shots and blasts reach (Shot, Destruct, Explode).
// - A shot into water plays the pooled splash effect only; it does not call the zone's own
//   `WaterZone::CreateSplash` (the wheels do).
// - The overlay's crash-effect icon, message and timer ring read `CrashEffect::GetEffectData`
//   (`CrashEffect::onTimerStarted` announces the countdown).
// - Replay playback re-creates claimed pickups through PickupManager::ApplyPickup.

#include <string>

#include "core/Global.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/GameManager.h"
#include "run/VehicleAbilityManager.h"
#include "run/abilities/ProtectionFX.h"
#include "run/abilities/Weapons.h"

namespace vg {

namespace {

std::shared_ptr<engine::Template> RigTemplate(const std::string& name) {
    std::string root = Global::ResourceRoot().value_or("Gruvel");
    auto t = engine::Resources::Load<engine::Template>(root + "/Abilities/" + name);
    if (!t && root != "Gruvel") t = engine::Resources::Load<engine::Template>("Gruvel/Abilities/" + name);
    return t;
}

engine::SceneObject* PlaceAt(const std::string& name, engine::SceneObject* at) {
    auto t = RigTemplate(name);
    if (!t || !at) return nullptr;
    engine::SceneObject* o = engine::Instantiate(*t, at);
    if (o) o->GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
    return o;
}

}  // namespace

void VehicleAbilityManager::BuildRigs() {
    Vehicle* vehicle = GetComponent<Vehicle>();
    GameManager* manager = GameManager::instance.Get();
    if (!vehicle || !manager || manager->playerVehicle.Get() != vehicle) return;
    engine::SceneObject& root = vehicle->Owner();

    if (engine::SceneObject* ref = root.Find("Body/Weapons/LMG_Ref"); ref && !ref->GetComponentInChildren<LightMachineGuns>(true)) {
        // The mounts are the vehicle's; two beside the roof when its template names none.
        std::vector<engine::Transform*> mounts;
        for (size_t i = 0; i < ref->ChildCount(); ++i) mounts.push_back(&ref->Child(i)->GetTransform());
        if (mounts.empty()) {
            for (float x : {-0.45f, 0.45f}) {
                engine::SceneObject* m = engine::SceneObject::Create(x < 0 ? "MountL" : "MountR", ref);
                m->SetLayer(ref->Layer());
                m->GetTransform().SetLocalPosition({x, 0, 0});
                mounts.push_back(&m->GetTransform());
            }
        }
        if (engine::SceneObject* rig = PlaceAt("LMGRig", ref))
            if (auto* guns = rig->GetComponent<LightMachineGuns>())
                for (engine::Transform* m : mounts) guns->AttachGunToMount(*m);
    }
    if (engine::SceneObject* ref = root.Find("Body/Weapons/Launcher_Ref"); ref && !ref->GetComponentInChildren<MissileLauncher>(true))
        PlaceAt("MissileLauncher", ref);
    if (engine::SceneObject* body = root.Find("Body/Mesh/Body"); body && !root.GetComponentInChildren<ArmorEffectsController>(true))
        if (auto t = RigTemplate("ArmorRings"))
            if (engine::SceneObject* rings = engine::Instantiate(*t, body))
                if (auto* armor = rings->GetComponent<ArmorEffectsController>()) armor->SetScale(*body);
    if (engine::SceneObject* fx = root.Find("Body/FX"); fx && !root.Find("Body/FX/ShieldFX"))
        if (engine::SceneObject* shield = PlaceAt("ShieldFX", fx)) shield->SetName("ShieldFX");
}

}  // namespace vg
