/*
 * Checks which enter, stay and exit messages objects receive when colliders overlap or touch, what
 * a collision reports, and what keeps a pair from interacting. A Recorder added to an object
 * counts and stores the messages; the tests move bodies with Steps and then compare its counters
 * and logs. Overlaps are reported to both sides, and a collision on a child's collider also
 * reaches the parent that holds the body. Layer rules are global, while ignored pairs and
 * collision detection are set per collider or body.
 */
#include "PhysicsScene.h"

#include <functional>

namespace physics_test {

TEST_F(PhysicsTest, TriggerHearsEnterStayAndExitAsABodyPassesThrough) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& zone = Trigger("Zone", {0, 0, 0}, {2, 2, 2});
    auto& zoneLog = zone.AddComponent<Recorder>();
    SceneObject& ball = Ball("Ball", {-5, 0, 0}, 0.25f);
    auto& ballLog = ball.AddComponent<Recorder>();
    // At 5 units/s the 100 steps carry the ball from x = -5 to 5, so it starts and ends clear of
    // the zone.
    Get<Rigidbody>(ball).SetVelocity({5, 0, 0});
    // Overlap while the centre is within 1.25 of the zone's centre: x in (-1.25, 1.25), 0.5 s.
    Steps(100);
    EXPECT_EQ(zoneLog.triggerEnter, 1);
    EXPECT_EQ(zoneLog.triggerExit, 1);
    // 0.5 s at 0.02 s per step is 25 steps; the margin covers where the steps fall relative to the
    // zone's edges.
    EXPECT_NEAR(zoneLog.triggerStay, 25, 2);
    EXPECT_EQ(ballLog.triggerEnter, 1) << "both sides hear it";
    EXPECT_EQ(ballLog.triggerExit, 1);
    // The log holds enters and exits but no stays, so the whole list can be compared to prove
    // order and count.
    EXPECT_EQ(zoneLog.triggerLog, (std::vector<std::string>{"enter:Ball", "exit:Ball"}));
    EXPECT_EQ(zoneLog.collisionEnter, 0) << "a trigger never collides";
    EXPECT_NEAR(Get<Rigidbody>(ball).Velocity().x, 5.0f, 1e-4f) << "and never pushes";
}

// A sphere trigger on an object without a body hears every kind of body that drives through it.
TEST_F(PhysicsTest, AStaticSphereTriggerHearsEveryBodyPassingThrough) {
    struct Case {
        const char* name;
        // A factory rather than an object, so each mover is created inside the loop once the
        // previous one is gone. The lambdas spell out the reference return type because a deduced
        // one would drop the reference.
        std::function<SceneObject&()> make;
    };
    const std::vector<Case> cases = {
        {"ball", [this]() -> SceneObject& { return Ball("Mover", {-6, 0, 0}, 0.25f); }},
        {"box", [this]() -> SceneObject& { return Box("Mover", {-6, 0, 0}, {1.8f, 1.2f, 4}); }},
        {"body with its collider on a child", [this]() -> SceneObject& {
             // The body is on the parent and its only collider on the child, so the trigger must
             // trace the collider back to the body above it.
             SceneObject& o = world.Create("Mover");
             o.GetTransform().SetPosition({-6, 0, 0});
             o.AddComponent<Rigidbody>().SetMass(1000);
             SceneObject& c = world.Create("Shell", &o);
             c.GetTransform().SetLocalPosition({0, 0.5f, 0});
             c.AddComponent<BoxCollider>().SetSize({1.8f, 1.2f, 4});
             return o;
         }},
        {"kinematic box", [this]() -> SceneObject& {
             SceneObject& o = Box("Mover", {-6, 0, 0});
             Get<Rigidbody>(o).SetIsKinematic(true);
             return o;
         }},
    };
    for (const Case& c : cases) {
        Physics::SetGravity({0, 0, 0});
        SceneObject& zone = world.Create("Zone");
        zone.GetTransform().SetPosition({0, 0, 0});
        auto& sphere = zone.AddComponent<SphereCollider>();
        sphere.SetRadius(1.5f);
        sphere.SetIsTrigger(true);
        auto& log = zone.AddComponent<Recorder>();
        SceneObject& mover = c.make();
        Rigidbody& body = Get<Rigidbody>(mover);
        // 12 units/s is 0.24 per step, so 80 steps take a mover from x = -6 to about 13, right
        // through the sphere and far out of it.
        if (!body.IsKinematic()) body.SetVelocity({12, 0, 0});
        for (int i = 0; i < 80; ++i) {
            // A kinematic body is driven by position instead, one target before each step, at the
            // same 0.24 per step.
            if (body.IsKinematic()) body.MovePosition(body.Position() + glm::vec3(12 * 0.02f, 0, 0));
            Steps(1);
        }
        EXPECT_EQ(log.triggerEnter, 1) << c.name;
        EXPECT_EQ(log.triggerExit, 1) << c.name;
        SceneObject::Destroy(&zone);
        SceneObject::Destroy(&mover);
        // Destroy takes effect at the end of a step, so this one clears the zone and mover before
        // the next case builds its own.
        Steps(1);
    }
}

