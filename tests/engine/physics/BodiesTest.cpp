/*
 * Builds small scenes, advances them in fixed steps and compares the resulting poses and
 * velocities with values worked out by hand. The tests place objects through the shared fixture's
 * helpers, change a Rigidbody, call Steps, then read the transform or the body back. The numbers
 * fit a step of 0.02 s, so 50 steps are one second. Gravity and the time scale are global, so a
 * test that needs exact motion sets gravity to zero before it creates bodies.
 */
#include "PhysicsScene.h"

namespace physics_test {

TEST_F(PhysicsTest, BoxFallsAndRestsOnTheGround) {
    Ground();
    SceneObject& box = Box("Box", {0, 5, 0});
    // Ten steps are 0.2 s, a fall of roughly 0.2 m, so this catches the box still in the air; the
    // 200 that follow leave time to land and settle.
    Steps(10);
    EXPECT_LT(box.GetTransform().Position().y, 5.0f) << "gravity pulls it down";
    Steps(200);
    glm::vec3 p = box.GetTransform().Position();
    // The ground surface is at y = 0 and the box is 1 high, so its centre rests at half its
    // height.
    EXPECT_NEAR(p.y, 0.5f, 0.02f);
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    EXPECT_LT(Get<Rigidbody>(box).Speed(), 0.05f);
}

TEST_F(PhysicsTest, RestingHeightFollowsTheShape) {
    struct Case {
        const char* name;
        float expectedCentre;
    };
    Ground();
    SceneObject& sphere = Ball("Sphere", {-4, 3, 0}, 0.3f);
    SceneObject& capsule = world.Create("Capsule");
    capsule.GetTransform().SetPosition({4, 3, 0});
    capsule.AddComponent<Rigidbody>();
    auto& cap = capsule.AddComponent<CapsuleCollider>();
    cap.SetRadius(0.25f);
    cap.SetHeight(2);
    // Lying down, the capsule rests on its radius, 0.25. Standing along y with height 2 its centre
    // would be at 1, so the check below also proves the direction took effect.
    cap.SetDirection(0);  // lying along x
    SceneObject& tall = Box("Tall", {0, 4, 4}, {0.5f, 2, 0.5f});
    Steps(250);
    EXPECT_NEAR(sphere.GetTransform().Position().y, 0.3f, 0.02f);
    EXPECT_NEAR(capsule.GetTransform().Position().y, 0.25f, 0.02f);
    EXPECT_NEAR(tall.GetTransform().Position().y, 1.0f, 0.02f);
}

TEST_F(PhysicsTest, StackedBoxesFallAsleep) {
    Ground();
    std::vector<SceneObject*> boxes;
    // The extra 0.001 per level starts the boxes at 0.5, 1.501 and 2.502, with tiny gaps instead
    // of overlaps that the solver would have to push apart.
    for (int i = 0; i < 3; ++i) boxes.push_back(&Box("Box" + std::to_string(i), {0, 0.5f + i * 1.001f, 0}));
    Steps(400);
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_TRUE(Get<Rigidbody>(*boxes[i]).IsSleeping()) << i;
        EXPECT_NEAR(boxes[i]->GetTransform().Position().y, 0.5f + i, 0.05f) << i;
    }
    // An impulse of 50 on a mass of 1 gives about 50 m/s, or 1 m per step. It must wake the body
    // at once, before any step runs; two steps then lift it from 2.5 to well above 2.6.
    Get<Rigidbody>(*boxes[2]).AddForce({0, 50, 0}, ForceMode::Impulse);
    EXPECT_FALSE(Get<Rigidbody>(*boxes[2]).IsSleeping());
    Steps(2);
    EXPECT_GT(boxes[2]->GetTransform().Position().y, 2.6f);
}

