/*
 * Gives a replay its hold on the vehicles of a run, as a set of pointers and callbacks, and builds
 * the extra vehicle for a raced replay. PlayerVehicle and CreateGhost both end in TargetsOf, where
 * the set is filled. CreateGhost seats its final rider before that call, because pelvis and limbs
 * are copied there once, while the callbacks look up the driver each time they run. The remaining
 * functions pass replay events on to the game manager, the effects manager and the HUD.
 */
#include "replay/ReplayRunBinding.h"

#include "data/GruvelBundleManager.h"
#include "data/VehicleInfo.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/resources/Template.h"
#include "run/Driver.h"
#include "run/FXManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/HUDManager.h"

namespace vg {

std::shared_ptr<ReplayTargets> ReplayRunBinding::TargetsOf(Vehicle& vehicle) {
    auto targets = std::make_shared<ReplayTargets>();
    // The callbacks outlive this call, so they hold a Ref and test it each time; when it is empty
    // they answer 0 or false, or do nothing.
    engine::Ref<Vehicle> v = &vehicle;
    auto driver = [v]() -> Driver* { return v ? v->myDriver.Get() : nullptr; };
    targets->root = &vehicle.Owner();
    targets->body = vehicle.rBody;
    // Without a driver the pelvis and limbs stay unset. A rider exchanged after this point reaches
    // the callbacks but not these two.
    if (Driver* d = driver()) {
        targets->pelvis = d->pelvis;
        targets->limbs = d->limbs;
    }
    targets->getSteering = [v] { return v ? v->inputvalue : 0.0f; };
    targets->setSteering = [v](float value) {
        if (v) v->inputvalue = value;
    };
    targets->crash = [v] {
        // A vehicle that has already crashed is left alone, so asking twice crashes it once. The
        // quaternion is written w first: (1, 0, 0, 0) is no rotation.
        if (v && !v->crashed) v->Crash(glm::vec3(0), glm::quat(1, 0, 0, 0), true, false);
    };
    targets->endDriverGame = [driver] {
        if (Driver* d = driver()) d->EndGame();
    };
    targets->driverRested = [] { Driver::onDriverRested.Raise(); };
    targets->setGhost = [v, driver](bool ghost) {
        // Vehicle and driver each carry their own ghost flag, and both have to change together.
        if (v) v->bGhost = ghost;
        if (Driver* d = driver()) d->isGhost = ghost;
    };
    targets->bigHead = [driver] {
        Driver* d = driver();
        return d && d->bBigHead;
    };
    targets->setBigHeadSilently = [driver] {
        if (Driver* d = driver()) d->BigHeadMode(false);
    };
    targets->crashed = [v] { return v && v->crashed; };
    targets->showsDizzyStars = [driver] {
        Driver* d = driver();
        return d && d->starsCreated;
    };
    return targets;
}

std::shared_ptr<ReplayTargets> ReplayRunBinding::PlayerVehicle() {
    GameManager* manager = GameManager::instance.Get();
    Vehicle* vehicle = manager ? manager->playerVehicle.Get() : nullptr;
    return vehicle ? TargetsOf(*vehicle) : nullptr;
}

void ReplayRunBinding::ChangeLighting(bool day) {
    if (GameManager* manager = GameManager::instance.Get()) manager->ChangeLighting(day);
}

void ReplayRunBinding::SpawnFx(int type, const glm::vec3& position, const glm::quat& rotation) {
    // Types count from 1 and kBuiltInCount itself is still valid; 0, negative and larger numbers
    // are dropped before the cast to the enum.
    if (type > 0 && type <= FXManager::kBuiltInCount)
        FXManager::CreateFX(static_cast<FXManager::FXType>(type), position, rotation);
}

void ReplayRunBinding::ShowPlaybackScreen() {
    HUDManager::GoToScreen(HUDManager::Crashed);
    CommonScreen::HideUI();
}

std::shared_ptr<ReplayTargets> ReplayRunBinding::CreateGhost(const GruvelReplay& replay) {
    auto vehicles = VehicleInfoSet::Instance();
    const VehicleInfo* info = vehicles ? vehicles->GetData(replay.vehicleID) : nullptr;
    auto ghostTemplate = info ? info->LoadGhostPrefab() : nullptr;
    // Template and manager are both checked before anything is created, so these refusals leave
    // the scene unchanged.
    if (!ghostTemplate) return nullptr;
    GameManager* manager = GameManager::instance.Get();
    if (!manager) return nullptr;
    engine::SceneObject* object = manager->CreateGhost(*ghostTemplate);
    Vehicle* vehicle = object ? object->GetComponent<Vehicle>() : nullptr;
    if (!vehicle) return nullptr;
    vehicle->bGhost = true;
    if (vehicle->isBike) vehicle->vehicleInfo = info;
    vehicle->SetDriverIndex(replay.driverID);
    // The recorded rider, dressed as the ghost rider: the same seat, the ghost's body.
    if (Driver* seated = vehicle->myDriver.Get()) {
        auto riderTemplate = GruvelBundleManager::LoadCostumeGhostPrefabSync();
        engine::Transform& seat = seated->Owner().GetTransform();
        // The ghost rider takes the seated driver's position, rotation and parent. If the template
        // or its Driver component is missing, the seated driver stays in place and is only marked
        // as a ghost below.
        engine::SceneObject* rider = riderTemplate ? engine::Instantiate(*riderTemplate, seat.Position(), seat.Rotation(),
                                                                         seat.Parent() ? &seat.Parent()->Owner() : nullptr)
                                                   : nullptr;
        if (Driver* ghostRider = rider ? rider->GetComponent<Driver>() : nullptr) {
            ghostRider->driverIndex = replay.driverID;
            ghostRider->myVehicle = vehicle;
            ghostRider->leftHandTarget = seated->leftHandTarget;
            ghostRider->rightHandTarget = seated->rightHandTarget;
            ghostRider->isGhost = true;
            // The replaced driver is switched off rather than destroyed, and only once its
            // successor has the hand targets and the vehicle.
            seated->Owner().SetActive(false);
            vehicle->myDriver = ghostRider;
        }
    }
    if (Driver* d = vehicle->myDriver.Get()) d->isGhost = true;
    vehicle->MoveVehicle(manager->startPos, glm::quat(1, 0, 0, 0));
    return TargetsOf(*vehicle);
}

}  // namespace vg