TEST_F(PhysicsTest, TriggerNeedsABodyOnOneSide) {
    SceneObject& zone = Trigger("Zone", {0, 0, 0}, {2, 2, 2});
    auto& log = zone.AddComponent<Recorder>();
    // Zone and box overlap, but neither has a body, so this pair must stay silent.
    Box("Static", {0, 0, 0}, glm::vec3(1), 1, false);
    SceneObject& kinematic = Box("Kinematic", {0.5f, 0, 0});
    Get<Rigidbody>(kinematic).SetIsKinematic(true);
    Steps(3);
    // Being kinematic is enough to count as a body. The exact list also proves there was no entry
    // for the static box.
    EXPECT_EQ(log.triggerLog, (std::vector<std::string>{"enter:Kinematic"}));
}

// The two ways a collider can vanish while inside a trigger; they differ in when the exit arrives.
struct EndCase {
    const char* name;
    bool destroy;  // else disable the collider
};

class TriggerEndTest : public PhysicsTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TriggerEndTest, ExitWhenTheColliderInsideGoesAway) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& zone = Trigger("Zone", {0, 0, 0}, {4, 4, 4});
    auto& log = zone.AddComponent<Recorder>();
    SceneObject& ball = Ball("Ball", {0, 0, 0}, 0.25f);
    Steps(3);
    ASSERT_EQ(log.triggerEnter, 1);
    if (GetParam().destroy) {
        SceneObject::Destroy(&ball);
    } else {
        Get<SphereCollider>(ball).SetEnabled(false);
    }
    // Disabling ends the overlap at once; a destroyed object goes at the end of the frame.
    EXPECT_EQ(log.triggerExit, GetParam().destroy ? 0 : 1);
    // After this step both cases must have had their exit, and the later steps check that it is
    // not sent twice.
    Steps(1);
    EXPECT_EQ(log.triggerExit, 1);
    EXPECT_EQ(log.triggerLog.back(), "exit:Ball");
    Steps(3);
    EXPECT_EQ(log.triggerExit, 1);
    // Stays are counted only after the exit, so any increase would mean the trigger still holds
    // the departed collider.
    int stays = log.triggerStay;
    Steps(3);
    EXPECT_EQ(log.triggerStay, stays);
    // Only the disabled ball still exists here; after destruction the reference must not be used.
    if (!GetParam().destroy) {
        Get<SphereCollider>(ball).SetEnabled(true);
        Steps(2);
        EXPECT_EQ(log.triggerEnter, 2) << "enabled again inside: a new enter";
    }
}

