#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "RunFixture.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "run/Costume.h"
#include "run/GameManager.h"
#include "run/Wheel.h"
#include "run/looks/DriverLooks.h"
#include "run/looks/VehicleCosmetics.h"
#include "world/Motion.h"
#include "run/Cutscene.h"
#include "world/SceneSwitches.h"

namespace {

bool Finite(const glm::quat& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// A shoulder, elbow and hand along +x (upper arm 0.3, forearm `fore`) and a target.
struct Arm {
    engine::SceneObject *upper, *fore, *hand, *target;
    vg::ArmIK* ik;
    Arm(engine::testing::World& w, float foreLength) {
        upper = &w.Create("ArmLeftUpper");
        fore = &w.Create("ArmLeftLower", upper);
        fore->GetTransform().SetLocalPosition({0.3f, 0, 0});
        hand = &w.Create("HandLeft", fore);
        hand->GetTransform().SetLocalPosition({foreLength, 0, 0});
        target = &w.Create("Anchor");
        ik = &upper->AddComponent<vg::ArmIK>();
        ik->target = &target->GetTransform();
    }
};

}  // namespace

// Targets at the shoulder, inside the shortest reach, at and beyond the longest reach never give
// NaN, for arms of equal and unequal bones; beyond reach the arm straightens toward the target.
TEST(ArmIK, NeverNaNForTargetsNearAndFar) {
    struct Case {
        float fore;
        glm::vec3 target;
    } cases[] = {
        {0.3f, {0, 0, 0}},       {0.3f, {1e-7f, 0, 0}},  {0.3f, {0.1f, 0.05f, 0}}, {0.3f, {0.6f, 0, 0}},
        {0.3f, {5, 2, 1}},       {0.1f, {0.05f, 0, 0}},  {0.1f, {0.2f, 0, 0}},     {0.1f, {0, 0.35f, 0.1f}},
        {0.5f, {0.1f, 0, 0.1f}}, {0.5f, {0, 0, -3}},     {0.2f, {0.25f, 0.2f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fore) + " " + std::to_string(c.target.x) + "," + std::to_string(c.target.y));
        engine::testing::World w;
        Arm arm(w, c.fore);
        arm.target->GetTransform().SetPosition(c.target);
        arm.ik->elbowAngle = 30;
        arm.ik->Solve();
        EXPECT_TRUE(Finite(arm.upper->GetTransform().Rotation()));
        EXPECT_TRUE(Finite(arm.fore->GetTransform().Rotation()));
        glm::vec3 h = arm.hand->GetTransform().Position();
        EXPECT_TRUE(std::isfinite(h.x) && std::isfinite(h.y) && std::isfinite(h.z));
        float reach = 0.3f + c.fore;
        if (glm::length(c.target) > reach * 1.5f) {
            glm::vec3 toTarget = glm::normalize(c.target), toHand = glm::normalize(h);
            EXPECT_GT(glm::dot(toTarget, toHand), 0.98f) << "straightened toward it";
            EXPECT_NEAR(glm::length(h), reach, 0.02f);
        }
    }
    for (float d : {0.0f, 1e-9f, 0.01f, 0.3f, 0.6f, 10.0f})
        EXPECT_TRUE(std::isfinite(vg::ArmIK::ShoulderAngle(0.3f, 0.2f, d))) << d;
}

// A transition of 0 leaves the animated pose; the hand still takes the target's rotation.
TEST(ArmIK, TransitionZeroKeepsThePose) {
    engine::testing::World w;
    Arm arm(w, 0.3f);
    arm.target->GetTransform().SetPositionAndRotation({0.2f, 0.3f, 0.1f}, glm::angleAxis(0.7f, glm::vec3(0, 1, 0)));
    arm.ik->transition = 0;
    glm::quat before = arm.upper->GetTransform().Rotation();
    arm.ik->Solve();
    EXPECT_NEAR(glm::dot(before, arm.upper->GetTransform().Rotation()), 1, 1e-5);
    EXPECT_NEAR(std::abs(glm::dot(arm.hand->GetTransform().Rotation(), arm.target->GetTransform().Rotation())), 1, 1e-5);
}

// Changing the face finds the faces first; exactly one face shows afterwards.
TEST(DriverHead, OneFaceAtATime) {
    engine::testing::World w;
    auto& rider = w.Create("Rider");
    auto& head = w.Create("Head", &rider);
    for (const char* name : vg::DriverHead::kFaceNames) w.Create(name, &head);
    vg::DriverHead* h = vg::DriverHead::Of(rider);
    ASSERT_TRUE(h);
    for (int e : {1, 3, 2, 0, 3}) {
        h->ChangeExpression(static_cast<vg::DriverHead::Expression>(e));
        int shown = 0;
        for (size_t i = 0; i < 4; ++i) shown += head.Child(i)->ActiveSelf();
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(head.FindChild(vg::DriverHead::kFaceNames[e])->ActiveSelf());
        EXPECT_EQ(h->currentExpression, e);
    }
}

// Dressing copies meshes only when the part counts match; a missing record keeps the dress;
// dressing again replaces the props; faces and the head's shadow are never re-dressed.
TEST(Costume, DressesByCountKeepsDressForMissingRecord) {
    runtest::RunWorld run(3);
    ASSERT_TRUE(run.Launch());
    engine::SceneObject& rider = run.Rider().Owner();
    vg::Costume& dress = vg::Costume::Of(rider);
    EXPECT_EQ(dress.limbs.size(), 15u) << "the rig's 15 limbs, no faces, no shadow";
    engine::SceneObject* chest = dress.GetLimb(vg::Costume::Chest);
    ASSERT_TRUE(chest);
    EXPECT_EQ(chest->Name(), "Chest");
    EXPECT_EQ(dress.GetLimb(vg::Costume::FootRight)->Name(), "FootRight");
    auto* chestMesh = chest->GetComponent<engine::render::MeshFilter>();
    auto keep = chestMesh->mesh;

    auto set = vg::CostumeInfoSet::Instance();
    ASSERT_TRUE(set);
    const vg::CostumeItemInfo* other = nullptr;
    for (int i = 0; i < set->Count(); ++i)
        if (set->GetCostume(i) && set->GetCostume(i)->driver == 0 && set->GetCostume(i)->props.size() > 0) other = set->GetCostume(i);
    ASSERT_TRUE(other) << "a costume of driver 0 with props";
    dress.SetCostume(other);
    EXPECT_EQ(dress.data, other);
    EXPECT_NE(chestMesh->mesh, keep) << "re-dressed";
    EXPECT_EQ(dress.currentProps.size(), other->props.size());
    auto dressed = chestMesh->mesh;

    dress.SetCostume(-5);
    EXPECT_EQ(dress.data, other) << "a missing record keeps the current dress";
    EXPECT_EQ(chestMesh->mesh, dressed);

    // An instance with another number of parts copies nothing.
    auto& odd = run.world->Create("Odd");
    auto& part = run.world->Create("Part", &odd);
    part.AddComponent<engine::render::MeshFilter>();
    part.AddComponent<engine::render::MeshRenderer>();
    EXPECT_FALSE(dress.SetCostume(&odd));
    EXPECT_EQ(chestMesh->mesh, dressed);

    dress.SetCostume(set->GetCostume(0));
    run.world->Step();
    for (auto& p : dress.currentProps) EXPECT_FALSE(p) << "the props of the first costume are gone";
    EXPECT_EQ(dress.currentProps.size(), set->GetCostume(0)->props.size());
}

// Antennas and exhaust trails: index 0 removes, a valid index attaches, a vehicle that cannot
// carry the item or a menu's explicit index never changes the saved choice; only a saved index
// the catalogue does not hold goes back to none. "StaticFX" keeps its effects; an emitter without
// its stock effect stops the loop and leaves the rest as they were.
TEST(VehicleCosmetics, AttachKeepsTheSavedChoice) {
    runtest::RunWorld run(3);
    ASSERT_TRUE(run.Launch());
    vg::Vehicle& car = run.Car();
    engine::SceneObject* root = car.Owner().Find("Body/Antenna/Root");
    ASSERT_TRUE(root);
    vg::GameData::SetAntenna(2);
    car.InitialiseAntenna(-1);
    EXPECT_EQ(root->ChildCount(), 1u) << "the saved antenna";
    car.InitialiseAntenna(0);
    run.world->Step();
    EXPECT_EQ(root->ChildCount(), 0u);
    EXPECT_EQ(vg::GameData::GetAntenna(), 2) << "an explicit index is a preview";
    car.InitialiseAntenna(99);
    EXPECT_EQ(vg::GameData::GetAntenna(), 2);
    vg::GameData::SetAntenna(99);
    car.InitialiseAntenna(-1);
    EXPECT_EQ(vg::GameData::GetAntenna(), 0) << "a saved index the catalogue lacks";

    // A vehicle without an antenna root keeps the choice for the others.
    vg::GameData::SetAntenna(1);
    engine::SceneObject::DestroyImmediate(car.Owner().Find("Body/Antenna"));
    car.InitialiseAntenna(-1);
    EXPECT_EQ(vg::GameData::GetAntenna(), 1);

    engine::SceneObject* exhaust = car.Owner().Find("Body/FX/ExhaustFX");
    ASSERT_TRUE(exhaust);
    engine::SceneObject* pipe = exhaust->Child(0);
    ASSERT_TRUE(pipe && pipe->FindChild("Default"));
    auto& fixed = run.world->Create("StaticFX", exhaust);
    run.world->Create("Sparkle", &fixed);
    car.InitialiseExhaustFX(3);
    EXPECT_FALSE(pipe->FindChild("Default")->ActiveSelf());
    EXPECT_EQ(pipe->ChildCount(), 2u) << "stock smoke hidden, the trail attached";
    EXPECT_EQ(fixed.ChildCount(), 1u) << "StaticFX is left alone";
    car.InitialiseExhaustFX(0);
    run.world->Step();
    EXPECT_TRUE(pipe->FindChild("Default")->ActiveSelf());
    EXPECT_EQ(pipe->ChildCount(), 1u);

    vg::GameData::SetExhaustTrail(2);
    auto& bare = run.world->Create("Bare", exhaust);
    bare.SetSiblingIndex(0);
    car.InitialiseExhaustFX(-1);
    EXPECT_EQ(vg::GameData::GetExhaustTrail(), 2) << "an emitter without its stock effect keeps the choice";
    EXPECT_EQ(pipe->ChildCount(), 1u) << "and the loop stopped there";
}

// The fork follows the wheel's suspension within its limits.
TEST(VehicleCosmetics, ForkStaysBetweenItsLimits) {
    engine::testing::World w;
    auto& bike = w.Create("Bike");
    auto& upper = w.Create("Upper", &bike);
    upper.GetTransform().SetPosition({0, 1, 0});
    auto& lower = w.Create("Lower", &bike);
    auto& fork = w.Create("Fork", &bike);
    auto& wheelObject = w.Create("Wheel", &bike);
    auto& wheel = wheelObject.AddComponent<vg::Wheel>();
    auto& ctrl = bike.AddComponent<vg::BikeFrontForkSuspensionController>();
    ctrl.wheel = &wheel;
    ctrl.upperLimit = &upper.GetTransform();
    ctrl.lowerLimit = &lower.GetTransform();
    ctrl.wheelMesh = &fork.GetTransform();
    for (auto [s, y] : {std::pair{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {3.0f, 1.0f}}) {
        wheel.suspensionPosition = s;
        w.Step();
        EXPECT_NEAR(fork.GetTransform().Position().y, y, 1e-5) << s;
    }
}

namespace {

// The colour the crash debris of a vehicle object is drawn in; nothing when it has none.
std::vector<engine::render::Material*> DebrisMaterials(engine::SceneObject& vehicle) {
    std::vector<engine::render::Material*> out;
    if (engine::SceneObject* fx = vehicle.Find("Body/FX/CrashFX"))
        for (auto* ps : fx->GetComponentsInChildren<engine::render::ParticleSystem>(true))
            out.push_back(ps->SharedMaterial().get());
    return out;
}

}  // namespace

// Every vehicle's crash debris is drawn in its own paint: one material copy per vehicle, so a
// second vehicle never repaints the first one's debris.
TEST(VehicleCosmetics, CrashDebrisTakesEachVehiclesPaint) {
    runtest::RunWorld run(3);
    ASSERT_TRUE(run.Launch());
    vg::Vehicle& car = run.Car();
    auto mine = DebrisMaterials(car.Owner());
    ASSERT_FALSE(mine.empty()) << "the vehicle throws debris at a crash";
    for (auto* m : mine) {
        ASSERT_TRUE(m);
        EXPECT_EQ(m->GetColor("_Color"), car.paintColor);
    }
    for (const char* other : {"Gruvel/Vehicles/SportsCar", "Gruvel/Vehicles/Bike", "Gruvel/Vehicles/Pickup"}) {
        SCOPED_TRACE(other);
        auto t = engine::Resources::Load<engine::Template>(other);
        ASSERT_TRUE(t);
        engine::SceneObject* copy = engine::Instantiate(*t, {50, 0, 0}, glm::quat(1, 0, 0, 0));
        ASSERT_TRUE(copy);
        auto* v = copy->GetComponent<vg::Vehicle>();
        ASSERT_TRUE(v);
        EXPECT_NE(v->paintColor, car.paintColor) << "the vehicles differ in paint";
        auto theirs = DebrisMaterials(*copy);
        ASSERT_FALSE(theirs.empty());
        for (auto* m : theirs) {
            EXPECT_EQ(m->GetColor("_Color"), v->paintColor);
            EXPECT_NE(m, mine[0]);
        }
        EXPECT_EQ(mine[0]->GetColor("_Color"), car.paintColor) << "the first vehicle keeps its colour";
        engine::SceneObject::DestroyImmediate(copy);
    }
}

// The packaged stars circle over the point they follow, keep level while it moves, and fade
// their sound once when the run is over: the volume only falls, then the sound stops.
TEST(DizzyStars, FollowTheHeadAndFadeOnce) {
    engine::testing::World w;
    vg::GameManager::ResetForTests();
    auto t = engine::Resources::Load<engine::Template>("Gruvel/Effects/DizzyStars");
    ASSERT_TRUE(t);
    engine::SceneObject* stars = engine::Instantiate(*t, glm::vec3(0), glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(stars);
    auto* dizzy = stars->GetComponent<vg::DizzyStars>();
    ASSERT_TRUE(dizzy) << "the template carries its component";
    auto* sound = stars->GetComponent<engine::AudioSource>();
    ASSERT_TRUE(sound && sound->clip) << "and its sound";
    EXPECT_TRUE(sound->loop);
    EXPECT_TRUE(stars->GetComponentInChildren<vg::Rotator>()) << "the stars circle";

    auto& head = w.Create("DizzyStarsPos");
    head.GetTransform().SetPositionAndRotation({1, 2, 3}, glm::angleAxis(1.2f, glm::normalize(glm::vec3(1, 0, 1))));
    dizzy->head = &head.GetTransform();
    w.Step();
    glm::vec3 p = stars->GetTransform().Position();
    EXPECT_NEAR(glm::distance(p, glm::vec3(1, 2 + dizzy->offset, 3)), 0, 1e-4f);
    head.GetTransform().SetPosition({4, 1, 9});
    w.Step();
    EXPECT_NEAR(glm::distance(stars->GetTransform().Position(), glm::vec3(4, 1 + dizzy->offset, 9)), 0, 1e-4f);
    EXPECT_NEAR(glm::dot(stars->GetTransform().Up(), glm::vec3(0, 1, 0)), 1, 1e-4f) << "level, not tumbling with the head";
    EXPECT_FALSE(dizzy->soundFaded);
    EXPECT_EQ(sound->volume, 1);

    vg::GameManager::gameOver = true;
    float last = 1;
    int frames = 0;
    for (; frames < 200 && sound->IsPlaying(); ++frames) {
        w.Step();
        EXPECT_TRUE(dizzy->soundFaded);
        EXPECT_LE(sound->volume, last + 1e-6f) << "one fade: the volume never rises again";
        last = sound->volume;
    }
    EXPECT_FALSE(sound->IsPlaying()) << "stopped after the fade";
    EXPECT_LT(frames, 200);
    for (int i = 0; i < 30; ++i) w.Step();
    EXPECT_FALSE(sound->IsPlaying()) << "and not started again while the run stays over";
    vg::GameManager::ResetForTests();
}

// The rider at rest shows the packaged stars, which follow its stars point instead of being
// parented to the tumbling head.
TEST(DizzyStars, RiderAtRestShowsThem) {
    runtest::RunWorld run(3);
    ASSERT_TRUE(run.Launch());
    vg::Driver& rider = run.Rider();
    rider.ShowDizzyStars();
    run.world->Step();
    vg::DizzyStars* found = nullptr;
    for (engine::SceneObject* root : engine::SceneManager::GetActiveScene()->RootObjects())
        root->Visit([&](engine::SceneObject& o) {
            if (!found) found = o.GetComponent<vg::DizzyStars>();
        });
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->head);
    EXPECT_EQ(found->head->Owner().Name(), "DizzyStarsPos");
    EXPECT_NE(found->GetTransform().Parent(), found->head.Get());
    glm::vec3 want = found->head->Position() + glm::vec3(0, found->offset, 0);
    run.world->Step();
    want = found->head->Position() + glm::vec3(0, found->offset, 0);
    EXPECT_LT(glm::distance(found->GetTransform().Position(), want), 0.5f);
}

// The menu rider's head: a table of characters, targets and events.
TEST(DriverHeadLook, FollowsItsTargetUntilTheRunOrCutscene) {
    enum Stop { None, RunStarts, Cutscene };
    struct Case {
        const char* name;
        int driver;
        glm::vec3 target;
        bool hasTarget;
        Stop stop;
        float expectYaw;  // degrees, before the stop; NAN: no tracking at all
    } cases[] = {
        {"ahead right", 0, {5, 0, 5}, true, None, 45},
        {"left", 0, {-3, 0, 3}, true, None, -45},
        {"behind: over the shoulder", 0, {0.5f, 0, -10}, true, None, 80},
        {"second character never looks", 1, {5, 0, 5}, true, None, NAN},
        {"no target", 0, {0, 0, 0}, false, None, NAN},
        {"the run starts", 0, {5, 0, 5}, true, RunStarts, 45},
        {"the cutscene starts", 0, {5, 0, 5}, true, Cutscene, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vg::GameManager::ResetForTests();
        vg::GameData::current = std::make_unique<vg::GameData>();
        vg::GameData::SetDriver(c.driver);
        engine::testing::World w;
        if (c.hasTarget) w.Create("MenuTarget").GetTransform().SetPosition(c.target);
        auto& rider = w.Create("Rider");
        rider.SetActive(false);
        auto& head = w.Create("Head", &rider);
        const glm::quat rest = glm::angleAxis(glm::radians(10.0f), glm::vec3(1, 0, 0));
        head.GetTransform().SetLocalRotation(rest);
        auto& look = head.AddComponent<vg::DriverHeadLook>();
        look.targetName = "MenuTarget";
        rider.SetActive(true);
        w.Step();
        w.Step();
        auto yawOf = [&] {
            glm::vec3 f = glm::inverse(rest) * head.GetTransform().Forward();  // in the rest pose's frame
            return glm::degrees(std::atan2(f.x, f.z));
        };
        if (std::isnan(c.expectYaw)) {
            EXPECT_FALSE(look.Enabled());
            EXPECT_NEAR(std::abs(glm::dot(head.GetTransform().LocalRotation(), rest)), 1, 1e-5);
            continue;
        }
        EXPECT_TRUE(look.Enabled());
        EXPECT_NEAR(yawOf(), c.expectYaw, 1.0f);
        if (c.stop == None) continue;
        if (c.stop == RunStarts) vg::GameManager::gameStarted = true;
        else vg::Cutscene::onCutSceneStarted.Raise();
        w.Step();
        EXPECT_FALSE(look.Enabled());
        EXPECT_NEAR(std::abs(glm::dot(head.GetTransform().LocalRotation(), rest)), 1, 1e-5) << "back at rest";
        vg::GameManager::gameStarted = false;
        look.SetEnabled(true);
        w.Step();
        if (c.stop == Cutscene) {
            EXPECT_TRUE(look.Enabled()) << "re-enabled in the menu it tracks again";
        }
    }
    vg::GameManager::ResetForTests();
}

namespace {

float Signed(float degrees) { return std::remainder(degrees, 360.0f); }

}  // namespace

// On the real bike the rider takes the bike's riding animations when the run starts: a forward
// crouch that leans into the steering (left and right) and tucks in when the bike leaves the ground.
TEST(BikeRider, RidesLeansIntoTheSteeringAndTucksInTheAir) {
    runtest::RunWorld run(2, 3);
    engine::anim::Install();  // the player's animators, as the game installs them
    ASSERT_TRUE(run.Launch());
    ASSERT_TRUE(run.Car().isBike) << "vehicle 3 is the bike";
    run.RunWhile(0.5, [] { return true; });
    engine::Animator* animator = run.Rider().Animator();
    ASSERT_TRUE(animator);
    ASSERT_TRUE(run.Car().vehicleInfo && run.Car().vehicleInfo->characterAnimController);
    EXPECT_EQ(animator->controller, run.Car().vehicleInfo->characterAnimController) << "the bike's record names it";
    EXPECT_TRUE(animator->Enabled());
    EXPECT_TRUE(animator->IsInState("Riding")) << animator->CurrentStateName();
    engine::SceneObject* chest = run.Rider().Owner().Find("Pelvis/Chest");
    ASSERT_TRUE(chest);
    auto lean = [&] { return glm::vec2(Signed(chest->GetTransform().LocalEulerAngles().x), Signed(chest->GetTransform().LocalEulerAngles().z)); };
    EXPECT_GT(lean().x, 15) << "bent forward over the bars";
    EXPECT_NEAR(lean().y, 0, 3) << "upright";

    // Steered one way, then the other, then not at all (the steering value as the input manager
    // leaves it, the manager itself held still).
    ASSERT_TRUE(vg::InputManager::instance);
    vg::InputManager::instance->SetEnabled(false);
    struct Case { float steer; const char* state; float sideSign; };
    for (Case c : {Case{-1, "LeanLeft", 1}, Case{1, "LeanRight", -1}, Case{0, "Riding", 0}}) {
        SCOPED_TRACE(c.state);
        run.RunWhile(0.6, [&] {
            vg::InputManager::steeringInputValue = c.steer;
            return !run.Car().crashed;
        });
        ASSERT_FALSE(run.Car().crashed) << run.Car().crashCause;
        EXPECT_TRUE(animator->IsInState(c.state)) << animator->CurrentStateName();
        if (c.sideSign != 0) EXPECT_GT(lean().y * c.sideSign, 10) << "leaning into the turn";
        else EXPECT_NEAR(lean().y, 0, 3);
    }
    vg::InputManager::steeringInputValue = 0;

    // Lifted well clear of the road the bike is in the air for a second.
    engine::Rigidbody& body = run.Body();
    body.SetPosition(body.Position() + glm::vec3(0, 6, 0));
    run.RunWhile(0.5, [&] { return !run.Car().crashed; });
    EXPECT_TRUE(run.Car().Airborne());
    EXPECT_TRUE(animator->IsInState("Airborne")) << animator->CurrentStateName();
    EXPECT_GT(lean().x, 32) << "tucked down";
}
