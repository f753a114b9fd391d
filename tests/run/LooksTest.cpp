#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "RunFixture.h"
#include "data/CostumeItemInfo.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "run/Costume.h"
#include "run/Wheel.h"
#include "run/looks/DriverLooks.h"
#include "run/looks/VehicleCosmetics.h"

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
