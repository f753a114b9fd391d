#include "PhysicsScene.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/WheelCollider.h"

#include <functional>

namespace physics_test {

namespace {
// A 100 kg cart 1.2 m up with four sprung wheels at its corners, `wheelY` below its middle;
// `each` sets up wheel i's object and wheel as they are made.
struct Cart {
    SceneObject* body = nullptr;
    std::vector<WheelCollider*> wheels;
};
Cart FourWheelCart(engine::testing::World& world, float wheelY,
                   const std::function<void(int, SceneObject&, WheelCollider&)>& each = {}) {
    Cart out;
    SceneObject& cart = world.Create("Cart");
    cart.GetTransform().SetPosition({0, 1.2f, 0});
    cart.AddComponent<Rigidbody>().SetMass(100);
    cart.AddComponent<BoxCollider>().SetSize({1, 0.2f, 1});
    out.body = &cart;
    for (int i = 0; i < 4; ++i) {
        SceneObject& w = world.Create("W" + std::to_string(i), &cart);
        w.GetTransform().SetLocalPosition({i % 2 ? 0.5f : -0.5f, wheelY, i < 2 ? 0.5f : -0.5f});
        auto& wheel = w.AddComponent<WheelCollider>();
        wheel.suspensionSpring.spring = 10000;
        wheel.suspensionSpring.damper = 1500;
        if (each) each(i, w, wheel);
        out.wheels.push_back(&wheel);
    }
    return out;
}
}  // namespace

TEST_F(PhysicsTest, KinematicChildFollowsItsMovingParent) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& car = Box("Car", {0, 0, 0}, {2, 1, 4}, 1000);
    SceneObject& seat = world.Create("Seat", &car);
    seat.GetTransform().SetLocalPosition({0, 1, 0});
    SceneObject& rider = world.Create("Rider", &seat);
    auto& rb = rider.AddComponent<Rigidbody>();
    rb.SetIsKinematic(true);
    rider.AddComponent<SphereCollider>().SetRadius(0.3f);
    Get<Rigidbody>(car).SetVelocity({0, 0, 10});
    Steps(50);
    EXPECT_NEAR(car.GetTransform().Position().z, 10.0f, 0.01f);
    EXPECT_NEAR(rider.GetTransform().Position().z, 10.0f, 0.01f);
    EXPECT_NEAR(rb.WorldCenterOfMass().z, 10.0f, 0.3f) << "its body went along";
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 1, 20}, {0, 0, -1}, &hit, 100, Physics::AllLayers));
    EXPECT_EQ(hit.Object(), &rider);
    EXPECT_NEAR(hit.point.z, 10.3f, 0.25f);
}

TEST_F(PhysicsTest, ColliderScaleAndTriggerFlagChangeAtRunTime) {
    Ground();
    SceneObject& ball = Ball("Ball", {0, 2, 0}, 1);
    ball.GetTransform().SetLocalScale(glm::vec3(0.25f));
    Steps(100);
    EXPECT_NEAR(ball.GetTransform().Position().y, 0.25f, 0.02f);
    ball.GetTransform().SetLocalScale(glm::vec3(1));  // the hamster ball grows
    Steps(100);
    EXPECT_NEAR(ball.GetTransform().Position().y, 1.0f, 0.03f);

    SceneObject& post = Box("Post", {3, 0.5f, 0}, glm::vec3(1), 1, false);
    auto& log = post.AddComponent<Recorder>();
    SceneObject& box = Box("Box", {3, 3, 0});
    Steps(100);
    EXPECT_NEAR(box.GetTransform().Position().y, 1.5f, 0.02f) << "resting on the post";
    Get<BoxCollider>(post).SetIsTrigger(true);
    Steps(60);
    EXPECT_NEAR(box.GetTransform().Position().y, 0.5f, 0.02f) << "fell through the post, now a trigger";
    EXPECT_GE(log.triggerEnter, 1);
    EXPECT_EQ(log.collisionEnter, 1);
}

