/*
 * Checks that hinge, fixed and character joints hold, drive, spring and break as set up, by
 * stepping small scenes and comparing poses, angles and speeds with tolerances. A joint sits on
 * one body and ties it to connectedBody, or to the world when none is set. Most tests turn gravity
 * off so that only the joint and the test's own pushes move the body. Hinge angles and speeds are
 * in degrees, while a body's angular velocity is in radians.
 */
#include "PhysicsScene.h"
#include "engine/physics/Joint.h"

namespace physics_test {

TEST_F(PhysicsTest, HingeLimitHoldsAgainstATorque) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& door = Box("Door", {0.5f, 1, 0}, {1, 2, 0.1f}, 10);
    auto& hinge = door.AddComponent<HingeJoint>();
    // In the door's own space, so the hinge line passes through x = 0.5 - 0.5 = 0, the door's
    // edge.
    hinge.anchor = {-0.5f, 0, 0};
    hinge.axis = {0, 1, 0};
    hinge.useLimits = true;
    hinge.limits = {-30, 30};
    Steps(1);
    auto& rb = Get<Rigidbody>(door);
    float widest = 0;
    for (int i = 0; i < 150; ++i) {
        // Pushed again before each step, to keep the door pressed against the limit for all 150.
        rb.AddTorque({0, 30, 0});
        Steps(1);
        widest = std::max(widest, std::abs(hinge.Angle()));
    }
    EXPECT_GT(widest, 25.0f) << "it swung";
    EXPECT_LT(widest, 33.0f) << "and the limit held";
    glm::vec3 edge = door.GetTransform().TransformPoint({-0.5f, 0, 0});
    EXPECT_NEAR(glm::length(edge - glm::vec3(0, 1, 0)), 0, 0.02f) << "the hinge line stays put";
}

TEST_F(PhysicsTest, HingeMotorTurnsAtItsSpeed) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& wheel = Box("Wheel", {0, 0, 0}, {1, 0.2f, 1}, 2);
    auto& hinge = wheel.AddComponent<HingeJoint>();
    hinge.axis = {0, 1, 0};
    hinge.useMotor = true;
    hinge.motor = {90, 100};
    // At 0.02 s a step this is one second, so the wheel has turned at most about 90 degrees and
    // the later angle comparison stays well clear of a wrap at 180.
    Steps(50);
    EXPECT_NEAR(std::abs(Get<Rigidbody>(wheel).AngularVelocity().y), glm::radians(90.0f), 0.05f);
    EXPECT_NEAR(hinge.Velocity(), 90.0f, 3.0f) << "the motor turns the way the angle counts";
    float before = hinge.Angle();
    Steps(5);
    EXPECT_GT(hinge.Angle(), before);
}

TEST_F(PhysicsTest, BreakForceBreaksAJoint) {
    SceneObject& anchorBox = Box("Anchor", {0, 5, 0}, glm::vec3(0.5f), 1, true);
    Get<Rigidbody>(anchorBox).SetIsKinematic(true);
    SceneObject& weak = Box("Weak", {0, 4, 0}, glm::vec3(0.5f), 1);
    auto& joint = weak.AddComponent<FixedJoint>();
    joint.connectedBody = &Get<Rigidbody>(anchorBox);
    joint.breakForce = 50;
    // The joint is destroyed when it breaks, so after the pushes the test asks this handle and no
    // longer touches the reference.
    Ref<FixedJoint> ref(&joint);
    float heard = 0;
    auto sub = joint.onBreak.Subscribe([&](float f) { heard = f; });
    SceneObject& strong = Box("Strong", {3, 4, 0}, glm::vec3(0.5f), 1);
    strong.AddComponent<FixedJoint>();  // to the world, unbreakable
    Steps(50);
    EXPECT_NEAR(weak.GetTransform().Position().y, 4.0f, 0.02f) << "its weight (9.81 N) is below the break force";
    EXPECT_TRUE(ref);
    for (int i = 0; i < 5; ++i) {
        // With its weight the pull is about 210 N, over four times the break force.
        Get<Rigidbody>(weak).AddForce({0, -200, 0});
        Get<Rigidbody>(strong).AddForce({0, -200, 0});
        Steps(1);
    }
    EXPECT_FALSE(ref) << "a broken joint is destroyed";
    EXPECT_GT(heard, 50.0f);
    // 0.6 s of free fall is about 1.8 m, enough to pass from 4 to below 3.
    Steps(30);
    EXPECT_LT(weak.GetTransform().Position().y, 3.0f) << "and the body falls";
    EXPECT_NEAR(strong.GetTransform().Position().y, 4.0f, 0.05f);
}

