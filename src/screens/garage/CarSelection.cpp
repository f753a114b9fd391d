/*
 * Keeps one display vehicle on a stage and dresses it with the visual of its special ability.
 * SetCar drives the whole change: TakeVisualsBack calls the stage's own visuals home, the old
 * vehicle is destroyed, a copy of the new template is instantiated, and ShowAbility hangs the
 * matching visual on named child objects of that copy. `shownAbility` is reset by TakeVisualsBack
 * and set again only when ShowAbility reaches its end, so None also covers an ability that could
 * not be shown.
 */
#include "screens/garage/CarSelection.h"

#include "data/VehicleInfo.h"
#include "engine/render/ParticleSystem.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/abilities/ProtectionFX.h"
#include "screens/items/ItemPreviewObject.h"
#include "screens/menu/CustomizationManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CarSelection, "CarSelection");

namespace {
// Where the machine guns sit on a vehicle whose template names no gun mounts: beside the roof,
// as in a run.
constexpr float kGunMountOffset = 0.45f;

// Pose and scale are reset after parenting, so nothing of the visual's previous placement carries
// over. It ends by activating the visual; a caller that wants it hidden has to switch it off
// afterwards.
void PlaceOn(engine::SceneObject& visual, engine::SceneObject& at, const glm::vec3& localPosition = glm::vec3(0)) {
    visual.SetParent(&at, false);
    visual.GetTransform().SetLocalPose(localPosition, glm::quat(1, 0, 0, 0));
    visual.GetTransform().SetLocalScale(glm::vec3(1));
    visual.SetActive(true);
}
}  // namespace

void CarSelection::Describe(engine::Fields<CarSelection>& f) {
    f.Field("spawnPoint", &CarSelection::spawnPoint);
    f.Field("powerupRoot", &CarSelection::powerupRoot);
    f.Field("launcher", &CarSelection::launcher);
    f.Field("lmg_left", &CarSelection::lmg_left);
    f.Field("lmg_right", &CarSelection::lmg_right);
    f.Field("armorEffects", &CarSelection::armorEffects);
    f.Field("shield", &CarSelection::shield);
}

void CarSelection::Awake() {
    engine::Time::timeScale = 1;
    engine::Time::targetFrameRate = 60;
    instance = this;
    TakeVisualsBack();
}

void CarSelection::OnDestroy() {
    // Clears the shared reference only if it still points here, so a stage that registered itself
    // later keeps its place.
    if (instance.Get() == this) instance = nullptr;
}

void CarSelection::SetFXActive(bool on) {
    if (auto* root = powerupRoot.Get()) root->SetActive(on);
}

bool CarSelection::IsAbilityVisual(const engine::SceneObject& object) const {
    for (const auto* visual : {&launcher, &lmg_left, &lmg_right, &armorEffects, &shield}) {
        const engine::SceneObject* v = visual->Get();
        // Climbs from the object towards the root, starting with the object itself, so a visual
        // counts as its own. An unset reference skips the walk.
        for (const engine::SceneObject* o = &object; v && o; o = o->Parent())
            if (o == v) return true;
    }
    return false;
}

void CarSelection::TakeVisualsBack() {
    // Without a powerupRoot the visuals go under the stage's own object.
    engine::SceneObject* home = powerupRoot.Get() ? powerupRoot.Get() : &Owner();
    for (auto* visual : {&launcher, &lmg_left, &lmg_right, &armorEffects, &shield}) {
        engine::SceneObject* v = visual->Get();
        if (!v) continue;
        v->SetActive(false);
        PlaceOn(*v, *home);
        // PlaceOn has just activated the visual, so it must be hidden a second time.
        v->SetActive(false);
    }
    shownAbility = Vehicle::None;
}

void CarSelection::SetCar(int index) {
    if (index == carIndex || CustomizationManager::exiting) return;
    // Stored before the template is loaded: an index with no data or template leaves the stage
    // empty, and asking for it again returns early. On a new stage carIndex is -1, so SetCar(-1)
    // changes nothing.
    carIndex = index;
    // The visuals first: they must not go with the vehicle they were lent to.
    TakeVisualsBack();
    if (auto* shown = carObject.Get()) engine::SceneObject::DestroyImmediate(shown);
    carObject = nullptr;
    car = nullptr;
    auto set = VehicleInfoSet::Instance();
    const VehicleInfo* info = set ? set->GetData(index) : nullptr;
    auto tmpl = info ? info->LoadPrefab() : nullptr;
    if (!tmpl) return;
    // Only the position comes from the spawn point; the rotation is the stage's own in either
    // case.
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
    // ShowAbility searches below carObject, so it has to follow that assignment. `info` cannot be
    // null here, because a template is only obtained through it.
    ShowAbility(info->specialAbility);
}

void CarSelection::ShowAbility(Vehicle::Ability ability) {
    engine::SceneObject* vehicle = carObject.Get();
    if (!vehicle) return;
    switch (ability) {
        case Vehicle::Missiles:
            // Both the mount and the launcher are needed. Otherwise the method returns and
            // shownAbility keeps the None set by TakeVisualsBack.
            if (engine::SceneObject* ref = vehicle->Find("Body/Weapons/Launcher_Ref"); ref && launcher.Get())
                PlaceOn(*launcher, *ref);
            else return;
            break;
        case Vehicle::Shield: {
            engine::SceneObject* mesh = vehicle->Find("Body/FX/ShieldFX/ShieldMesh");
            engine::SceneObject* fx = vehicle->Find("Body/FX/ShieldFX/Particle System");
            if (!mesh && shield.Get()) {
                engine::SceneObject* at = vehicle->Find("Body/FX");
                PlaceOn(*shield, at ? *at : *vehicle);
                // From here `mesh` and `fx` point into the stage's bubble, so the steps below
                // serve both kinds of shield.
                mesh = shield->Find("ShieldMesh");
                fx = shield->Find("Particle System");
            }
            if (!mesh) return;
            mesh->SetActive(true);
            if (fx)
                if (auto* particles = fx->GetComponent<engine::render::ParticleSystem>()) {
                    fx->SetActive(true);
                    particles->Play();
                }
            break;
        }
        case Vehicle::Armor: {
            engine::SceneObject* body = vehicle->Find("Body/Mesh/Body");
            engine::SceneObject* bands = armorEffects.Get();
            if (!body || !bands) return;
            if (auto* armor = bands->GetComponent<ArmorEffectsController>()) armor->SetScale(*body);
            else bands->SetParent(body, false);
            bands->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
            bands->SetActive(true);
            break;
        }
        case Vehicle::LMG: {
            engine::SceneObject* ref = vehicle->Find("Body/Weapons/LMG_Ref");
            if (!ref) return;
            engine::SceneObject* left = ref->Find("MachineGun_ref_L");
            engine::SceneObject* right = ref->Find("MachineGun_ref_R");
            // Each gun picks its mount separately. With only MachineGun_ref_L present, the left
            // gun sits at offset 0 on that mount, while the right one sits on LMG_Ref at x =
            // +0.45.
            if (lmg_left.Get()) PlaceOn(*lmg_left, left ? *left : *ref, left ? glm::vec3(0) : glm::vec3(-kGunMountOffset, 0, 0));
            if (lmg_right.Get()) PlaceOn(*lmg_right, right ? *right : *ref, right ? glm::vec3(0) : glm::vec3(kGunMountOffset, 0, 0));
            break;
        }
        default: return;
    }
    shownAbility = ability;
}

}  // namespace vg