TEST_F(PhysicsTest, InterpolatedBodySmoothsBetweenSteps) {
    // Frames of 1/60 s against steps of 1/50 s.
    engine::testing::World* w = &world;
    w->Clock().SetFrameTime(1.0 / 60.0);
    Physics::SetGravity({0, 0, 0});
    SceneObject& box = Box("Box", {0, 0, 0});
    auto& rb = Get<Rigidbody>(box);
    rb.SetInterpolation(RigidbodyInterpolation::Interpolate);
    rb.SetVelocity({0, 0, 6});
    w->Step(3);
    std::vector<float> zs;
    for (int i = 0; i < 30; ++i) {
        w->Step(1);
        zs.push_back(box.GetTransform().Position().z);
    }
    // Every frame moves it on by about 6/60 m: no frame repeats a pose or jumps a step ahead.
    for (size_t i = 1; i < zs.size(); ++i) EXPECT_NEAR(zs[i] - zs[i - 1], 0.1f, 0.03f) << i;
    // Game code moving an interpolated body still teleports it.
    box.GetTransform().SetPosition({0, 0, 100});
    w->Step(3);
    EXPECT_NEAR(box.GetTransform().Position().z, 100.2f, 0.15f);
    EXPECT_NEAR(rb.Velocity().z, 6.0f, 1e-4f);
}

// A ragdoll's limbs are nested bodies. Each follows its own simulation between steps, whatever
// its parent's interpolated pose does to the child transforms, and none of that is taken for a
// teleport: nested, interpolated or not, they fly exactly as the same bodies side by side.
TEST_F(PhysicsTest, NestedDynamicBodiesFlyAsIfSideBySide) {
    engine::testing::World* w = &world;
    w->Clock().SetFrameTime(1.0 / 60.0);
    Physics::SetGravity({0, -9.81f, 0});
    struct Case { bool parentInterpolated, childInterpolated; };
    for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.parentInterpolated << c.childInterpolated);
        float x = c.parentInterpolated * 20.0f + c.childInterpolated * 10.0f;
        SceneObject& parent = Box("Parent", {x, 50, 0});
        SceneObject& child = Box("Child", {x, 50, 3});
        child.SetParent(&parent, true);
        SceneObject& loneParent = Box("LoneParent", {x + 5, 50, 0});
        SceneObject& loneChild = Box("LoneChild", {x + 5, 50, 3});
        auto mode = [](bool on) { return on ? RigidbodyInterpolation::Interpolate : RigidbodyInterpolation::None; };
        Get<Rigidbody>(parent).SetInterpolation(mode(c.parentInterpolated));
        Get<Rigidbody>(loneParent).SetInterpolation(mode(c.parentInterpolated));
        Get<Rigidbody>(child).SetInterpolation(mode(c.childInterpolated));
        Get<Rigidbody>(loneChild).SetInterpolation(mode(c.childInterpolated));
        Get<Rigidbody>(parent).SetVelocity({0, 4, 12});
        Get<Rigidbody>(loneParent).SetVelocity({0, 4, 12});
        Get<Rigidbody>(child).SetVelocity({0, 2, -5});
        Get<Rigidbody>(loneChild).SetVelocity({0, 2, -5});
        for (int frame = 0; frame < 90; ++frame) {
            w->Step(1);
            glm::vec3 d = child.GetTransform().Position() - loneChild.GetTransform().Position();
            ASSERT_NEAR(d.x, -5, 1e-3f) << "frame " << frame;
            ASSERT_NEAR(d.y, 0, 1e-3f) << "frame " << frame;
            ASSERT_NEAR(d.z, 0, 1e-3f) << "frame " << frame;
        }
        EXPECT_NEAR(Get<Rigidbody>(child).Velocity().y, Get<Rigidbody>(loneChild).Velocity().y, 1e-4f);
        for (SceneObject* o : {&child, &parent, &loneParent, &loneChild}) SceneObject::DestroyImmediate(o);
    }
}

}  // namespace physics_test

namespace physics_test {

TEST_F(PhysicsTest, ReparentedColliderJoinsItsNewBody) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& body = Box("Body", {0, 0, 0});
    SceneObject& plate = Box("Plate", {0, 0, 3}, glm::vec3(1), 1, false);
    Steps(1);
    EXPECT_EQ(Get<BoxCollider>(plate).AttachedRigidbody(), nullptr);
    plate.SetParent(&body);
    Get<Rigidbody>(body).SetVelocity({0, 5, 0});
    Steps(20);
    EXPECT_EQ(Get<BoxCollider>(plate).AttachedRigidbody(), &Get<Rigidbody>(body));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 2, 10}, {0, 0, -1}, &hit));
    EXPECT_EQ(hit.Object(), &plate) << "the plate moved up with the body";
    EXPECT_NEAR(hit.point.z, 3.5f, 1e-3f);
}

