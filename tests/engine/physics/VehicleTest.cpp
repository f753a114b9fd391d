/*
 * Drives a four-wheeled car through the wheel colliders and checks suspension, hard landings,
 * motor and brake torque, steering and a long cruise. The car is written to disk as a JSON
 * template, and the fixture instantiates it above a long flat road. Tests set torques and angles
 * on the wheels, step the world and read the result back from the car's rigid body. The cruise
 * test adds a component that renews the torque and drag in its fixed update, so speed is governed
 * during the run.
 */
#include <filesystem>
#include <fstream>

#include "PhysicsScene.h"
#include "engine/physics/WheelCollider.h"

namespace physics_test {

namespace {
// A 1200 kg car authored as a template: body box on a child, four ray-cast wheels.
const char* kCar = R"({
  "name": "TestCar",
  "layer": "Vehicle",
  "components": [ { "type": "Rigidbody", "mass": 1200, "angularDrag": 0.05 } ],
  "children": [
    { "name": "Collision", "layer": "Vehicle", "transform": { "position": [0, 0.6, 0] },
      "components": [ { "type": "BoxCollider", "size": [1.9, 0.6, 4.3] } ] },
    { "name": "WheelFL", "layer": "Vehicle", "transform": { "position": [-0.8, 0, 1.4] },
      "components": [ { "type": "WheelCollider", "radius": 0.4, "mass": 20, "suspensionDistance": 0.25,
                        "suspensionSpring": { "spring": 35000, "damper": 4500, "targetPosition": 0.5 } } ] },
    { "name": "WheelFR", "layer": "Vehicle", "transform": { "position": [0.8, 0, 1.4] },
      "components": [ { "type": "WheelCollider", "radius": 0.4, "mass": 20, "suspensionDistance": 0.25,
                        "suspensionSpring": { "spring": 35000, "damper": 4500, "targetPosition": 0.5 } } ] },
    { "name": "WheelRL", "layer": "Vehicle", "transform": { "position": [-0.8, 0, -1.4] },
      "components": [ { "type": "WheelCollider", "radius": 0.4, "mass": 20, "suspensionDistance": 0.25,
                        "suspensionSpring": { "spring": 35000, "damper": 4500, "targetPosition": 0.5 } } ] },
    { "name": "WheelRR", "layer": "Vehicle", "transform": { "position": [0.8, 0, -1.4] },
      "components": [ { "type": "WheelCollider", "radius": 0.4, "mass": 20, "suspensionDistance": 0.25,
                        "suspensionSpring": { "spring": 35000, "damper": 4500, "targetPosition": 0.5 } } ] }
  ]
})";

std::string WriteCarTemplate() {
    std::string dir = engine::testing::MakeTempDir("vg-physics-car");
    std::ofstream(std::filesystem::path(dir) / "TestCar.json") << kCar;
    return dir;
}
}  // namespace

class VehicleTest : public ::testing::Test {
protected:
    // Must be declared before world: members are initialised in declaration order, and the world
    // takes this folder as its asset root.
    std::string assets = WriteCarTemplate();
    engine::testing::World world{StepOptions({assets})};
    SceneObject* car = nullptr;
    std::vector<WheelCollider*> wheels;  // FL, FR, RL, RR

    void SetUp() override {
        world.Step(1);
        SceneObject& ground = world.Create("Road");
        ground.SetLayer(Layers::NameToLayer("Ground"));
        // Half of the 1 m thickness down, so the road's surface is at y = 0.
        ground.GetTransform().SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().SetSize({400, 1, 2000});
        car = &world.Instantiate("res:TestCar");
        // The road spans z from -1000 to 1000; starting at -900 leaves room to drive toward +z.
        car->GetTransform().SetPosition({0, 0.6f, -900});
        // This order is relied on by index: Drive uses 2 and 3, the rear pair, and Steer uses 0
        // and 1, the front pair.
        for (const char* n : {"WheelFL", "WheelFR", "WheelRL", "WheelRR"}) wheels.push_back(&Get<WheelCollider>(*car->Find(n)));
    }
    ~VehicleTest() override { std::filesystem::remove_all(assets); }

    Rigidbody& Body() { return Get<Rigidbody>(*car); }
    void Drive(float torque) {
        wheels[2]->motorTorque = torque;
        wheels[3]->motorTorque = torque;
    }
    void Steer(float degrees) {
        wheels[0]->steerAngle = degrees;
        wheels[1]->steerAngle = degrees;
    }
};

