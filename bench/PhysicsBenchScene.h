#pragma once

// The physics benchmarks' scene, shared by the engine's benchmark and its raw Bullet twin: a road
// of 60 static boxes, a four-wheel car driving down its middle, an eleven-body ragdoll lying at
// the side and 40 dynamic props resting behind the car. Nothing leaves the road over the measured
// steps, so every step costs what a step of a run costs, whatever the step count.

#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>

namespace physics_bench {

constexpr float kStep = 0.02f;
constexpr int kWarmUpSteps = 100;  // the ragdoll and the props land and settle
constexpr int kMeasuredSteps = 1500;

constexpr int kRoadBoxes = 60;
inline glm::vec3 RoadBoxPosition(int i) { return {0, -0.5f, -200 + i * 20.0f}; }
constexpr glm::vec3 kRoadBoxSize{14, 1, 20};

constexpr glm::vec3 kCarStart{0, 0.6f, -100};
constexpr float kCarMass = 1200;
constexpr glm::vec3 kCarShellOffset{0, 0.6f, 0};
constexpr glm::vec3 kCarShellSize{1.9f, 0.6f, 4.3f};
inline glm::vec3 WheelOffset(int i) { return {i % 2 ? 0.8f : -0.8f, 0, i < 2 ? 1.4f : -1.4f}; }
constexpr float kRearMotorTorque = 300;

// Pelvis, then ten limbs, each placed relative to its parent (-1: the pelvis) and jointed to it.
constexpr glm::vec3 kPelvisStart{5, 1.1f, -100};
constexpr glm::vec3 kPelvisSize{0.35f, 0.2f, 0.2f};
constexpr float kPelvisMass = 12;
struct Limb {
    int parent;
    glm::vec3 offset;   // from the parent's origin
    float radius, height;
    float mass;
};
constexpr Limb kLimbs[10] = {
    {-1, {0, 0.3f, 0}, 0.12f, 0.3f, 8},     // 0 spine
    {0, {0, 0.32f, 0}, 0.14f, 0.34f, 8},    // 1 chest
    {1, {0, 0.3f, 0}, 0.1f, 0.22f, 4},      // 2 head
    {1, {-0.28f, 0.1f, 0}, 0.05f, 0.3f, 2}, // 3 left upper arm
    {3, {0, -0.3f, 0}, 0.045f, 0.3f, 1.5f}, // 4 left forearm
    {1, {0.28f, 0.1f, 0}, 0.05f, 0.3f, 2},  // 5 right upper arm
    {5, {0, -0.3f, 0}, 0.045f, 0.3f, 1.5f}, // 6 right forearm
    {-1, {-0.1f, -0.3f, 0}, 0.07f, 0.4f, 5},// 7 left thigh
    {7, {0, -0.42f, 0}, 0.06f, 0.4f, 4},    // 8 left shin
    {-1, {0.1f, -0.3f, 0}, 0.07f, 0.4f, 5}, // 9 right thigh
};
constexpr glm::vec3 kLimbJointAnchor{0, 0.15f, 0};  // on the limb, towards its parent

constexpr int kProps = 40;
constexpr float kPropMass = 20;
// Boxes (odd) and spheres (even) of a metre, spaced apart on the road behind the car.
inline glm::vec3 PropPosition(int i) { return {-6.0f + (i % 4) * 1.6f, 0.5f, -190.0f + (i / 4) * 4.0f}; }

}  // namespace physics_bench
