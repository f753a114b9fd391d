#include "RunFixture.h"

#include <cmath>
#include <map>
#include <vector>

#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Layers.h"
#include "run/CrashEffect.h"
#include "run/ObjectTrail.h"
#include "run/VehicleAbilityManager.h"
#include "run/abilities/CrashEffects.h"
#include "run/abilities/ProtectionFX.h"
#include "run/abilities/WeaponTarget.h"
#include "run/abilities/Weapons.h"

using runtest::RunWorld;
using vg::Vehicle;
using vg::VehicleAbilityManager;

namespace {

// A breakable prop or a traffic car's explosion trigger, as the world's own will be: it counts
// what the weapons did to it.
struct CountingTarget : vg::WeaponTarget {
    static void Describe(engine::Fields<CountingTarget>&) {}
    int shots = 0, blasts = 0, explosions = 0;
    void Shot(const glm::vec3&, float) override { ++shots; }
    void Destruct(engine::Collider*, bool blasted) override { blasts += blasted; }
    void Explode() override { ++explosions; }
};

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

VehicleAbilityManager& Abilities() { return *VehicleAbilityManager::instance.Get(); }

CountingTarget& Target(RunWorld& run, const char* layer, glm::vec3 at, glm::vec3 size, bool trigger) {
    auto& o = run.world->Create(std::string("Target_") + layer);
    o.SetLayer(engine::Layers::NameToLayer(layer));
    o.GetTransform().SetPosition(at);
    auto& box = o.AddComponent<engine::BoxCollider>();
    box.SetSize(size);
    box.SetIsTrigger(trigger);
    return o.AddComponent<CountingTarget>();
}

// Steps until the rider has come to rest, at most `seconds`; false when it did not.
bool UntilRested(RunWorld& run, double seconds) {
    double end = engine::Time::time + seconds;
    while (engine::Time::time < end && !run.Rider().rested) run.world->Step();
    if (!run.Rider().rested)
        std::printf("not rested at %.2f (ejected %d, scale %.2f, chest %.1f %.1f %.1f, speed %.2f)\n", engine::Time::time,
                    run.Rider().ejected, engine::Time::timeScale, run.Rider().mainBody->Position().x,
                    run.Rider().mainBody->Position().y, run.Rider().mainBody->Position().z, run.Rider().mainBody->Speed());
    return run.Rider().rested;
}

}  // namespace

ENGINE_REGISTER_COMPONENT(CountingTarget, "AbilitiesTestTarget");

// The guns fire alternately, one shot each fire delay plus a frame; a crash does not stop them,
// the end of the ability does, and so does a cliff. Shots into a prop shoot it.
TEST(AbilitiesRun, MachineGunsAlternateAndStopAtTheEndOrACliff) {
    RunWorld run(4);
    ASSERT_TRUE(run.Launch());
    run.world->Step();
    auto* guns = run.Car().Owner().GetComponentInChildren<vg::LightMachineGuns>(true);
    ASSERT_TRUE(guns);
    ASSERT_EQ(guns->gunList.size(), 2u);
    Abilities().ActivateAbility(Vehicle::LMG, 0);
    std::vector<std::pair<double, int>> shots;
    int last = 0;
    while (Abilities().IsAbilityActive(Vehicle::LMG) && engine::Time::time < 60) {
        run.world->Step();
        if (guns->shotsFired != last) shots.emplace_back(engine::Time::time, guns->lastGunIndex), last = guns->shotsFired;
        if (shots.size() == 8 && !run.Car().crashed) run.Car().Crash(run.Body().Position(), glm::quat(1, 0, 0, 0), false, false);
    }
    ASSERT_GE(shots.size(), 20u) << "4 s of fire";
    for (size_t i = 1; i < shots.size(); ++i) {
        EXPECT_NE(shots[i].second, shots[i - 1].second) << "alternate guns";
        double gap = shots[i].first - shots[i - 1].first;
        EXPECT_GE(gap, 0.125 - 1e-6);
        EXPECT_LE(gap, 0.125 + 2.0 / 60 + 1e-6);
    }
    EXPECT_TRUE(run.Car().crashed) << "the guns fired on after the crash";
    EXPECT_FALSE(guns->firing);
    int after = guns->shotsFired;
    run.RunWhile(1, [] { return true; });
    EXPECT_EQ(guns->shotsFired, after) << "no shot after the ability's end";

    // A cliff stops them at once.
    Abilities().ActivateAbility(Vehicle::LMG, 0);
    run.RunWhile(0.5, [] { return true; });
    EXPECT_TRUE(guns->firing);
    Vehicle::onVehicleCliffed.Raise();
    after = guns->shotsFired;
    run.RunWhile(0.5, [] { return true; });
    EXPECT_FALSE(guns->firing);
    EXPECT_EQ(guns->shotsFired, after);
}