TEST_F(PhysicsTest, AWheelIgnoresTheCollidersItIsToldTo) {
    Ground();
    SceneObject& ramp = Box("Ghost", {0, 0.3f, 0}, {4, 0.6f, 4}, 1, false);
    Cart c = FourWheelCart(world, 0, [&](int, SceneObject&, WheelCollider& wheel) {
        Physics::IgnoreCollision(wheel, Get<BoxCollider>(ramp));
    });
    SceneObject& cart = *c.body;
    std::vector<WheelCollider*>& wheels = c.wheels;
    Physics::IgnoreCollision(Get<BoxCollider>(cart), Get<BoxCollider>(ramp));
    Steps(200);
    WheelHit hit;
    ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
    EXPECT_EQ(hit.collider->Owner().Name(), "Ground") << "the wheel looks through the ghost block";
}

// Colliders coming and going elsewhere (props placed beside the road while the car drives)
// leave a moving body alone: it keeps its Bullet object and its contacts. A collider joining the
// body itself rebuilds it, and the body then collides with its new shape.
TEST_F(PhysicsTest, ABodyIsRebuiltOnlyWhenItsOwnCollidersChange) {
    Ground();
    SceneObject& car = Box("Car", {0, 0.5f, 0}, {2, 1, 4}, 1000);
    Get<Rigidbody>(car).SetVelocity({0, 0, 5});
    Steps(10);
    auto builds = [&] { return Get<Rigidbody>(car).State().builds; };
    const uint32_t before = builds();

    SceneObject& prop = world.Create("Prop");
    prop.GetTransform().SetPosition({10, 0.5f, 0});
    prop.AddComponent<BoxCollider>();
    Steps(1);
    SceneObject::DestroyImmediate(&prop);
    Steps(1);
    EXPECT_EQ(builds(), before) << "a prop placed and taken away elsewhere left the car as it was";

    SceneObject& roofBox = world.Create("RoofBox", &car);
    roofBox.GetTransform().SetLocalPosition({0, 1.5f, 0});
    roofBox.AddComponent<BoxCollider>().SetSize({1, 1, 1});
    Steps(1);
    EXPECT_NE(builds(), before) << "a collider of its own rebuilds the body";
    RaycastHit hit;
    const glm::vec3 top = car.GetTransform().Position() + glm::vec3(0, 5, 0);
    ASSERT_TRUE(Physics::Raycast(top, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.collider, roofBox.GetComponent<BoxCollider>());
    EXPECT_NEAR(hit.point.y, car.GetTransform().Position().y + 2.0f, 0.05f);
}

}  // namespace physics_test