TEST_F(PhysicsTest, ContinuousDetectionStopsAFastSphereAtAThinWall) {
    Physics::SetGravity({0, 0, 0});
    Box("Wall", {0, 0, 10}, {10, 10, 0.05f}, 1, false);
    // At 400 m/s the ball covers 8 units per step, from z = 8 to z = 16, so its discrete positions
    // never touch the wall at 10, which is only 0.05 thick.
    auto shoot = [&](CollisionDetectionMode mode, const std::string& name) {
        SceneObject& ball = Ball(name, {0, 0, 0}, 0.1f);
        auto& rb = Get<Rigidbody>(ball);
        rb.SetCollisionDetection(mode);
        rb.SetVelocity({0, 0, 400});
        Steps(10);
        float z = ball.GetTransform().Position().z;
        // The position is copied out first because the ball is gone after this call. Removing it
        // at once gives the second shot a scene without the first ball.
        SceneObject::DestroyImmediate(&ball);
        return z;
    };
    EXPECT_GT(shoot(CollisionDetectionMode::Discrete, "Discrete"), 10.0f) << "discrete steps jump the wall";
    EXPECT_LT(shoot(CollisionDetectionMode::Continuous, "Continuous"), 10.0f);
}

TEST_F(PhysicsTest, ForceModesChangeVelocityAsDocumented) {
    Physics::SetGravity({0, 0, 0});
    const float dt = Time::fixedDeltaTime;
    struct Case {
        ForceMode mode;
        float mass;
        float expected;  // velocity after one step from a push of 10
    };
    // With a push of 10, mass 2 and a step of 0.02 s the results are 0.1, 0.2, 5 and 10. The mass
    // differs from 1 so that modes which divide by it can be told from those which do not.
    const Case cases[] = {
        {ForceMode::Force, 2, 10 * dt / 2},
        {ForceMode::Acceleration, 2, 10 * dt},
        {ForceMode::Impulse, 2, 10.0f / 2},
        {ForceMode::VelocityChange, 2, 10},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Boxes stand 5 apart along x and are pushed along z, so earlier ones, still drifting,
        // cannot touch later ones.
        SceneObject& box = Box("Box" + std::to_string(i), {i * 5.0f, 0, 0}, glm::vec3(1), c.mass);
        Steps(1);
        auto& rb = Get<Rigidbody>(box);
        rb.AddForce({0, 0, 10}, c.mode);
        Steps(1);
        EXPECT_NEAR(rb.Velocity().z, c.expected, 1e-4f) << "mode " << static_cast<int>(c.mode);
        // No new push is given here. A force that was kept would add its share again, for example
        // 0.2 instead of 0.1 in the first case.
        Steps(1);
        EXPECT_NEAR(rb.Velocity().z, c.expected, 1e-4f) << "forces are cleared after the step";
        ++i;
    }
}

TEST_F(PhysicsTest, DragAndAngularLimitWorkPerStep) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& box = Box("Box", {0, 0, 0});
    auto& rb = Get<Rigidbody>(box);
    rb.SetDrag(0.5f);
    rb.SetAngularDrag(0);
    rb.SetVelocity({0, 0, 10});
    rb.SetAngularVelocity({0, 50, 0});
    // Read before any step, so the limit has to be applied when the velocity is set: 50 becomes 7.
    EXPECT_NEAR(glm::length(rb.AngularVelocity()), 7.0f, 1e-4f) << "7 rad/s by default";
    Steps(1);
    // Drag scales velocity by 1 - drag * step, here 10 * 0.99 = 9.9.
    EXPECT_NEAR(rb.Velocity().z, 10 * (1 - 0.5f * Time::fixedDeltaTime), 1e-3f);
    rb.SetMaxAngularVelocity(20);
    // The earlier value was already cut to 7, so raising the limit is not enough and the spin must
    // be set again.
    rb.SetAngularVelocity({0, 50, 0});
    Steps(1);
    EXPECT_NEAR(glm::length(rb.AngularVelocity()), 20.0f, 1e-3f);
}

TEST_F(PhysicsTest, GravityPerBodyAndFrozenAxes) {
    Physics::SetGravity({0, -9.81f, 0});
    SceneObject& floating = Box("Floating", {0, 5, 0});
    Get<Rigidbody>(floating).SetUseGravity(false);
    SceneObject& frozen = Box("Frozen", {5, 5, 0});
    Get<Rigidbody>(frozen).SetConstraints(RigidbodyConstraints::FreezePositionY);
    Get<Rigidbody>(frozen).SetVelocity({1, 0, 0});
    SceneObject& falling = Box("Falling", {10, 5, 0});
    // One second without any ground: the free box drops about 5 m, while the frozen one slides 1 m
    // along x, which shows that only its y axis is locked.
    Steps(50);
    EXPECT_NEAR(floating.GetTransform().Position().y, 5.0f, 1e-4f);
    EXPECT_NEAR(frozen.GetTransform().Position().y, 5.0f, 1e-4f);
    EXPECT_NEAR(frozen.GetTransform().Position().x, 6.0f, 0.05f);
    EXPECT_LT(falling.GetTransform().Position().y, 0.5f);
    Get<Rigidbody>(floating).SetUseGravity(true);
    // Switching gravity back on must act on a body that has hovered for a second; ten steps drop
    // it about 0.2 m.
    Steps(10);
    EXPECT_LT(floating.GetTransform().Position().y, 4.9f);
}

