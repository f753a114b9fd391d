/*
 * Sends bodies through trigger volumes in a stepped physics world and checks which calls the
 * triggers make, in what order and at what game time. Each dropped body carries a CallLog that
 * appends to one static list, and Names() strips the times off for comparison. Constructing a Zone
 * empties that list, so a test builds its Zone before it drops anything. The explosion test needs
 * a launched run instead, because the run's own vehicle has to drive through the trigger first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../run/RunFixture.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"
#include "world/RoadTriggers.h"

namespace {

// Writes down the messages and calls it receives, with their game time.
class CallLog : public engine::Component {
public:
    // The strings registered here are the ones Zone puts in its message lists, so a renamed
    // operation must change in both places.
    static void Describe(engine::Fields<CallLog>& f) {
        f.Operation("Occupied", &CallLog::Occupied);
        f.Operation("Entered", &CallLog::Entered);
        f.Operation("Exited", &CallLog::Exited);
        f.Operation("Vacant", &CallLog::Vacant);
    }
    // Static, so the calls of several bodies land in one list in the order they happen, and the
    // entries outlive the world that made them.
    static inline std::vector<std::pair<std::string, double>> log;
    void Occupied() { log.emplace_back("occupied", engine::Time::time); }
    void Entered() { log.emplace_back("enter", engine::Time::time); }
    void Exited() { log.emplace_back("exit", engine::Time::time); }
    void Vacant() { log.emplace_back("vacant", engine::Time::time); }
};
ENGINE_REGISTER_COMPONENT(CallLog, "RoadTriggerTestCallLog");

std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (auto& [n, t] : CallLog::log) out.push_back(n);
    return out;
}

// A trigger box at the origin and bodies dropped through it, each with its own colliders.
struct Zone {
    engine::testing::World world;
    vg::TriggerZone* zone = nullptr;
    explicit Zone(bool once, float delay) {
        // The list is shared by the tests, so entries left by an earlier one would break the exact
        // comparisons.
        CallLog::log.clear();
        auto& z = world.Create("Zone");
        // Kept inactive until the settings are in, so the zone is first enabled with its delay and
        // message lists in place.
        z.SetActive(false);
        auto& box = z.AddComponent<engine::BoxCollider>();
        box.SetIsTrigger(true);
        box.SetSize({6, 1, 6});
        zone = &z.AddComponent<vg::TriggerZone>();
        zone->detectOnlyOnce = once;
        zone->delay = delay;
        zone->onOccupiedMessages = {"Occupied"};
        zone->onEnterMessages = {"Entered"};
        zone->onExitMessages = {"Exited"};
        // CallLog has no operation of the second name. The expected lists hold four entries, so an
        // unknown name must add nothing.
        zone->onVacantMessages = {"Vacant", "NoSuchOperation"};
        z.SetActive(true);
    }
    // A falling body with `parts` sphere colliders stacked 0.6 apart.
    engine::SceneObject& Drop(float x, int parts) {
        auto& body = world.Create("Body");
        body.GetTransform().SetPosition({x, 2, 0});
        // With radius 0.2 and 0.6 between centres, a 0.2 gap separates two spheres. The box is 1
        // thick, so the upper sphere enters while the lower is still inside.
        for (int i = 0; i < parts; ++i) {
            auto& part = world.Create("Part", &body);
            part.GetTransform().SetLocalPosition({0, 0.6f * i, 0});
            part.AddComponent<engine::SphereCollider>().SetRadius(0.2f);
        }
        body.AddComponent<engine::Rigidbody>();
        // The log sits on the parent while the colliders sit on its children, so a call is
        // recorded when it reaches the body and not just the collider's object.
        body.AddComponent<CallLog>();
        return body;
    }
};

}  // namespace

TEST(TriggerZone, ABodyWithTwoCollidersCountsAsOneEntity) {
    Zone z(false, 0);
    z.Drop(0, 2);
    bool sawTwo = false;
    for (int i = 0; i < 120; ++i) {
        z.world.Step();
        // Two log entries while occupied means "occupied" and "enter" have come and no "exit" yet.
        // The flag is about entries, not colliders.
        if (z.zone->isOccupied() && CallLog::log.size() == 2) sawTwo = true;
    }
    EXPECT_TRUE(sawTwo);
    // Counting per collider would add a second "enter" or "exit", which the exact comparison
    // rejects.
    EXPECT_EQ(Names(), (std::vector<std::string>{"occupied", "enter", "exit", "vacant"}))
        << "exit when the second collider has left";
    EXPECT_FALSE(z.zone->isOccupied());
}

TEST(TriggerZone, OnlyOnceIgnoresLaterBodiesUntilDisabled) {
    Zone z(true, 0);
    z.Drop(0, 1);
    z.world.RunFor(1.5);
    // x = 1 is well inside the box, which reaches 3 to each side, so this body does cross the zone
    // and is ignored because of the setting.
    z.Drop(1, 1);
    z.world.RunFor(1.5);
    EXPECT_EQ(Names(), (std::vector<std::string>{"occupied", "enter", "exit", "vacant"}));
    z.zone->Owner().SetActive(false);
    z.zone->Owner().SetActive(true);
    // Cleared after the toggle, so the list holds just what the third body causes.
    CallLog::log.clear();
    z.Drop(-1, 1);
    z.world.RunFor(1.5);
    EXPECT_EQ(Names(), (std::vector<std::string>{"occupied", "enter", "exit", "vacant"})) << "fresh after a re-enable";
}

TEST(TriggerZone, DelayedCallsRunHalfASecondLaterEvenAfterTheBodyLeft) {
    Zone z(false, 0.5f);
    z.Drop(0, 1);
    // -1 stands for "not entered yet" and also ends the loop at the first step that finds the zone
    // occupied.
    double entered = -1;
    for (int i = 0; i < 200 && entered < 0; ++i) {
        z.world.Step();
        if (z.zone->isOccupied()) entered = engine::Time::time;
    }
    ASSERT_GT(entered, 0);
    // Occupancy changes at once while the calls wait for the delay, so the log is still empty
    // here.
    EXPECT_TRUE(CallLog::log.empty());
    z.world.RunFor(2);
    ASSERT_EQ(Names(), (std::vector<std::string>{"occupied", "enter", "exit", "vacant"}));
    // The tolerance allows for time moving in whole steps.
    EXPECT_NEAR(CallLog::log[0].second - entered, 0.5, 0.03);
    EXPECT_GT(CallLog::log[2].second, CallLog::log[1].second);
}

// The unprotected player's vehicle does not set off an explosive object (the crash is its own
// business); a hamster ball does, once; the explosion hides the mesh and shows the effect.
TEST(ExplosionTrigger, ArmedUntilAHamsterBallOrACallSetsItOff) {
    runtest::RunWorld run;
    ASSERT_TRUE(run.Launch());
    glm::vec3 car = run.Body().Position();
    auto& barrel = run.world->Create("Barrel");
    barrel.SetActive(false);
    barrel.GetTransform().SetPosition(car + glm::vec3(0, 0.5f, 12));
    // The box is 2 deep and centred 12 ahead of the car, so it spans 11 to 13. The check for
    // passing 14 below therefore means the car's position is beyond the far face.
    auto& box = barrel.AddComponent<engine::BoxCollider>();
    box.SetIsTrigger(true);
    box.SetSize({8, 3, 2});
    auto& mesh = run.world->Create("Mesh", &barrel);
    auto& fx = run.world->Create("FX", &barrel);
    auto& trigger = barrel.AddComponent<vg::ExplosionTrigger>();
    trigger.FX = &fx;
    trigger.meshToHide = &mesh;
    barrel.SetActive(true);
    // The test leaves the effect switched on, so it is the trigger that hid it on being enabled.
    EXPECT_FALSE(fx.ActiveSelf()) << "armed";
    run.world->RunFor(1.5);
    ASSERT_GT(run.Body().Position().z, car.z + 14) << "the vehicle drove through";
    EXPECT_TRUE(trigger.Armed()) << "no shield, no explosion";

    auto& ball = run.world->Create("Ball");
    ball.SetLayer(engine::Layers::NameToLayer("HamsterBall"));
    // Starts outside: the ball's front is 2.5 from the centre and the box's near face is 1 from
    // it.
    ball.GetTransform().SetPosition(barrel.GetTransform().Position() + glm::vec3(0, 0, -3));
    ball.AddComponent<engine::SphereCollider>().SetRadius(0.5f);
    // Kinematic, so the ball stays where it is put and moves by MovePosition instead of falling.
    ball.AddComponent<engine::Rigidbody>().SetIsKinematic(true);
    run.world->Step(2);
    ball.GetComponent<engine::Rigidbody>()->MovePosition(barrel.GetTransform().Position());
    run.world->Step(3);
    EXPECT_FALSE(trigger.Armed());
    EXPECT_TRUE(fx.ActiveSelf());
    EXPECT_FALSE(mesh.ActiveSelf());
    barrel.SetActive(false);
    barrel.SetActive(true);
    EXPECT_TRUE(trigger.Armed()) << "re-armed when enabled";
}