namespace physics_test {

// Static colliders that have stood still for a while keep the bounds they were placed with, and
// game code that then moves one (its own transform, a parent's, or its scale) finds it
// colliding where it now stands and nowhere else.
TEST_F(PhysicsTest, StaticCollidersMovedAfterStandingStillCollideWhereTheyNowStand) {
    Physics::SetGravity({0, 0, 0});
    enum class Move { None, Own, Parent, Scale, Trigger };
    struct Case {
        const char* name;
        Move move;
        bool stops;  // the ball is stopped by what moved into its path
    };
    const Case cases[] = {
        {"left beside the lane", Move::None, false},
        {"moved by its own transform", Move::Own, true},
        {"moved by its parent", Move::Parent, true},
        {"scaled into the lane", Move::Scale, true},
        {"a trigger moved into the lane", Move::Trigger, false},
    };
    struct Lane {
        SceneObject* ball;
        SceneObject* thing;  // the collider's own object
        SceneObject* moved;  // what game code moves
        Recorder* heard;
    };
    std::vector<Lane> lanes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const float x = 30.0f * static_cast<float>(i);
        Lane lane{};
        lane.ball = &Ball("Ball", {x, 0, 0});
        lane.heard = &lane.ball->AddComponent<Recorder>();
        switch (cases[i].move) {
            case Move::Parent: {
                SceneObject& rig = world.Create("Rig");
                rig.GetTransform().SetPosition({x + 5, 0, 20});
                lane.thing = &world.Create("Wall", &rig);
                lane.thing->AddComponent<BoxCollider>();
                lane.moved = &rig;
                break;
            }
            case Move::Scale:
                lane.thing = &Box("Wall", {x + 3, 0, 20}, glm::vec3(1), 1, false);
                lane.moved = lane.thing;
                break;
            case Move::Trigger:
                lane.thing = &Trigger("Gate", {x + 5, 0, 20}, glm::vec3(1));
                lane.moved = lane.thing;
                break;
            default:
                lane.thing = &Box("Wall", {x + 5, 0, 20}, glm::vec3(1), 1, false);
                lane.moved = lane.thing;
                break;
        }
        lanes.push_back(lane);
    }
    Steps(40);  // everything static has stood still for many steps
    for (size_t i = 0; i < lanes.size(); ++i) {
        Get<Rigidbody>(*lanes[i].ball).SetVelocity({0, 0, 10});
        const float x = 30.0f * static_cast<float>(i);
        switch (cases[i].move) {
            case Move::None: break;
            case Move::Scale: lanes[i].moved->GetTransform().SetLocalScale({8, 1, 1}); break;
            default: lanes[i].moved->GetTransform().SetPosition({x, 0, 20}); break;
        }
    }
    Steps(5);
    for (size_t i = 0; i < lanes.size(); ++i) {
        if (cases[i].move == Move::None || cases[i].move == Move::Scale) continue;
        const float x = 30.0f * static_cast<float>(i);
        RaycastHit hit;
        EXPECT_FALSE(Physics::Raycast({x + 5, 5, 20}, {0, -1, 0}, &hit, 10)) << cases[i].name << ": nothing where it was";
        ASSERT_TRUE(Physics::Raycast({x, 5, 20}, {0, -1, 0}, &hit, 10)) << cases[i].name;
        EXPECT_EQ(&hit.collider->Owner(), lanes[i].thing) << cases[i].name;
    }
    Steps(200);  // the ball reaches z = 20 at about step 100 and would be past 40 by now
    for (size_t i = 0; i < lanes.size(); ++i) {
        const Case& c = cases[i];
        const float z = lanes[i].ball->GetTransform().Position().z;
        if (c.stops) {
            EXPECT_LT(z, 19.1f) << c.name;
            EXPECT_GE(lanes[i].heard->collisionEnter, 1) << c.name;
        } else {
            EXPECT_GT(z, 40.0f) << c.name;
            EXPECT_EQ(lanes[i].heard->collisionEnter, 0) << c.name;
        }
        const int entered = static_cast<int>(lanes[i].heard->triggerLog.size());
        EXPECT_EQ(entered, c.move == Move::Trigger ? 2 : 0) << c.name << ": the gate's enter and exit";
    }
}

}  // namespace physics_test

namespace physics_test {

// Between steps, as props are placed and taken away, each query finds every collider on the body
// it belongs to: a new one under a body, one re-parented under it just before, and after a
// collider of the body went away, the ones that came next.
TEST_F(PhysicsTest, CollidersComingBetweenStepsJoinTheirBodiesAsTheyCome) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& car = Box("Car", {0, 0, 0}, {2, 1, 2});
    SceneObject& mirror = world.Create("Mirror", &car);
    mirror.GetTransform().SetLocalPosition({0, 0, 3});
    mirror.AddComponent<BoxCollider>();
    SceneObject& sign = Box("Sign", {6, 0, 0}, glm::vec3(1), 1, false);
    Steps(2);
    Rigidbody* body = &Get<Rigidbody>(car);
    auto hitFromAbove = [&](const glm::vec3& at) {
        RaycastHit hit;
        EXPECT_TRUE(Physics::Raycast(at + glm::vec3(0, 10, 0), {0, -1, 0}, &hit, 20)) << at.x << "," << at.z;
        return hit;
    };
    ASSERT_EQ(hitFromAbove({0, 0, 3}).rigidbody, body);

    Box("Post", {-6, 0, 0}, glm::vec3(1), 1, false);
    EXPECT_EQ(hitFromAbove({-6, 0, 0}).rigidbody, nullptr) << "a post elsewhere stands alone";
    SceneObject& lamp = world.Create("Lamp", &car);
    lamp.GetTransform().SetLocalPosition({0, 0, -3});
    lamp.AddComponent<BoxCollider>();
    RaycastHit hit = hitFromAbove({0, 0, -3});
    EXPECT_EQ(hit.Object(), &lamp);
    EXPECT_EQ(hit.rigidbody, body) << "a collider under the car is the car's at once";

