/*
 * Provides a small vehicle and rider that can be driven by a script or moved by a replay. The
 * constructor builds the physics bodies and fills a ReplayTargets with pointers and callbacks,
 * which is what the replay code sees of them. A recording test calls Drive once per frame and then
 * Crash; in playback the callbacks set the steering and count events instead.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "replay/GruvelReplay.h"

namespace vgtest {

// A stand-in for the run's vehicle and rider built from the real physics: a box car driven along
// +z by a seeded steering, and a rider of a pelvis with limbs as its transform children, carried
// on the car until the crash throws it.
struct StandIn {
    engine::SceneObject* car = nullptr;
    engine::SceneObject* pelvis = nullptr;
    std::vector<engine::SceneObject*> limbObjects;
    std::shared_ptr<vg::ReplayTargets> targets = std::make_shared<vg::ReplayTargets>();
    float steering = 0;
    float speed = 22;  // m/s along +z while driving
    bool crashed = false;
    // Counted by the callbacks alone. Crash() sets the crashed flag without touching crashes, so a
    // count above 0 shows that the replay code fired the event.
    int crashes = 0, rests = 0, endings = 0;
    std::vector<float> playedSteering;

    StandIn(engine::testing::World& world, const std::string& name, float startX) {
        car = &world.Create(name);
        car->GetTransform().SetPosition({startX, 0.5f, 0});
        auto& body = car->AddComponent<engine::Rigidbody>();
        body.SetMass(1000);
        body.SetUseGravity(false);
        car->AddComponent<engine::BoxCollider>().SetSize({1.8f, 1, 4});
        pelvis = &world.Create(name + "Pelvis");
        // 1.6 is the car's 0.5 plus the 1.1 that Drive uses, so the rider does not jump in the
        // first frame.
        pelvis->GetTransform().SetPosition({startX, 1.6f, 0});
        auto& pelvisBody = pelvis->AddComponent<engine::Rigidbody>();
        // Kinematic until the crash: the rider is placed by code, and gravity must not pull it off
        // the car.
        pelvisBody.SetIsKinematic(true);
        pelvisBody.SetMass(20);
        pelvis->AddComponent<engine::BoxCollider>().SetSize({0.4f, 0.3f, 0.3f});
        for (glm::vec3 offset : {glm::vec3(0, 0.45f, 0), glm::vec3(0.15f, -0.45f, 0), glm::vec3(-0.15f, -0.45f, 0)}) {
            auto* limb = &world.Create(name + "Limb", pelvis);
            limb->GetTransform().SetLocalPosition(offset);
            auto& limbBody = limb->AddComponent<engine::Rigidbody>();
            limbBody.SetIsKinematic(true);
            limbBody.SetMass(5);
            limb->AddComponent<engine::BoxCollider>().SetSize({0.2f, 0.5f, 0.2f});
            limbObjects.push_back(limb);
        }
        targets->body = &body;
        targets->pelvis = &pelvisBody;
        // The pelvis comes first in the list, followed by the three limbs, so there are four
        // entries.
        targets->limbs.emplace_back(&pelvisBody);
        for (auto* limb : limbObjects) targets->limbs.emplace_back(limb->GetComponent<engine::Rigidbody>());
        targets->getSteering = [this] { return steering; };
        targets->setSteering = [this](float v) {
            steering = v;
            playedSteering.push_back(v);
        };
        targets->crash = [this] {
            crashed = true;
            ++crashes;
        };
        targets->crashed = [this] { return crashed; };
        targets->driverRested = [this] { ++rests; };
        targets->endDriverGame = [this] { ++endings; };
    }
    engine::Rigidbody& Body() { return *car->GetComponent<engine::Rigidbody>(); }
    engine::Rigidbody& Pelvis() { return *pelvis->GetComponent<engine::Rigidbody>(); }

    // Driving: the rider rides on the car.
    void Drive() {
        auto& body = Body();
        glm::vec3 v = body.Velocity();
        body.SetVelocity({steering * 6.0f, 0, speed});
        (void)v;
        Pelvis().SetPosition(body.Position() + glm::vec3(0, 1.1f, 0));
    }
    // The crash: the car stops dead, the rider flies on.
    void Crash(std::mt19937& rng) {
        crashed = true;
        // The car is stopped before it becomes kinematic, and the pelvis is made dynamic before it
        // gets its velocity, since a kinematic body is not moved by velocity.
        Body().SetVelocity(glm::vec3(0));
        Body().SetIsKinematic(true);
        Pelvis().SetIsKinematic(false);
        Pelvis().SetUseGravity(true);
        std::uniform_real_distribution<float> up(3, 8), side(-2, 2);
        // The braces fix the order of the two draws, sideways first and then up, so one seed gives
        // the same throw on each run.
        Pelvis().SetVelocity({side(rng), up(rng), 18.0f});
        for (auto* limb : limbObjects) limb->GetComponent<engine::Rigidbody>()->SetIsKinematic(false);
    }
};

}  // namespace vgtest