// A shot that hits a breakable prop shoots it; a miss draws the line 100 units ahead.
TEST(AbilitiesRun, ShotsHitWhatIsAhead) {
    RunWorld run(4);
    ASSERT_TRUE(run.Launch());
    run.world->Step();
    auto* guns = run.Car().Owner().GetComponentInChildren<vg::LightMachineGuns>(true);
    ASSERT_TRUE(guns);
    vg::MachineGun* gun = guns->gunList[0].Get();
    gun->Enable();
    ASSERT_TRUE(gun->firePoint);
    glm::vec3 muzzle = gun->firePoint->Position(), ahead = gun->firePoint->Forward();
    engine::Physics::SyncTransforms();
    gun->Fire();
    if (!gun->lastHit) { EXPECT_NEAR(glm::length(gun->bulletEndPoint - muzzle), 100, 1e-3); }
    CountingTarget& prop = Target(run, "DestructibleSmall", muzzle + ahead * 6.0f, {1.5f, 1.5f, 0.5f}, true);
    engine::Physics::SyncTransforms();
    gun->Fire();
    EXPECT_EQ(prop.shots, 1);
    EXPECT_NEAR(glm::length(gun->bulletEndPoint - muzzle), 5.75f, 0.3f);
    CountingTarget& car = Target(run, "Vehicle_Traffic", muzzle + ahead * 3.0f, {1.5f, 1.5f, 0.5f}, true);
    engine::Physics::SyncTransforms();
    gun->Fire();
    EXPECT_EQ(car.explosions, 1) << "a traffic car's trigger explodes";
}

// Missiles leave one at a time, explode on the ground ahead, break the prop and explode the
// traffic car within the blast, with at least the launch delay between an explosion and the next
// launch; the first launch after the ability's end puts the missile away.
TEST(AbilitiesRun, MissilesBlastPropsAndTrafficAhead) {
    RunWorld run(4);
    ASSERT_TRUE(run.Launch());
    run.world->Step();
    auto* launcher = run.Car().Owner().GetComponentInChildren<vg::MissileLauncher>(true);
    ASSERT_TRUE(launcher);
    ASSERT_TRUE(launcher->missile);
    vg::Missile& missile = *launcher->missile.Get();
    glm::vec3 p = run.Body().Position();
    CountingTarget& prop = Target(run, "DestructibleSmall", p + glm::vec3(3.5f, 0.5f, 18), {1, 1, 1}, true);
    CountingTarget& traffic = Target(run, "Vehicle_Traffic", p + glm::vec3(-3.5f, 0.8f, 22), {2, 1.5f, 4}, true);
    Abilities().ActivateAbility(Vehicle::Missiles, 0);
    EXPECT_TRUE(launcher->baseObject->ActiveSelf());
    double lastExplosion = -1;
    int seen = 0;
    bool launchedSeen = false, spacingOk = true;
    while (engine::Time::time < 60 && (Abilities().IsAbilityActive(Vehicle::Missiles) || missile.launched)) {
        bool was = missile.launched;
        run.world->Step();
        if (!was && missile.launched) {
            launchedSeen = true;
            if (lastExplosion >= 0 && engine::Time::time - lastExplosion < 0.5 - 1e-6) spacingOk = false;
        }
        if (missile.explosions != seen) seen = missile.explosions, lastExplosion = engine::Time::time;
        ASSERT_TRUE(Finite(missile.GetTransform().Position()));
    }
    EXPECT_TRUE(launchedSeen);
    EXPECT_GE(missile.explosions, 3) << "5 s of missiles";
    EXPECT_TRUE(spacingOk) << "the launch delay between an explosion and the next launch";
    EXPECT_GE(prop.blasts, 1);
    EXPECT_GE(traffic.explosions, 1);
    run.RunWhile(1.5, [] { return true; });
    EXPECT_FALSE(missile.launched) << "put away after the ability";
    EXPECT_EQ(missile.explosions, seen);
}