    sign.SetParent(&car);
    Box("Cone", {-9, 0, 0}, glm::vec3(1), 1, false);
    hit = hitFromAbove({6, 0, 0});
    EXPECT_EQ(hit.Object(), &sign);
    EXPECT_EQ(hit.rigidbody, body) << "the sign re-parented under the car before the cone came";

    Get<BoxCollider>(mirror).SetEnabled(false);
    SceneObject& flag = world.Create("Flag", &car);
    flag.GetTransform().SetLocalPosition({3, 0, 3});
    flag.AddComponent<BoxCollider>();
    Box("Bin", {-12, 0, 0}, glm::vec3(1), 1, false);
    EXPECT_FALSE(Physics::Raycast({0, 10, 3}, {0, -1, 0}, nullptr, 20)) << "the mirror is gone";
    hit = hitFromAbove({3, 0, 3});
    EXPECT_EQ(hit.Object(), &flag);
    EXPECT_EQ(hit.rigidbody, body);
    EXPECT_EQ(hitFromAbove({-12, 0, 0}).rigidbody, nullptr);

    // The step sees the same: the car flies with its sign, lamp and flag, the bin stays.
    body->SetVelocity({0, 5, 0});
    Steps(10);
    EXPECT_EQ(hitFromAbove({6, 0, 0}).Object(), &sign);
    EXPECT_NEAR(hitFromAbove({6, 0, 0}).point.y, 1.5f, 0.05f);
    EXPECT_NEAR(hitFromAbove({3, 0, 3}).point.y, 1.5f, 0.05f);
    EXPECT_NEAR(hitFromAbove({-12, 0, 0}).point.y, 0.5f, 1e-3f);
}

// The wheels of one body cast together, yet each looks only at the layers its own layer touches.
TEST_F(PhysicsTest, WheelsOfOneBodyEachKeepTheirOwnLayers) {
    Ground();
    const int vehicle = Layers::NameToLayer("Vehicle");
    const int ground = Layers::NameToLayer("Ground");
    Physics::IgnoreLayerCollision(vehicle, ground);
    std::vector<WheelCollider*> wheels = FourWheelCart(world, -0.8f, [&](int i, SceneObject& w, WheelCollider&) {
        if (i == 0) w.SetLayer(vehicle);
    }).wheels;
    Steps(3);
    EXPECT_FALSE(wheels[0]->IsGrounded()) << "its layer does not touch the ground's";
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(wheels[i]->IsGrounded()) << i;
    Physics::IgnoreLayerCollision(vehicle, ground, false);
}

}  // namespace physics_test

namespace physics_test {

// A kinematic body the sync moves, while one of its colliders also moves on it in the same step,
// is found after the step where that collider now stands, and nowhere it was; one moved alone is
// found where it went.
TEST_F(PhysicsTest, AKinematicBodyMovedWithItsCollidersIsFoundWhereTheyNowStand) {
    Physics::SetGravity({0, 0, 0});
    SceneObject& rider = world.Create("Rider");
    rider.AddComponent<Rigidbody>().SetIsKinematic(true);
    rider.AddComponent<SphereCollider>().SetRadius(0.5f);
    SceneObject& arm = world.Create("Arm", &rider);
    arm.GetTransform().SetLocalPosition({0, 0, 1});
    arm.AddComponent<BoxCollider>();
    Steps(2);
    auto objectBelow = [](const glm::vec3& at) -> SceneObject* {
        RaycastHit hit;
        return Physics::Raycast(at + glm::vec3(0, 10, 0), {0, -1, 0}, &hit, 20) ? hit.Object() : nullptr;
    };
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        const glm::vec3 was = arm.GetTransform().Position();
        rider.GetTransform().SetPosition({3.0f * k, 0, 0});
        arm.GetTransform().SetLocalPosition({0, 0, 1.0f + 3.0f * k});
        Steps(1);
        EXPECT_EQ(objectBelow(arm.GetTransform().Position()), &arm);
        EXPECT_EQ(objectBelow(was), nullptr);
        EXPECT_EQ(objectBelow(rider.GetTransform().Position()), &rider);
    }
    const glm::vec3 armWas = arm.GetTransform().Position();
    rider.GetTransform().SetPosition({-20, 0, 0});
    Steps(1);
    EXPECT_EQ(objectBelow({-20, 0, 0}), &rider);
    EXPECT_EQ(objectBelow(arm.GetTransform().Position()), &arm);
    EXPECT_EQ(objectBelow(armWas), nullptr);
}

}  // namespace physics_test