TEST_F(PhysicsTest, KinematicMovePositionSweepsAndPushes) {
    Ground();
    SceneObject& pusher = Box("Pusher", {0, 0.5f, 0});
    auto& k = Get<Rigidbody>(pusher);
    k.SetIsKinematic(true);
    SceneObject& crate = Box("Crate", {1.6f, 0.5f, 0});
    Steps(5);
    const float dt = Time::fixedDeltaTime;
    for (int i = 0; i < 100; ++i) {
        // Each target starts from the position reached so far, 0.04 further on, so 100 steps add
        // up to 4 units.
        k.MovePosition(k.Position() + glm::vec3(2 * dt, 0, 0));
        Steps(1);
    }
    EXPECT_NEAR(pusher.GetTransform().Position().x, 4.0f, 0.01f);
    EXPECT_NEAR(k.Velocity().x, 2.0f, 0.05f) << "a kinematic move has a velocity";
    // Both boxes are 1 wide, so a crate in contact has its centre near 5. The looser bound still
    // rules out a crate left at 1.6 or passed through.
    EXPECT_GT(crate.GetTransform().Position().x, 4.4f) << "the crate was pushed ahead";
    EXPECT_NEAR(pusher.GetTransform().Position().y, 0.5f, 1e-4f) << "gravity does not move it";
}

TEST_F(PhysicsTest, KinematicToggleKeepsTheBodyUsable) {
    Ground();
    SceneObject& box = Box("Box", {0, 3, 0});
    auto& rb = Get<Rigidbody>(box);
    rb.SetIsKinematic(true);
    Steps(30);
    EXPECT_NEAR(box.GetTransform().Position().y, 3.0f, 1e-4f);
    box.GetTransform().SetPosition({0, 2, 0});  // a kinematic body follows its transform
    Steps(2);
    EXPECT_NEAR(box.GetTransform().Position().y, 2.0f, 1e-4f);
    rb.SetIsKinematic(false);
    // Clears any velocity from the kinematic phase, so the 1.5 m drop to the resting height starts
    // from standstill.
    rb.SetVelocity({0, 0, 0});
    Steps(150);
    EXPECT_NEAR(box.GetTransform().Position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsTest, TeleportByAWorldShiftKeepsVelocity) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& root = world.Create("Root");
    // The sled is shifted through its parent and the loose box directly, so both ways of
    // teleporting a body are covered.
    SceneObject& sled = world.Create("Sled", &root);
    sled.GetTransform().SetLocalPosition({0, 0, 30000});
    sled.AddComponent<Rigidbody>();
    sled.AddComponent<BoxCollider>();
    SceneObject& loose = Box("Loose", {5, 0, 30000});
    Get<Rigidbody>(sled).SetVelocity({0, 0, 10});
    Get<Rigidbody>(loose).SetVelocity({0, 0, 10});
    Steps(10);
    float before = sled.GetTransform().Position().z;
    EXPECT_NEAR(before, 30002.0f, 0.01f);
    // The world shift moves the root back; a loose body is moved directly.
    root.GetTransform().SetPosition(root.GetTransform().Position() - glm::vec3(0, 0, 25000));
    loose.GetTransform().SetPosition(loose.GetTransform().Position() - glm::vec3(0, 0, 25000));
    Steps(10);
    // Ten steps at 10 m/s add 2 units: 30000 to 30002, shifted to 5002, then on to 5004. Taking
    // the shift for motion would show up in the velocities below.
    EXPECT_NEAR(sled.GetTransform().Position().z, 5004.0f, 0.01f);
    EXPECT_NEAR(loose.GetTransform().Position().z, 5004.0f, 0.01f);
    EXPECT_NEAR(Get<Rigidbody>(sled).Velocity().z, 10.0f, 1e-4f);
    EXPECT_NEAR(Get<Rigidbody>(loose).Velocity().z, 10.0f, 1e-4f);
}

