#include <gtest/gtest.h>

#include <string>

#include <glm/geometric.hpp>

#include "../run/RunFixture.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "run/VehicleAbilityManager.h"
#include "world/hazards/AnimalHazard.h"

namespace {

// A field beside the road ahead of the launched vehicle: the packaged bull, its patrol loop and
// its flee point, placed relative to the vehicle's start.
struct Field {
    runtest::RunWorld run;
    vg::AnimalHazard* animal = nullptr;
    glm::vec3 origin{0};

    explicit Field(float ahead = 55, float side = 8) {
        engine::anim::Install();  // the hit animation's event lands the ram
        EXPECT_TRUE(run.Launch());
        origin = run.Car().xForm->Position() + glm::vec3(side, -0.5f, ahead);
        auto& field = run.world->Create("Field");
        field.GetTransform().SetPosition(origin);
        run.world->Create("FleePoint", &field).GetTransform().SetLocalPosition({14, 0, 6});
        auto& points = run.world->Create("PatrolPoints", &field);
        const glm::vec3 loop[] = {{0, 0, 0}, {4, 0, -3}, {7, 0, 2}};
        for (int i = 0; i < 3; ++i) run.world->Create(std::to_string(i), &points).GetTransform().SetLocalPosition(loop[i]);
        engine::SceneObject* bull = engine::Instantiate("Gruvel/Hazards/Bull", &field);
        EXPECT_NE(bull, nullptr);
        if (bull) animal = bull->GetComponent<vg::AnimalHazard>();
        EXPECT_NE(animal, nullptr);
    }
    glm::vec3 AnimalPosition() const { return animal->GetTransform().Position(); }
};

}  // namespace

// Left alone, the bull walks its loop; the unprotected rider it notices is charged and rammed:
// the vehicle crashes, the driver is flung forward and up and the thrown distance counts.
TEST(AnimalHazard, ChargesAndRamsAnUnprotectedRider) {
    Field f;
    ASSERT_NE(f.animal, nullptr);
    bool pivoted = false, charged = false;
    f.run.RunWhile(6, [&] {
        pivoted |= f.animal->isPivoting;
        charged |= f.animal->isCharging;
        return !f.run.Car().crashed;
    });
    EXPECT_TRUE(pivoted);
    EXPECT_TRUE(charged);
    ASSERT_TRUE(f.run.Car().crashed);
    EXPECT_TRUE(f.run.Rider().wasRammed);
    engine::Rigidbody* driverBody = f.run.Rider().mainBody.Get();
    ASSERT_NE(driverBody, nullptr);
    EXPECT_GT(driverBody->Velocity().y, 5.0f);

    // After the crash it faces the vehicle once and stands still.
    f.run.world->Step();
    EXPECT_TRUE(f.animal->playerCrashed);
    glm::vec3 stood = f.AnimalPosition();
    f.run.RunWhile(3, [] { return true; });
    EXPECT_EQ(f.AnimalPosition(), stood);
    // The throw is measured: the driver flies along the bull's charge, back against the road's
    // direction, and up.
    EXPECT_LT(vg::GameData::thrownDistance, -3.0f);
    EXPECT_GT(vg::GameData::thrownHeight, 1.0f);
}

// A shield active when the rider comes near sends the bull off to its flee point, even though the
// shield ends a moment later; the rider drives on.
TEST(AnimalHazard, FleesFromAShieldedRider) {
    Field f;
    ASSERT_NE(f.animal, nullptr);
    vg::VehicleAbilityManager::instance->ActivateAbility(vg::Vehicle::Shield, 1.2f);
    bool fled = false;
    f.run.RunWhile(5, [&] {
        fled |= f.animal->isFleeing;
        return !f.run.Car().crashed;
    });
    EXPECT_TRUE(fled);
    EXPECT_FALSE(f.animal->isCharging);
    EXPECT_FALSE(f.run.Rider().wasRammed);
    glm::vec3 flee = f.origin + glm::vec3(14, 0, 6);
    EXPECT_LT(glm::distance(f.AnimalPosition(), flee), 2.0f);
}