// The shield absorbs a hard hit and lets the vehicle pass props; prop collisions come back a
// second after the bubble has gone.
TEST(AbilitiesRun, ShieldAbsorbsAndPropCollisionsComeBack) {
    RunWorld run(4);
    ASSERT_TRUE(run.Launch());
    run.world->Step();
    auto* shield = run.Car().Owner().GetComponentInChildren<vg::ShieldFXController>(true);
    ASSERT_TRUE(shield);
    int vehicle = engine::Layers::NameToLayer("Vehicle"), destructible = engine::Layers::NameToLayer("Destructible");
    Abilities().ActivateAbility(Vehicle::Shield, 0);
    run.RunWhile(0.5, [] { return true; });
    EXPECT_TRUE(shield->on);
    EXPECT_TRUE(shield->mesh->ActiveSelf());
    EXPECT_TRUE(run.Car().CouldSurviveHit());
    EXPECT_TRUE(engine::Physics::GetIgnoreLayerCollision(vehicle, destructible));
    // The bubble shrinks during the last second and is gone at the end.
    while (Abilities().GetAbilityCurrentDuration(Vehicle::Shield) > 1.05f) run.world->Step();
    EXPECT_TRUE(shield->on);
    run.RunWhile(0.1, [] { return true; });
    EXPECT_FALSE(shield->on);
    EXPECT_TRUE(shield->mesh->ActiveSelf()) << "shrinking";
    while (Abilities().IsAbilityActive(Vehicle::Shield)) run.world->Step();
    EXPECT_FALSE(shield->mesh->ActiveSelf());
    // A second after the bubble turned off, at the shield's end, props collide again.
    run.RunWhile(0.1, [] { return true; });
    EXPECT_FALSE(engine::Physics::GetIgnoreLayerCollision(vehicle, destructible));

    // A crash under the shield ends the bubble at once; props collide again a second later.
    Abilities().ActivateAbility(Vehicle::Shield, 0);
    run.RunWhile(0.5, [] { return true; });
    run.Car().Crash(run.Body().Position(), glm::quat(1, 0, 0, 0), false, false);
    EXPECT_FALSE(shield->on);
    run.RunWhile(0.8, [] { return true; });
    EXPECT_TRUE(engine::Physics::GetIgnoreLayerCollision(vehicle, destructible));
    run.RunWhile(0.4, [] { return true; });
    EXPECT_FALSE(engine::Physics::GetIgnoreLayerCollision(vehicle, destructible));
    EXPECT_EQ(vg::GameManager::collisionDisableCount, 0);
}

// Armour rings show with the first point and go with the last; a crash removes the armour.
TEST(AbilitiesRun, ArmourRingsFollowThePoints) {
    RunWorld run(4);
    ASSERT_TRUE(run.Launch());
    run.world->Step();
    auto* armor = run.Car().Owner().GetComponentInChildren<vg::ArmorEffectsController>(true);
    ASSERT_TRUE(armor);
    ASSERT_FALSE(armor->armorRings.empty());
    engine::SceneObject* ring = armor->armorRings.front().Get();
    EXPECT_FALSE(ring->ActiveSelf());
    Abilities().ActivateAbility(Vehicle::Armor, 0);
    EXPECT_TRUE(ring->ActiveSelf());
    EXPECT_TRUE(run.Car().CouldSurviveHit());
    run.Car().TakeHit();
    EXPECT_FALSE(ring->ActiveSelf());
    EXPECT_EQ(Abilities().GetCurrentArmorPoints(), 0);
    Abilities().Armor().Activate(3);
    run.Car().Crash(run.Body().Position(), glm::quat(1, 0, 0, 0), false, false);
    EXPECT_EQ(Abilities().GetCurrentArmorPoints(), 0) << "a crash removes the armour";
    EXPECT_EQ(vg::GameManager::collisionDisableCount, 0);
}

namespace {

// A start where a rider thrown at 25 m/s comes to rest within seconds (on some starts the rider
// keeps creeping on the road for long: the tests of the effects that carry it far pick theirs).
constexpr int kCrashSeed = 3;

// Crashes the player's vehicle at 25 m/s with `effect` on the rider.
void CrashWith(RunWorld& run, vg::CrashEffect::Effect effect) {
    ASSERT_TRUE(run.Launch());
    run.RunWhile(1, [] { return true; });
    run.Rider().AddCrashEffect(vg::CrashEffect::Name(effect), false);
    run.Body().SetVelocity({0, 0, 25});
    run.Car().lastVelocity = {0, 0, 25};
    run.Car().crashCause = "test";
    run.Car().Crash(run.Body().Position(), glm::quat(1, 0, 0, 0), false, false);
}

}  // namespace

