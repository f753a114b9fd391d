/*
 * Runs a fixed timetable against the scene: Start takes the zero time and marks a run as started,
 * then Update compares the elapsed game time with the break, crow and camera moments. The break
 * and the crows each fire once, guarded by a flag, while the camera view is chosen afresh every
 * frame.
 */
#include "world/hazards/HazardGallery.h"

#include <glm/geometric.hpp>

#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"
#include "world/hazards/Crows.h"
#include "world/hazards/Destructible.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::HazardGallery, "HazardGallery");

void HazardGallery::Shot::Describe(engine::Fields<Shot>& f) {
    f.Field("at", &Shot::at);
    f.Field("position", &Shot::position);
    f.Field("target", &Shot::target);
}

void HazardGallery::Describe(engine::Fields<HazardGallery>& f) {
    f.Field("shots", &HazardGallery::shots);
    f.Field("camera", &HazardGallery::camera);
    f.Field("breakAt", &HazardGallery::breakAt);
    f.Field("breakTargets", &HazardGallery::breakTargets);
    f.Field("crowsAt", &HazardGallery::crowsAt);
    f.Field("crowPoints", &HazardGallery::crowPoints);
}

void HazardGallery::Start() {
    started = engine::Time::time;
    GameManager::gameStarted = true;
}

// The flag is static and outlives this component, so without this it would stay set after the
// scene is gone.
void HazardGallery::OnDestroy() { GameManager::gameStarted = false; }

void HazardGallery::Update() {
    double t = engine::Time::time - started;
    if (!broken && t >= breakAt) {
        broken = true;
        for (auto& prop : breakTargets)
            if (DestructibleProp* p = prop.Get()) p->Destruct(nullptr, false);
    }
    if (!crowsOut && t >= crowsAt) {
        crowsOut = true;
        if (CrowSpawner* crows = CrowSpawner::instance.Get())
            for (auto& point : crowPoints)
                if (engine::Transform* p = point.Get()) crows->SpawnCrowImmediate(p->Position());
    }
    engine::Transform* cam = camera.Get();
    const Shot* current = nullptr;
    // The last entry in list order whose time has come wins, so shots must be sorted by `at`: with
    // 0, 5 and 10, t = 7 picks the second.
    for (const Shot& s : shots)
        if (t >= s.at) current = &s;
    if (cam && current) {
        glm::vec3 d = current->target - current->position;
        cam->SetPosition(current->position);
        if (glm::length(d) > 1e-4f) cam->LookAt(current->target);
    }
}

}  // namespace vg
