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
    std::string assets = WriteCarTemplate();
    engine::testing::World world{StepOptions({assets})};
    SceneObject* car = nullptr;
    std::vector<WheelCollider*> wheels;  // FL, FR, RL, RR

    void SetUp() override {
        world.Step(1);
        SceneObject& ground = world.Create("Road");
        ground.SetLayer(Layers::NameToLayer("Ground"));
        ground.GetTransform().SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().SetSize({400, 1, 2000});
        car = &world.Instantiate("res:TestCar");
        car->GetTransform().SetPosition({0, 0.6f, -900});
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

TEST_F(VehicleTest, MotorTorqueAcceleratesAndAFreeWheelKeepsRolling) {
    world.Step(100);
    Drive(500);
    world.Step(100);
    glm::vec3 v = Body().Velocity();
    EXPECT_GT(v.z, 3.0f);
    EXPECT_LT(v.z, 6.0f) << "two wheels at 500 N m through 0.4 m give about 2 m/s^2";
    EXPECT_NEAR(v.x, 0, 0.05f);
    EXPECT_NEAR(car->GetTransform().Position().x, 0, 0.05f) << "straight without steering";
    EXPECT_GT(wheels[2]->Rpm(), 0);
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
    Body().SetVelocity({0, 0, 10});
    for (WheelCollider* w : wheels) w->brakeTorque = 0;
    Steer(10);
    world.Step(150);
    EXPECT_GT(car->GetTransform().Position().x, 1.0f) << "a positive angle turns right";
    EXPECT_GT(Body().Velocity().x, 0.5f);
    EXPECT_TRUE(wheels[0]->IsGrounded());
}

}  // namespace physics_test