// The ball grows at the pelvis, carries the rider, never rolls faster than 50, lets go, shrinks
// and is put away; a second activation in the same scene runs again; the run ends on its own.
TEST(AbilitiesRun, HamsterBallCarriesTheRiderAndRunsAgain) {
    RunWorld run(kCrashSeed);
    CrashWith(run, vg::CrashEffect::HamsterBall);
    auto* ball = static_cast<vg::HamsterBall*>(vg::CrashEffect::GetEffectData(vg::CrashEffect::HamsterBall));
    ASSERT_TRUE(ball);
    EXPECT_TRUE(ball->running);
    double start = engine::Time::time;
    bool grew = false, carried = false, shrank = false;
    float maxSpeed = 0, maxScale = 0;
    while (engine::Time::time - start < 20 && ball->running) {
        run.world->Step();
        if (ball->phase == vg::HamsterBall::Phase::Growing) grew = true;
        if (ball->Carrying()) {
            carried = true;
            EXPECT_TRUE(run.Rider().pelvis->IsKinematic());
            maxSpeed = std::max(maxSpeed, ball->ballRB->Speed());
            maxScale = std::max(maxScale, ball->ballRB->GetTransform().LocalScale().x);
            EXPECT_FALSE(vg::GameManager::GetPropCollisionsEnabled());
        }
        if (ball->phase == vg::HamsterBall::Phase::Shrinking) shrank = true;
    }
    EXPECT_TRUE(grew && carried && shrank);
    EXPECT_LE(maxSpeed, 50.01f);
    EXPECT_NEAR(maxScale, 1, 0.01f);
    EXPECT_FALSE(ball->running);
    EXPECT_FALSE(run.Rider().pelvis->IsKinematic()) << "the rider is let go";
    EXPECT_TRUE(vg::GameManager::GetPropCollisionsEnabled());
    // A pickup grants the ball again to the flying rider.
    if (!run.Rider().rested) {
        vg::CrashEffect::Activate(vg::CrashEffect::HamsterBall);
        EXPECT_TRUE(ball->running) << "a second activation in the same scene";
        run.RunWhile(1.5, [] { return true; });
        EXPECT_TRUE(ball->Carrying());
    }
    EXPECT_TRUE(UntilRested(run, 30)) << "the run ends on its own";
    for (auto& l : run.Rider().limbs) EXPECT_TRUE(Finite(l->Position()));
    EXPECT_EQ(vg::GameManager::collisionDisableCount, 0);
}

// Low gravity lifts the rider and carries it forward for its duration.
TEST(AbilitiesRun, LowGravityLiftsAndCarries) {
    float plainDistance = 0, plainHeight = 0;
    {
        RunWorld plain(4);
        CrashWith(plain, vg::CrashEffect::None);
        plain.RunWhile(12, [] { return true; });
        plainDistance = vg::GameData::thrownDistance;
        plainHeight = vg::GameData::thrownHeight;
    }
    RunWorld run(4);
    CrashWith(run, vg::CrashEffect::LowGravity);
    auto* low = static_cast<vg::LowGravity*>(vg::CrashEffect::GetEffectData(vg::CrashEffect::LowGravity));
    ASSERT_TRUE(low);
    EXPECT_TRUE(low->lifting);
    EXPECT_TRUE(UntilRested(run, 40));
    EXPECT_FALSE(low->running);
    EXPECT_GT(vg::GameData::thrownHeight, plainHeight + 1) << "lifted";
    EXPECT_GT(vg::GameData::thrownDistance, plainDistance + 5) << "carried";
}