TEST_F(VehicleTest, SuspensionHoldsTheBodyAtRestHeight) {
    world.Step(250);
    EXPECT_EQ(wheels[0]->AttachedRigidbody(), &Body());
    // Each spring carries a quarter of the weight beyond its target point.
    float compression = 0.5f * 0.25f + 1200 * 9.81f / 4 / 35000;
    // The wheels sit at the car's own height 0, so the origin rides at the remaining travel plus
    // the radius. Compression is 0.125 + 2943 / 35000 = 0.209, which leaves 0.25 + 0.4 - 0.209 =
    // 0.441.
    float expected = 0.25f + 0.4f - compression;
    EXPECT_NEAR(car->GetTransform().Position().y, expected, 0.01f);
    EXPECT_LT(Body().Speed(), 0.02f);
    for (WheelCollider* w : wheels) {
        EXPECT_TRUE(w->IsGrounded());
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        EXPECT_NEAR(hit.force, 1200 * 9.81f / 4, 30.0f);
        EXPECT_EQ(hit.collider->Owner().Name(), "Road");
        glm::vec3 pos;
        glm::quat rot;
        w->GetWorldPose(pos, rot);
        EXPECT_NEAR(pos.y, 0.4f, 0.01f) << "the wheel's centre one radius above the road";
    }
}

// Dropped hard onto the road, the suspension runs out of travel and its bump stop takes the
// rest of the fall: the tyres, never the body, meet the road.
TEST_F(VehicleTest, AHardLandingEndsOnTheBumpStopsNotTheBody) {
    world.Step(100);
    SceneObject* road = SceneObject::FindByName("Road");
    ASSERT_NE(road, nullptr);
    // Sits on the road, not the car, and is never reset: its count runs over all three drops, so
    // one touch also fails the drops after it.
    auto& log = road->AddComponent<Recorder>();
    for (float speed : {8.0f, 10.0f, 12.0f}) {
        SCOPED_TRACE(speed);
        glm::vec3 p = car->GetTransform().Position();
        // Moves only the height; x and z carry on from the last drop. The velocities are then
        // overwritten so that no drop inherits motion from the one before.
        car->GetTransform().SetPosition({p.x, 3, p.z});
        Body().SetVelocity({0, -speed, 0});
        Body().SetAngularVelocity({0, 0, 0});
        float lowest = 1e9f;
        for (int i = 0; i < 150; ++i) {
            world.Step(1);
            lowest = std::min(lowest, car->GetTransform().Position().y);
        }
        EXPECT_EQ(log.collisionEnter, 0) << "the body touched the road";
        EXPECT_NEAR(Body().Velocity().y, 0, 0.05f) << "and settles";
    }
}

TEST_F(VehicleTest, MotorTorqueAcceleratesAndAFreeWheelKeepsRolling) {
    world.Step(100);
    Drive(500);
    world.Step(100);
    glm::vec3 v = Body().Velocity();
    // Two wheels give 2 * 500 / 0.4 = 2500 N, which on 1200 kg is 2.08 m/s^2. Two seconds of that,
    // about 4.2 m/s, lies between the bounds.
    EXPECT_GT(v.z, 3.0f);
    EXPECT_LT(v.z, 6.0f) << "two wheels at 500 N m through 0.4 m give about 2 m/s^2";
    EXPECT_NEAR(v.x, 0, 0.05f);
    EXPECT_NEAR(car->GetTransform().Position().x, 0, 0.05f) << "straight without steering";
    EXPECT_GT(wheels[2]->Rpm(), 0);
    // Angular velocity times the 0.4 m radius is the speed of the tread. The front wheels get no
    // motor torque, so only the road can turn them.
    EXPECT_NEAR(wheels[0]->AngularVelocity() * 0.4f, v.z, 0.3f) << "front wheels roll with the ground";

    Drive(0);
    float before = Body().Speed();
    world.Step(100);
    EXPECT_GT(Body().Speed(), before * 0.97f) << "brake torque 0: the car cannot slow down";
    for (WheelCollider* w : wheels) w->brakeTorque = 3000;
    world.Step(100);
    EXPECT_LT(Body().Speed(), 0.5f);
}