TEST_F(PhysicsTest, DynamicChildKeepsItsSimulatedPoseWhenItsParentMoves) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& parent = Box("Parent", {0, 0, 0});
    SceneObject& child = world.Create("Child", &parent);
    child.GetTransform().SetLocalPosition({0, 0, 3});
    child.AddComponent<Rigidbody>();
    child.AddComponent<SphereCollider>().SetRadius(0.2f);
    Get<Rigidbody>(parent).SetVelocity({5, 0, 0});
    Steps(20);
    EXPECT_NEAR(parent.GetTransform().Position().x, 2.0f, 0.01f);
    // The parent moves 5 m/s * 0.4 s = 2 units. For the child to stay at world x = 0, its local x
    // has to become about -2.
    EXPECT_NEAR(child.GetTransform().Position().x, 0.0f, 1e-3f) << "the dynamic child stays where it was";
    EXPECT_NEAR(child.GetTransform().Position().z, 3.0f, 1e-3f);
}

TEST_F(PhysicsTest, TimeScaleZeroRunsNoStep) {
    Ground();
    SceneObject& box = Box("Box", {0, 5, 0});
    Steps(5);
    float y = box.GetTransform().Position().y;
    Time::timeScale = 0;
    world.Step(30);
    // Compared exactly, since even one step would change the height of a falling box.
    EXPECT_EQ(box.GetTransform().Position().y, y);
    // The time scale is global; setting it back also lets the last steps show that the fall
    // resumes.
    Time::timeScale = 1;
    world.Step(5);
    EXPECT_LT(box.GetTransform().Position().y, y);
}

TEST_F(PhysicsTest, ExplosionFallsOffWithDistance) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& near = Box("Near", {2.5f, 0, 0});
    SceneObject& far = Box("Far", {6.5f, 0, 0});
    SceneObject& outside = Box("Outside", {12, 0, 0});
    Steps(1);
    for (SceneObject* o : {&near, &far, &outside})
        Get<Rigidbody>(*o).AddExplosionForce(100, {0, 0, 0}, 10, 0, ForceMode::Impulse);
    // One step is enough to apply the impulse, and short enough that the near box, moving 1.6
    // units at 80 m/s, does not reach the far one 3 units ahead.
    Steps(1);
    // Nearest points at 2 and 6 from the centre: impulse 100 * (1 - d / 10).
    EXPECT_NEAR(Get<Rigidbody>(near).Velocity().x, 80.0f, 0.5f);
    EXPECT_NEAR(Get<Rigidbody>(far).Velocity().x, 40.0f, 0.5f);
    // Its nearest point is 11.5 away, beyond the radius of 10, so the velocity must be exactly
    // zero.
    EXPECT_EQ(Get<Rigidbody>(outside).Velocity(), glm::vec3(0));
}

TEST_F(PhysicsTest, CentreOfMassIsSettableAndRestorable) {
    Physics::SetGravity({0, 0, 0});
    // The body has no collider of its own; its centre of mass comes from the child's box one unit
    // up.
    SceneObject& body = world.Create("Body");
    auto& rb = body.AddComponent<Rigidbody>();
    SceneObject& part = world.Create("Part", &body);
    part.GetTransform().SetLocalPosition({0, 1, 0});
    part.AddComponent<BoxCollider>();
    Steps(1);
    EXPECT_NEAR(rb.CenterOfMass().y, 1.0f, 1e-4f) << "the colliders' own centre";
    rb.SetCenterOfMass({0, -0.5f, 0});
    // The body sits unrotated at the origin, so the local and world centres have the same numbers.
    EXPECT_NEAR(rb.WorldCenterOfMass().y, -0.5f, 1e-4f);
    EXPECT_NEAR(part.GetTransform().Position().y, 1.0f, 1e-4f) << "moving the centre moves nothing visible";
    rb.ResetCenterOfMass();
    EXPECT_NEAR(rb.WorldCenterOfMass().y, 1.0f, 1e-4f);
}

}  // namespace physics_test