// The rocket pack climbs to about its maximum height and flies on; a missed ray reads as high.
TEST(AbilitiesRun, RocketPackClimbsToItsHeight) {
    EXPECT_EQ(vg::RocketPack::HeightFactor(false, 0, 7), -0.5f) << "nothing below is never ground";
    EXPECT_EQ(vg::RocketPack::HeightFactor(true, 0, 7), 1.0f);
    EXPECT_NEAR(vg::RocketPack::HeightFactor(true, 7 * 2.0f / 3, 7), 0, 1e-5);
    EXPECT_EQ(vg::RocketPack::HeightFactor(true, 20, 7), -0.5f);

    RunWorld run(kCrashSeed);
    CrashWith(run, vg::CrashEffect::RocketPack);
    auto* pack = static_cast<vg::RocketPack*>(vg::CrashEffect::GetEffectData(vg::CrashEffect::RocketPack));
    ASSERT_TRUE(pack);
    float top = 0;
    while (pack->flying && engine::Time::time < 60) {
        run.world->Step();
        engine::RaycastHit hit;
        glm::vec3 chest = run.Rider().mainBody->Position();
        uint32_t ground = 1u << engine::Layers::NameToLayer("Ground");
        bool clear = true;  // no limb can touch the ground from here
        if (engine::Physics::Raycast(chest, {0, -1, 0}, &hit, 100, ground, engine::QueryTriggerInteraction::Ignore)) {
            top = std::max(top, hit.distance);
            clear = hit.distance > 2.5f;
        }
        // The pack's own push: a limb striking the ground may pass the chest a kick of its own.
        if (clear) { EXPECT_LE(run.Rider().mainBody->Speed(), 42.0f) << "40, and one step of thrust"; }
    }
    EXPECT_GT(top, 3.0f) << "it climbs";
    EXPECT_LT(top, 14.0f) << "and holds about its maximum height";
    EXPECT_TRUE(UntilRested(run, 40));
}

// The bomb drops at the first rest, blasts the rider off and the run ends at the next rest.
TEST(AbilitiesRun, BombBoostBlastsTheRestingRiderOn) {
    RunWorld run(kCrashSeed);
    CrashWith(run, vg::CrashEffect::BombBoost);
    auto* bomb = static_cast<vg::BombBoost*>(vg::CrashEffect::GetEffectData(vg::CrashEffect::BombBoost));
    ASSERT_TRUE(bomb);
    double start = engine::Time::time;
    while (!bomb->firing && engine::Time::time - start < 30) run.world->Step();
    ASSERT_TRUE(bomb->firing) << "dropped at the first rest";
    EXPECT_FALSE(run.Rider().rested) << "the bomb holds the run's end";
    float before = run.Rider().mainBody->Position().z;
    while (!bomb->exploded && engine::Time::time - start < 40) run.world->Step();
    ASSERT_TRUE(bomb->exploded);
    EXPECT_FALSE(run.Rider().rested);
    run.RunWhile(0.5, [] { return true; });
    EXPECT_GT(run.Rider().mainBody->Position().z, before + 3) << "blasted forward";
    EXPECT_TRUE(UntilRested(run, 30)) << "the next rest ends the run";
}

// A pile holds the run's end for its duration and plays its sound once; a trail pours from the
// crash until the rest.
TEST(AbilitiesRun, ObjectTrailAndPile) {
    {
        RunWorld run(kCrashSeed);
        ASSERT_TRUE(run.Launch());
        vg::ObjectTrail::Init(vg::ObjectTrail::Pumpkins);
        vg::ObjectTrail* spawner = vg::ObjectTrail::instance.Get();
        ASSERT_TRUE(spawner);
        CrashWith(run, vg::CrashEffect::None);
        double firstRest = -1;
        engine::Subscription restSeen = vg::Driver::onDriverRested.Subscribe([&] {
            if (firstRest < 0) firstRest = engine::Time::time;
        });
        // The test listens only until the first rest, so as not to hold the run itself.
        while (firstRest < 0 && engine::Time::time < 40) run.world->Step();
        restSeen.Reset();
        ASSERT_TRUE(UntilRested(run, 40));
        ASSERT_GE(firstRest, 0);
        EXPECT_GE(engine::Time::time - firstRest, 5.0) << "the pile holds the end for 5 s";
        EXPECT_LE(engine::Time::time - firstRest, 7.0);
        EXPECT_EQ(spawner->soundsPlayed, 1);
        EXPECT_GE(spawner->spawned, 20);
    }
    {
        RunWorld run(kCrashSeed);
        ASSERT_TRUE(run.Launch());
        vg::ObjectTrail::Init(vg::ObjectTrail::Christmas);
        vg::ObjectTrail* spawner = vg::ObjectTrail::instance.Get();
        ASSERT_TRUE(spawner);
        CrashWith(run, vg::CrashEffect::None);
        run.RunWhile(1, [] { return true; });
        EXPECT_TRUE(spawner->spawningTrail);
        EXPECT_GE(spawner->spawned, 8) << "10 a second";
        EXPECT_LE(spawner->spawned, 12);
        ASSERT_TRUE(UntilRested(run, 40));
        EXPECT_FALSE(spawner->spawningTrail);
    }
}