// The rider's replay ghost is never rammed.
TEST(AnimalHazard, ARamOnAGhostDoesNothing) {
    Field f;
    ASSERT_NE(f.animal, nullptr);
    f.run.Car().bGhost = true;
    f.animal->isCharging = true;
    f.animal->CrashTarget();
    EXPECT_FALSE(f.animal->isCharging);
    EXPECT_FALSE(f.run.Car().crashed);
    EXPECT_FALSE(f.run.Rider().wasRammed);
    f.run.Car().bGhost = false;
}

// Without a run manager the bull never moves.
TEST(AnimalHazard, StandsStillWithoutARun) {
    engine::testing::World world;
    engine::anim::Install();
    auto& field = world.Create("Field");
    auto& points = world.Create("PatrolPoints", &field);
    world.Create("0", &points).GetTransform().SetLocalPosition({0, 0, 0});
    world.Create("1", &points).GetTransform().SetLocalPosition({10, 0, 0});
    engine::SceneObject* bull = engine::Instantiate("Gruvel/Hazards/Bull", &field);
    ASSERT_NE(bull, nullptr);
    world.Step();
    glm::vec3 start = bull->GetTransform().Position();
    for (int i = 0; i < 60; ++i) world.Step();
    EXPECT_EQ(bull->GetTransform().Position(), start);
}

// The field section brings its own bull: each enable of the section (a placement on the road)
// spawns a fresh one in the field's home, and recycling the section takes it away.
TEST(AnimalHazard, TheFieldSectionSpawnsAFreshBullPerPlacement) {
    engine::testing::World world;
    auto& holder = world.Create("Road");
    engine::SceneObject* section = engine::Instantiate("Gruvel/Sections/AnimalField", &holder);
    ASSERT_NE(section, nullptr);
    engine::SceneObject* home = section->Find("AnimalHome");
    ASSERT_NE(home, nullptr);
    auto bulls = [&] { return home->GetComponentsInChildren<vg::AnimalHazard>(true); };
    world.Step();
    ASSERT_EQ(bulls().size(), 1u);
    vg::AnimalHazard* first = bulls()[0];
    glm::vec3 anchor = home->Find("PatrolPoints/0")->GetTransform().Position();
    EXPECT_LT(glm::distance(first->GetTransform().Position(), anchor), 0.01f) << "it starts at its first patrol anchor";
    section->SetActive(false);
    world.Step();
    section->SetActive(true);
    world.Step();
    ASSERT_EQ(bulls().size(), 1u) << "the old bull went with the placement, a new one came";
}

// Between two placements of the field the old bull is gone and an unload of unused assets may
// come (the switch to the next run's scene does one): the next bull is built from the same mesh,
// sound and animations, kept with the template the spawner holds, not read from the disk again.
// A bull built from a template nobody keeps lets them go at the unload.
TEST(AnimalHazard, TheFieldsNextBullIsBuiltFromWhatTheLastOneUsedAcrossAnUnload) {
    engine::testing::World world;
    struct Used {
        std::weak_ptr<engine::render::Mesh> mesh;
        std::weak_ptr<engine::AudioClip> moo;
        std::weak_ptr<engine::AnimatorController> controller;
    };
    auto usedBy = [](engine::SceneObject& bull) {
        Used u;
        u.mesh = bull.Find("Model")->GetComponent<engine::render::MeshFilter>()->mesh;
        u.moo = bull.Find("Voice")->GetComponent<engine::AudioSource>()->clip;
        u.controller = bull.GetComponent<engine::Animator>()->controller;
        return u;
    };
    auto unload = [&] {
        auto op = engine::Resources::UnloadUnusedAssets();
        world.Step();
        ASSERT_TRUE(op->IsDone());
    };

    auto& holder = world.Create("Road");
    engine::SceneObject* section = engine::Instantiate("Gruvel/Sections/AnimalField", &holder);
    ASSERT_NE(section, nullptr);
    engine::SceneObject* home = section->Find("AnimalHome");
    auto bull = [&]() -> engine::SceneObject* {
        auto found = home->GetComponentsInChildren<vg::AnimalHazard>(true);
        return found.size() == 1 ? &found[0]->Owner() : nullptr;
    };
    world.Step();
    ASSERT_NE(bull(), nullptr);
    const Used first = usedBy(*bull());
    ASSERT_FALSE(first.mesh.expired() || first.moo.expired() || first.controller.expired());
    section->SetActive(false);
    world.Step();
    ASSERT_EQ(bull(), nullptr);
    unload();
    EXPECT_FALSE(first.mesh.expired()) << "kept while the section waits for its next placement";
    EXPECT_FALSE(first.moo.expired());
    EXPECT_FALSE(first.controller.expired());
    section->SetActive(true);
    world.Step();
    ASSERT_NE(bull(), nullptr);
    const Used second = usedBy(*bull());
    EXPECT_EQ(second.mesh.lock(), first.mesh.lock());
    EXPECT_EQ(second.moo.lock(), first.moo.lock());
    EXPECT_EQ(second.controller.lock(), first.controller.lock());

    // The section gone, and with it the spawner's template: the unload lets everything go.
    engine::SceneObject::Destroy(section);
    world.Step();
    unload();
    EXPECT_TRUE(first.mesh.expired());
    EXPECT_TRUE(first.moo.expired());
    EXPECT_TRUE(first.controller.expired());
}

