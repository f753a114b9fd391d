/*
 * Gives physics tests a small world to run in and a component that records the contacts its object
 * receives. The fixture builds its world with one frame per fixed step and uses up the first frame
 * in its constructor, so a test body starts with time already able to advance. A test then places
 * objects through the builders, adjusts the references they return, and calls Steps to let the
 * simulation act on them. Counts and logs in the recorder add up over those steps and are not
 * reset here.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"

namespace physics_test {

using namespace engine;

// Counts every contact callback its object hears.
class Recorder : public Component {
public:
    static void Describe(Fields<Recorder>&) {}
    int triggerEnter = 0, triggerStay = 0, triggerExit = 0;
    int collisionEnter = 0, collisionStay = 0, collisionExit = 0;
    std::vector<Collision> enters;
    std::vector<std::string> triggerLog;  // "enter:Name" ...

    void OnTriggerEnter(Collider& other) override {
        ++triggerEnter;
        // The name is copied into the entry, so the log stays readable after the other object is
        // renamed or destroyed.
        triggerLog.push_back("enter:" + other.Owner().Name());
    }
    void OnTriggerStay(Collider&) override { ++triggerStay; }
    void OnTriggerExit(Collider& other) override {
        ++triggerExit;
        triggerLog.push_back("exit:" + other.Owner().Name());
    }
    void OnCollisionEnter(const Collision& c) override {
        ++collisionEnter;
        enters.push_back(c);
    }
    void OnCollisionStay(const Collision&) override { ++collisionStay; }
    void OnCollisionExit(const Collision&) override { ++collisionExit; }
};

inline engine::testing::WorldOptions StepOptions(std::vector<std::string> roots = {}) {
    engine::testing::WorldOptions o;
    // Steps counts on this matching the fixed step: Steps(90) then covers 1.8 s.
    o.frameTime = 0.02;
    o.extraAssetRoots = std::move(roots);
    return o;
}

// A headless world with a few builders for bodies and ground.
class PhysicsTest : public ::testing::Test {
protected:
    // One frame is one fixed step, so tests count steps exactly.
    engine::testing::World world{StepOptions()};

    PhysicsTest() { world.Step(1); }  // the first frame has no time yet
    void Steps(int fixedSteps) { world.Step(fixedSteps); }

    // A 200 x 1 x 200 static box whose top is at y = top.
    SceneObject& Ground(float top = 0, const std::string& layer = "Ground") {
        SceneObject& g = world.Create("Ground");
        // An empty layer name leaves the object on the layer it was created with.
        if (!layer.empty()) g.SetLayer(Layers::NameToLayer(layer));
        // The box is 1 thick and centred on its position, so top = 0 puts the centre at y = -0.5.
        g.GetTransform().SetPosition({0, top - 0.5f, 0});
        g.AddComponent<BoxCollider>().SetSize({200, 1, 200});
        return g;
    }

    // Size is the full extent: size 1 at z = 5 has its near face at 4.5. With body false no
    // Rigidbody is added and mass is ignored.
    SceneObject& Box(const std::string& name, const glm::vec3& pos, const glm::vec3& size = glm::vec3(1), float mass = 1,
                     bool body = true) {
        SceneObject& o = world.Create(name);
        o.GetTransform().SetPosition(pos);
        if (body) o.AddComponent<Rigidbody>().SetMass(mass);
        o.AddComponent<BoxCollider>().SetSize(size);
        return o;
    }

    SceneObject& Ball(const std::string& name, const glm::vec3& pos, float radius = 0.5f, float mass = 1) {
        SceneObject& o = world.Create(name);
        o.GetTransform().SetPosition(pos);
        o.AddComponent<Rigidbody>().SetMass(mass);
        o.AddComponent<SphereCollider>().SetRadius(radius);
        return o;
    }

    SceneObject& Trigger(const std::string& name, const glm::vec3& pos, const glm::vec3& size) {
        SceneObject& o = world.Create(name);
        o.GetTransform().SetPosition(pos);
        auto& box = o.AddComponent<BoxCollider>();
        box.SetSize(size);
        box.SetIsTrigger(true);
        return o;
    }
};

}  // namespace physics_test
