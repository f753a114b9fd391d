#include "world/RespawnPoint.h"

#include <algorithm>
#include <limits>

#include "engine/physics/Rigidbody.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::RespawnPoint, "RespawnPoint");

void RespawnPoint::Describe(engine::Fields<RespawnPoint>&) {}

void RespawnPoint::OnEnable() { activePoints.emplace_back(this); }

void RespawnPoint::OnDisable() {
    std::erase_if(activePoints, [this](const engine::Ref<RespawnPoint>& p) { return !p || p.Get() == this; });
}

engine::Transform* RespawnPoint::GetLastRespawnPoint() {
    float z = std::numeric_limits<float>::max();
    GameManager* manager = GameManager::instance.Get();
    Vehicle* vehicle = manager ? manager->playerVehicle.Get() : nullptr;
    if (vehicle && vehicle->rBody) z = vehicle->rBody->Position().z;
    return GetLastRespawnPoint(z);
}

engine::Transform* RespawnPoint::GetLastRespawnPoint(float vehicleZ) {
    // Taking only later points that beat the first one would keep a first point lying ahead of the
    // vehicle and revive it past its crash: every point is weighed on its own.
    engine::Transform* behind = nullptr;
    engine::Transform* nearest = nullptr;
    for (const auto& ref : activePoints) {
        RespawnPoint* point = ref.Get();
        if (!point) continue;
        engine::Transform& t = point->GetTransform();
        float z = t.Position().z;
        if (z < vehicleZ && (!behind || z > behind->Position().z)) behind = &t;
        if (!nearest || z < nearest->Position().z) nearest = &t;
    }
    return behind ? behind : nearest;
}

}  // namespace vg
