#include "TrackFixture.h"

#include <cmath>

#include "engine/resources/Resources.h"
#include <cstdio>
#include <set>

#include "run/Autopilot.h"
#include "world/WorldSection.h"

using runtest::TrackWorld;

namespace {
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// Thrown from 25 m/s on every kind of section the road places, the rider flies, tumbles and rests
// within seconds, with no NaN in any limb and no limb under the road. The autopilot drives each
// run to a section kind not tried yet, where the vehicle is crashed.
TEST(Driver, ThrownAt25ItFliesAndRestsOnEverySectionType) {
    std::set<std::string> tried;
    for (int seed = 1; seed <= 12 && tried.size() < 12; ++seed) {
        runtest::RunWorld run(seed, 0);
        auto& session = run.world->Create("RunSession");
        session.AddComponent<vg::Autopilot>();
        ASSERT_TRUE(run.Launch());
        std::string kind;
        while (engine::Time::time < 120 && !run.Car().crashed) {
            run.world->Step();
            glm::vec3 p = run.Body().Position();
            vg::WorldSection* s = vg::WorldBuilder::instance->GetSectionAtWorldZ(p.z);
            if (!s || tried.count(s->BaseName())) continue;
            float from = s->GetStartPoint()->Position().z, to = s->GetEndPoint()->Position().z;
            if (p.z < from + (to - from) * 0.3f) continue;
            kind = s->BaseName();
            // The plain ragdoll: a crash effect picked up on the way (hamster ball, low gravity...)
            // changes the flight and is tested with the effects.
            run.Rider().crashEffect = vg::CrashEffect::None;
            run.Car().crashCause = "test";
            run.Car().Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), false, false);
        }
        if (kind.empty()) continue;  // crashed on its own first
        tried.insert(kind);
        SCOPED_TRACE(kind);
        vg::Driver& rider = run.Rider();
        double crashTime = engine::Time::time;
        // It flies: the chest rises clear of the road below it, on slopes and dips too.
        auto clearance = [&] {
            engine::RaycastHit below;
            glm::vec3 c = rider.mainBody->Position();
            return engine::Physics::Raycast(c, {0, -1, 0}, &below, 50, 1u << engine::Layers::NameToLayer("Ground"),
                                            engine::QueryTriggerInteraction::Ignore) ? below.distance : 0.0f;
        };
        float seated = clearance(), peak = 0;
        bool nan = false, under = false;
        float worstJump = 0;  // metres a limb moved in a frame beyond what its speed carries it
        std::vector<glm::vec3> last;
        for (auto& l : rider.limbs) last.push_back(l->Position());
        int ground = 1 << engine::Layers::NameToLayer("Ground");
        while (!rider.rested && engine::Time::time - crashTime < 8) {
            run.world->Step();
            for (size_t i = 0; i < rider.limbs.size(); ++i) {
                auto& l = rider.limbs[i];
                glm::vec3 p = l->Position();
                nan |= !Finite(p) || !Finite(l->Velocity());
                // Two physics steps at most fall in a frame.
                float reach = glm::length(l->Velocity()) * 2 * engine::Time::fixedDeltaTime + 0.05f;
                worstJump = std::max(worstJump, glm::distance(p, last[i]) - reach);
                last[i] = p;
                // Road straight above a limb means it went through.
                engine::RaycastHit hit;
                if (engine::Physics::Raycast(p + glm::vec3(0, 0.3f, 0), {0, 1, 0}, &hit, 0.5f, static_cast<uint32_t>(ground),
                                             engine::QueryTriggerInteraction::Ignore))
                    under |= hit.Object() && hit.Object()->Name() == "Strip";
            }
            peak = std::max(peak, clearance() - seated);
        }
        EXPECT_FALSE(nan);
        EXPECT_TRUE(rider.rested) << "still moving " << engine::Time::time - crashTime << " s after the crash";
        EXPECT_FALSE(under);
        EXPECT_LT(worstJump, 0.1f) << "a limb jumped instead of moving";
        EXPECT_GT(peak, 0.3f) << "it flies";
        float thrown = vg::GameData::thrownDistance;
        EXPECT_GT(thrown, 5) << "thrown tens of metres, not a few";
        EXPECT_LT(thrown, 150) << "and not hundreds";
    }
    EXPECT_GE(tried.size(), 10u) << "section kinds tried";
}

// The run statistics against the same numbers worked out from the chest's recorded path.
TEST(Driver, RunStatisticsMatchTheChestsPath) {
    TrackWorld t(0, 25);
    vg::Driver& rider = *t.car->myDriver.Get();
    vg::GameManager::onGameStarted.Raise();  // the run-start handler takes the starting position
    glm::vec3 start = rider.mainBody->Position();
    t.world->RunFor(2);
    EXPECT_NEAR(vg::GameData::travelledDistance, rider.mainBody->Position().z - start.z, 1e-3f);
    EXPECT_EQ(vg::GameData::thrownDistance, 0) << "nothing thrown while seated";
    t.car->crashCause = "test";
    t.car->Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), false, false);
    t.world->Step();  // the ejection point is taken at the crash, before this frame's step moved it
    glm::vec3 ejected = rider.ejectedPosition;
    float height = 0;
    glm::vec3 last{0};
    while (!rider.rested && engine::Time::time < 20) {
        t.world->Step();
        if (rider.rested) break;
        last = rider.mainBody->Position();
        height = std::max(height, last.y - ejected.y);
    }
    ASSERT_TRUE(rider.rested);
    EXPECT_NEAR(vg::GameData::thrownDistance, last.z - ejected.z, 1e-3f);
    EXPECT_NEAR(vg::GameData::thrownHeight, height, 1e-3f);
    EXPECT_NEAR(vg::GameData::travelledDistance, last.z - start.z, 1e-3f);
    EXPECT_GT(vg::GameData::thrownDistance, 5);
}