TEST_F(VehicleTest, SteeringTurnsTheCar) {
    world.Step(100);
    // The car faces +z with its right wheels at +x, so a right turn shows as growing x.
    Body().SetVelocity({0, 0, 10});
    for (WheelCollider* w : wheels) w->brakeTorque = 0;
    Steer(10);
    world.Step(150);
    EXPECT_GT(car->GetTransform().Position().x, 1.0f) << "a positive angle turns right";
    EXPECT_GT(Body().Velocity().x, 0.5f);
    EXPECT_TRUE(wheels[0]->IsGrounded());
}

}  // namespace physics_test

namespace physics_test {

// The drive the game's vehicle applies each physics step: motor torque on the rear wheels below
// 24.5 m/s while grounded, a direct force at each driving contact, drag 0.25 above that speed.
class CruiseDrive : public Component {
public:
    static void Describe(Fields<CruiseDrive>&) {}
    // Not owned: these wheels belong to the car that carries this component.
    std::vector<WheelCollider*> driven;
    float motorTorque = 100;

protected:
    // Needs a Rigidbody on the same object, as the pointer is used unchecked.
    void FixedUpdate() override {
        auto* body = GetComponent<Rigidbody>();
        glm::vec3 v = body->Velocity();
        bool grounded = false;
        for (WheelCollider* w : driven) grounded |= w->IsGrounded();
        // 600.25 is 24.5 squared, which saves a square root. One grounded wheel is enough for
        // torque on all driven wheels. At exactly 24.5 m/s there is neither torque nor drag.
        float torque = glm::dot(v, v) < 600.25f && grounded ? motorTorque : 0;
        // Written on every step, so the drag goes back to 0 once the car is slow enough again.
        body->SetDrag(glm::dot(v, v) > 600.25f ? 0.25f : 0);
        for (WheelCollider* w : driven) {
            w->brakeTorque = 0;
            w->motorTorque = torque;
            WheelHit hit;
            // The torque figure is reused as a force in newtons: at 100, a wheel in contact adds a
            // 100 N push besides its motor torque.
            if (w->GetGroundHit(hit)) body->AddForceAtPosition(w->GetTransform().Forward() * torque, hit.point);
        }
    }
};

TEST_F(VehicleTest, LaunchedOnAGentleSlopeItCruisesForAKilometre) {
    // A 1.2 km road falling 1 degree forward.
    SceneObject& slope = world.Create("Slope");
    slope.SetLayer(Layers::NameToLayer("Ground"));
    slope.GetTransform().SetRotation(EulerToQuat({1, 0, 0}));
    slope.GetTransform().SetPosition({100, -0.5f, 0});
    slope.AddComponent<BoxCollider>().SetSize({20, 1, 1400});
    // A point on the slope's top face, 100 m in from its upper end at local z = -700.
    glm::vec3 start = slope.GetTransform().TransformPoint({0, 0.5f, -600});
    // 0.45 m is just over the 0.44 m ride height, so the car starts almost settled, tilted with
    // the slope.
    car->GetTransform().SetPositionAndRotation(start + slope.GetTransform().Up() * 0.45f, slope.GetTransform().Rotation());
    auto& drive = car->AddComponent<CruiseDrive>();
    drive.driven = {wheels[2], wheels[3]};
    world.Step(1);
    // Starts above the 24.5 m/s cut-off, so the drag acts first and the motor only once the speed
    // has dropped.
    Body().SetVelocity(car->GetTransform().Forward() * 25.0f);
    float slowest = 1e9f, fastest = 0;
    glm::vec3 from = car->GetTransform().Position();
    int steps = 0;
    // Measures the straight-line distance from the start. The step limit ends the loop if the car
    // stalls.
    while (glm::length(car->GetTransform().Position() - from) < 1000 && steps < 5000) {
        world.Step(1);
        ++steps;
        float s = Body().Speed();
        slowest = std::min(slowest, s);
        fastest = std::max(fastest, s);
    }
    EXPECT_LT(steps, 5000) << "it covered the kilometre";
    EXPECT_GT(slowest, 20.0f);
    EXPECT_LT(fastest, 30.0f);
    // The slope is centred on x = 100, so sideways drift is read in its own frame, where the
    // centre line is x = 0.
    glm::vec3 local = slope.GetTransform().InverseTransformPoint(car->GetTransform().Position());
    EXPECT_NEAR(local.x, 0, 1.0f) << "straight on the road without steering";
    EXPECT_NEAR(Body().Speed(), 24.5f, 1.0f) << "settles near the cut-off";
}

}  // namespace physics_test