TEST_F(PhysicsTest, CharacterJointKeepsLimbsTogetherAndApartFromEachOther) {
    Ground();
    SceneObject& chest = Box("Chest", {0, 3, 0}, {0.4f, 0.5f, 0.25f}, 15);
    SceneObject& head = Ball("Head", {0, 3.45f, 0}, 0.15f, 5);
    auto& neck = head.AddComponent<CharacterJoint>();
    neck.connectedBody = &Get<Rigidbody>(chest);
    // The neck is at y = 3.45 - 0.2 = 3.25, which is also the top of the chest, 3 + 0.25.
    neck.anchor = {0, -0.2f, 0};
    neck.axis = {0, 1, 0};
    neck.swingAxis = {1, 0, 0};
    auto& log = head.AddComponent<Recorder>();
    Get<Rigidbody>(head).SetAngularVelocity({5, 0, 0});
    Steps(200);
    glm::vec3 neckOnHead = head.GetTransform().TransformPoint({0, -0.2f, 0});
    glm::vec3 neckOnChest = chest.GetTransform().TransformPoint({0, 0.25f, 0});
    EXPECT_LT(glm::length(neckOnHead - neckOnChest), 0.05f);
    for (const Collision& c : log.enters) EXPECT_NE(c.gameObject, &chest) << "joined bodies do not collide";
    EXPECT_LT(Get<Rigidbody>(chest).Speed(), 0.1f);
}

TEST_F(PhysicsTest, JointSurvivesKinematicToggleAndLayerChange) {
    Physics::SetGravity({0, -9.81f, 0});
    SceneObject& top = Box("Top", {0, 5, 0}, glm::vec3(0.5f), 1);
    SceneObject& bottom = Box("Bottom", {0, 4, 0}, glm::vec3(0.5f), 1);
    auto& joint = bottom.AddComponent<FixedJoint>();
    joint.connectedBody = &Get<Rigidbody>(top);
    Get<Rigidbody>(top).SetIsKinematic(true);
    Steps(20);
    bottom.SetLayer(Layers::NameToLayer("Driver"));
    // Switched there and back with no step between; the joint must still hold the body 1 m below
    // its kinematic partner.
    Get<Rigidbody>(bottom).SetIsKinematic(true);
    Get<Rigidbody>(bottom).SetIsKinematic(false);
    Steps(20);
    EXPECT_NEAR(bottom.GetTransform().Position().y, 4.0f, 0.05f);
    Get<Rigidbody>(top).SetIsKinematic(false);
    Steps(20);
    // Both bodies move now, so the gap between them shows whether the joint holds, not either
    // height.
    EXPECT_NEAR(top.GetTransform().Position().y - bottom.GetTransform().Position().y, 1.0f, 0.02f)
        << "falling together";
    EXPECT_LT(top.GetTransform().Position().y, 4.5f);
}

}  // namespace physics_test

namespace physics_test {

TEST_F(PhysicsTest, HingeSpringPullsTowardsItsTarget) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& flap = Box("Flap", {0.5f, 0, 0}, {1, 0.1f, 1}, 2);
    auto& hinge = flap.AddComponent<HingeJoint>();
    hinge.anchor = {-0.5f, 0, 0};
    hinge.axis = {0, 0, 1};
    hinge.useSpring = true;
    // The last value is the target angle; a speed near zero as well shows the flap has settled
    // there and is not just swinging past.
    hinge.spring = {40, 6, 45};
    Steps(200);
    EXPECT_NEAR(hinge.Angle(), 45.0f, 2.0f);
    EXPECT_NEAR(hinge.Velocity(), 0.0f, 1.0f);
}

}  // namespace physics_test