TEST(Driver, LimbCollisionsComeOnExactlyFiveFramesAfterTheEjection) {
    TrackWorld t(0, 25);
    vg::Driver& rider = *t.car->myDriver.Get();
    EXPECT_FALSE(rider.limbs.front()->DetectCollisions()) << "seated: no collisions";
    EXPECT_EQ(rider.limbs.size(), 11u) << "the rig's eleven bodies";
    t.car->crashCause = "test";
    t.car->Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), false, false);
    for (int frame = 1; frame <= 5; ++frame) {
        EXPECT_FALSE(rider.limbs.front()->DetectCollisions()) << "frame " << frame;
        t.world->Step();
    }
    EXPECT_TRUE(rider.limbs.front()->DetectCollisions());
    EXPECT_EQ(rider.Owner().Parent(), nullptr) << "detached from the vehicle";
}

TEST(Driver, WithARestedListenerTheRunDoesNotEnd) {
    TrackWorld t(0, 25);
    vg::Driver& rider = *t.car->myDriver.Get();
    int rests = 0, stops = 0;
    auto hold = vg::Driver::onDriverRested.Subscribe([&] { ++rests; });
    auto stop = vg::Driver::onStopRecordingGhost.Subscribe([&] { ++stops; });
    t.car->crashCause = "test";
    t.car->Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), true, true);
    t.world->RunFor(10);
    EXPECT_GT(rests, 10) << "raised every resting frame";
    EXPECT_FALSE(rider.rested);
    EXPECT_EQ(stops, 0);
    hold = {};
    t.world->RunFor(0.5);
    EXPECT_TRUE(rider.rested);
    EXPECT_EQ(stops, 1);
}

namespace {
// Counts the rider's limbs passing through a trigger volume.
class LimbSensor : public engine::Component {
public:
    static void Describe(engine::Fields<LimbSensor>&) {}
    int enters = 0, stays = 0;

protected:
    void OnTriggerEnter(engine::Collider& other) override { enters += other.Owner().GetComponentInParent<vg::Driver>(true) != nullptr; }
    void OnTriggerStay(engine::Collider& other) override { stays += other.Owner().GetComponentInParent<vg::Driver>(true) != nullptr; }
};
}  // namespace

// Trigger volumes (pickups, sensors) sense the thrown rider without pushing it: thrown through a
// row of them and lying in one, the rider comes to rest as on an empty road.
TEST(Driver, TriggerVolumesNeverHoldTheRiderFromResting) {
    TrackWorld t(0, 25);
    vg::Driver& rider = *t.car->myDriver.Get();
    std::vector<LimbSensor*> sensors;
    for (int i = 0; i < 40; ++i) {
        // Spheres the size of a pickup's along the road, and one long box over all of it.
        engine::SceneObject& o = t.world->Create("Sensor");
        o.GetTransform().SetPosition({(i % 3 - 1) * 0.6f, 0.5f, 4.0f + 2.0f * i});
        auto& sphere = o.AddComponent<engine::SphereCollider>();
        sphere.SetRadius(0.8f);
        sphere.SetIsTrigger(true);
        sensors.push_back(&o.AddComponent<LimbSensor>());
    }
    engine::SceneObject& box = t.Box("Volume", {0, 1.5f, 60}, {20, 3, 160});
    box.GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
    LimbSensor& volume = box.AddComponent<LimbSensor>();
    t.world->RunFor(0.2);
    t.car->crashCause = "test";
    t.car->Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), false, false);
    double crashTime = engine::Time::time;
    while (!rider.rested && engine::Time::time - crashTime < 8) t.world->Step();
    EXPECT_TRUE(rider.rested) << "still moving " << engine::Time::time - crashTime << " s after the crash";
    int entered = 0;
    for (LimbSensor* s : sensors) entered += s->enters;
    EXPECT_GT(entered, 0) << "the spheres sensed the rider";
    EXPECT_GT(volume.stays, 0) << "the rider lies in the volume";
    EXPECT_GT(vg::GameData::thrownDistance, 5);
}

namespace {
// Shakes its limb up and down every physics step, as a limb caught against a prop does.
class Quiver : public engine::Component {
public:
    static void Describe(engine::Fields<Quiver>&) {}
    int steps = 0;

protected:
    void FixedUpdate() override {
        if (auto* rb = Owner().GetComponent<engine::Rigidbody>()) rb->AddForce({0, (++steps % 2) ? 900.0f : -900.0f, 0});
    }
};
}  // namespace

// A limb that never stops quivering (caught against something) does not keep the run going: once
// the chest has lain in one place long enough, the rider is at rest.
TEST(Driver, AQuiveringLimbDoesNotHoldTheRunOnceTheChestLiesStill) {
    TrackWorld t(0, 25);
    vg::Driver& rider = *t.car->myDriver.Get();
    engine::Rigidbody* arm = nullptr;
    for (auto& l : rider.limbs)
        if (l->Owner().Name() == "ArmLeftLower") arm = l.Get();
    ASSERT_NE(arm, nullptr);
    t.car->crashCause = "test";
    t.car->Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), false, false);
    double crashTime = engine::Time::time;
    arm->Owner().AddComponent<Quiver>();
    while (!rider.rested && engine::Time::time - crashTime < 20) {
        t.world->Step();
        EXPECT_FALSE(rider.IsBodyRested()) << "the arm keeps the limbs' speeds up";
    }
    ASSERT_TRUE(rider.rested);
    double took = engine::Time::time - crashTime;
    EXPECT_GT(took, vg::Driver::settleAfter);
    EXPECT_LT(took, vg::Driver::settleAfter + vg::Driver::settleSeconds + 3);
}