// The last argument turns each case's name into the test name's suffix, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ends, TriggerEndTest,
                         ::testing::Values(EndCase{"Destroyed", true}, EndCase{"Disabled", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, CollisionEnterReportsRelativeVelocityImpulseAndTheFace) {
    SceneObject& ground = Ground();
    auto& groundLog = ground.AddComponent<Recorder>();
    // The body's collider sits on a child: both objects hear the collision.
    SceneObject& body = world.Create("Body");
    // Half the box plus 1.25 puts its bottom face 1.25 above the ground, which is the height used
    // for the impact speed below.
    body.GetTransform().SetPosition({0, 0.5f + 1.25f, 0});
    body.AddComponent<Rigidbody>().SetMass(2);
    auto& bodyLog = body.AddComponent<Recorder>();
    SceneObject& shell = world.Create("Shell", &body);
    shell.AddComponent<BoxCollider>();
    auto& shellLog = shell.AddComponent<Recorder>();
    // The fall takes about 0.5 s, or 25 steps; the rest leaves the body lying there long enough to
    // collect stays.
    Steps(80);
    ASSERT_EQ(bodyLog.collisionEnter, 1);
    ASSERT_EQ(shellLog.collisionEnter, 1);
    ASSERT_EQ(groundLog.collisionEnter, 1);
    const Collision& hit = bodyLog.enters.front();
    // Free fall gives sqrt(2 * 9.81 * 1.25), about 4.95 m/s. One step changes the speed by about
    // 0.2, which the tolerance of 0.35 absorbs.
    float v = std::sqrt(2 * 9.81f * 1.25f);
    EXPECT_NEAR(hit.relativeVelocity.y, v, 0.35f) << "ground minus body, before the step";
    EXPECT_NEAR(hit.relativeVelocity.x, 0, 1e-3f);
    EXPECT_EQ(hit.collider, &Get<BoxCollider>(ground));
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_EQ(hit.gameObject, &ground);
    // The body's own recorder still names the child's collider as the one that touched.
    EXPECT_EQ(hit.thisCollider, &Get<BoxCollider>(shell));
    ASSERT_FALSE(hit.contacts.empty());
    for (const ContactPoint& c : hit.contacts) {
        EXPECT_NEAR(c.normal.y, 1.0f, 1e-3f) << "out of the ground";
        EXPECT_NEAR(c.point.y, 0.0f, 0.05f) << "on the bottom face";
    }
    // Stopping mass 2 at 4.95 m/s takes an impulse of about 9.9; at least half of it must arrive
    // in the enter message.
    EXPECT_GT(hit.impulse.y, 0.5f * 2 * v) << "the ground stopped most of the fall";
    const Collision& seen = groundLog.enters.front();
    EXPECT_EQ(seen.rigidbody, &Get<Rigidbody>(body));
    // Each side sees the other relative to itself, so velocity and normal change sign for the
    // ground.
    EXPECT_NEAR(seen.relativeVelocity.y, -hit.relativeVelocity.y, 1e-4f);
    EXPECT_NEAR(seen.contacts.front().normal.y, -1.0f, 1e-3f);
    EXPECT_GT(bodyLog.collisionStay, 10) << "resting contact stays";
    EXPECT_EQ(bodyLog.collisionExit, 0);

    // At 8 m/s upwards the body is well clear of the ground after five steps, which ends the
    // contact.
    Get<Rigidbody>(body).SetVelocity({0, 8, 0});
    Steps(5);
    EXPECT_EQ(bodyLog.collisionExit, 1);
}

TEST_F(PhysicsTest, LayerMatrixAndIgnoredPairsLetBodiesThrough) {
    SceneObject& ground = Ground(0, "Ground");
    SceneObject& vehicle = Box("Vehicle", {-3, 2, 0});
    vehicle.SetLayer(Layers::NameToLayer("Vehicle"));
    SceneObject& prop = Box("Prop", {0, 2, 0});
    prop.SetLayer(Layers::NameToLayer("Prop"));
    SceneObject& ghost = Box("Ghost", {3, 2, 0});
    Physics::IgnoreLayerCollision(Layers::NameToLayer("Vehicle"), Layers::NameToLayer("Ground"));
    Physics::IgnoreCollision(Get<BoxCollider>(ghost), Get<BoxCollider>(ground));
    // Both queries swap the arguments used to set the rule, because an ignored pair has no order.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(Layers::NameToLayer("Ground"), Layers::NameToLayer("Vehicle")));
    EXPECT_TRUE(Physics::GetIgnoreCollision(Get<BoxCollider>(ground), Get<BoxCollider>(ghost)));
    // In 1.2 s a box that nothing stops falls about 7 m, from y = 2 to about -5, so -1 separates
    // it clearly from one resting at 0.5.
    Steps(60);
    EXPECT_LT(vehicle.GetTransform().Position().y, -1.0f);
    EXPECT_LT(ghost.GetTransform().Position().y, -1.0f);
    EXPECT_NEAR(prop.GetTransform().Position().y, 0.5f, 0.02f);

    // Toggled at run time: the prop on a layer that stops colliding falls; moving a body to a
    // layer that collides stops it.
    Physics::IgnoreLayerCollision(Layers::NameToLayer("Prop"), Layers::NameToLayer("Ground"));
    vehicle.GetTransform().SetPosition({-3, 2, 0});
    // The vehicle has gained nearly 12 m/s by now; without this it would keep that speed after
    // being put back.
    Get<Rigidbody>(vehicle).SetVelocity({0, 0, 0});
    vehicle.SetLayer(0);
    Steps(60);
    EXPECT_LT(prop.GetTransform().Position().y, -1.0f);
    EXPECT_NEAR(vehicle.GetTransform().Position().y, 0.5f, 0.02f);
}

// Nothing is configured here, so the values must already be in place when the test starts.
TEST_F(PhysicsTest, ProjectSettingsIgnoreTheHamsterBallPair) {
    int ball = Layers::NameToLayer("HamsterBall");
    // Stops the test before a negative index could be used as a layer.
    ASSERT_GE(ball, 0);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(ball, ball));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(ball, Layers::NameToLayer("Ground")));
    EXPECT_NEAR(Physics::Gravity().y, -9.81f, 1e-5f);
}