namespace {

// The packaged field section on a straight road ahead of the launched vehicle, driven through at
// cruise speed on one lane from `back` metres before the field; a rider who steers away swerves
// off towards the far verge as soon as the bull charges. True when the bull rammed it.
bool RammedInTheField(float lane, float back, bool steersAway) {
    engine::anim::Install();
    runtest::RunWorld run;
    EXPECT_TRUE(run.Launch());
    glm::vec3 origin = run.Car().xForm->Position() + glm::vec3(300, 0, 60);
    engine::SceneObject* section = engine::Instantiate("Gruvel/Sections/AnimalField");
    EXPECT_NE(section, nullptr);
    if (!section) return false;
    section->GetTransform().SetPosition(origin);
    for (float z : {-60.0f, 90.0f, 150.0f})
        if (auto* road = engine::Instantiate("Gruvel/Sections/Straight")) road->GetTransform().SetPosition(origin + glm::vec3(0, 0, z));
    run.world->Step();
    run.Car().MoveVehicle(origin + glm::vec3(lane, 0.6f, -back), glm::quat(1, 0, 0, 0));
    run.Body().SetVelocity({0, 0, 24.5f});
    run.RunWhile(8, [&] {
        auto bulls = section->GetComponentsInChildren<vg::AnimalHazard>(true);
        if (steersAway && !bulls.empty() && (bulls[0]->isCharging || bulls[0]->hitStarted)) {
            glm::vec3 v = run.Body().Velocity();
            run.Body().SetVelocity({-5.0f, v.y, v.z});
        }
        return !run.Car().crashed && run.Body().Position().z < origin.z + 100;
    });
    bool rammed = run.Car().crashed && run.Rider().wasRammed;
    if (rammed) { EXPECT_EQ(run.Car().crashCause, "animal"); }
    return rammed;
}

}  // namespace

// The field's bull is a real threat: a rider keeping to the lane by its field is rammed wherever
// the bull was on its walk, one in the middle of the road is caught at least some of the time,
// and a rider who steers away from the charge gets past.
TEST(AnimalHazard, TheFieldsBullRamsARiderWhoKeepsOnAndMissesOneWhoSteersAway) {
    int centre = 0;
    for (float back : {0.0f, 20.0f, 45.0f}) {
        SCOPED_TRACE(back);
        EXPECT_TRUE(RammedInTheField(2.5f, back, false)) << "the lane by the field";
        centre += RammedInTheField(0, back, false);
        EXPECT_FALSE(RammedInTheField(2.5f, back, true)) << "steering away";
        EXPECT_FALSE(RammedInTheField(0, back, true)) << "steering away";
    }
    EXPECT_GE(centre, 1) << "the middle of the road is no refuge";
}