TEST_F(PhysicsTest, DetectCollisionsOffMeansNoContactsAndNoTriggers) {
    Ground();
    SceneObject& zone = Trigger("Zone", {0, 1, 0}, {2, 2, 2});
    auto& log = zone.AddComponent<Recorder>();
    SceneObject& box = Box("Box", {0, 3, 0});
    Get<Rigidbody>(box).SetDetectCollisions(false);
    // The box falls from y = 3 through the zone, which spans 0 to 2, and through the ground, so
    // both kinds of contact get their chance.
    Steps(60);
    EXPECT_LT(box.GetTransform().Position().y, -1.0f);
    EXPECT_EQ(log.triggerEnter, 0);
}

TEST_F(PhysicsTest, MaterialsCombineBounciness) {
    SceneObject& ground = Ground();
    PhysicMaterial bouncy;
    bouncy.bounciness = 1;
    // Maximum lets the ball's 1 win over a lower value on the ground.
    bouncy.bounceCombine = PhysicCombine::Maximum;
    SceneObject& ball = Ball("Bouncy", {0, 3, 0}, 0.5f);
    Get<SphereCollider>(ball).SetMaterial(bouncy);
    SceneObject& dull = Ball("Dull", {3, 3, 0}, 0.5f);
    (void)ground;
    float highest = 0;
    for (int i = 0; i < 80; ++i) {
        Steps(1);
        // The 2.5 m drop lasts about 36 steps, so skipping the first 46 keeps the starting height
        // of 3 from passing as a bounce.
        if (i > 45) highest = std::max(highest, ball.GetTransform().Position().y);
    }
    EXPECT_GT(highest, 2.0f) << "bounces back up";
    EXPECT_LT(dull.GetTransform().Position().y, 0.6f);
}

}  // namespace physics_test

namespace physics_test {

TEST_F(PhysicsTest, ASleepingBodyInsideATriggerStaysInside) {
    Ground();
    SceneObject& zone = Trigger("Zone", {0, 1, 0}, {4, 2, 4});
    auto& log = zone.AddComponent<Recorder>();
    SceneObject& box = Box("Box", {0, 0.5f, 0});
    // Six seconds inside the zone, long enough for the box to fall asleep.
    Steps(300);
    EXPECT_TRUE(Get<Rigidbody>(box).IsSleeping());
    int stays = log.triggerStay;
    Steps(10);
    // Exactly one stay per step is required, so sleep may neither pause the messages nor end the
    // overlap.
    EXPECT_EQ(log.triggerStay, stays + 10) << "stay every step, asleep or not";
    EXPECT_EQ(log.triggerEnter, 1);
    EXPECT_EQ(log.triggerExit, 0);
}

}  // namespace physics_test
