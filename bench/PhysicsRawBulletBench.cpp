// The physics benchmark's scene (PhysicsBenchScene.h) written on Bullet alone, as the yardstick of
// what the engine's physics layer costs on top: the same world settings, shapes (each body a
// compound, as the layer builds them), masses, joints and solver, and four wheel rays a step with
// a plain spring and drive. Per step over the same fixed number of steps.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "PhysicsBenchScene.h"

namespace {

using namespace physics_bench;

// The scene is assembled once, warmed up until it settles, and then stepped a fixed number of
// times. Each step first casts the wheel rays and applies their forces to the car, then lets
// Bullet integrate, so the forces take effect in that same step. The scene owns the shapes, bodies
// and joints, while Bullet's world holds plain pointers to them. At the end the car's position is
// reported and checked, since a figure from a car that left the road would mean nothing.
btVector3 Bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }

// Member order matters: the world is declared after the parts it is built from, and the bodies
// after the shapes they use. Destruction runs in reverse, so nothing outlives what it points to.
struct RawScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    btRigidBody* car = nullptr;
    float wheelSpin[4] = {};
    // Carried from one step to the next, as the damper needs the change in compression.
    float lastCompression[4] = {};

    RawScene() {
        // Split impulse resolves penetration separately from velocity, so overlapping bodies are
        // pushed apart without gaining speed.
        world.getSolverInfo().m_splitImpulse = 1;
        world.getSolverInfo().m_numIterations = 10;
        world.getDispatchInfo().m_useContinuous = true;
        world.setGravity({0, -9.81f, 0});
    }
    ~RawScene() {
        // Joints refer to their bodies, so they leave the world first; everything is removed
        // before the owning vectors free it.
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
        for (auto& s : statics) world.removeCollisionObject(s.get());
    }

    // The vector keeps ownership and the caller gets a plain pointer, which lets several bodies
    // share one shape.
    template <class Shape, class... Args>
    Shape* MakeShape(Args&&... args) {
        auto* s = new Shape(std::forward<Args>(args)...);
        shapes.emplace_back(s);
        return s;
    }

    btCollisionShape* Box(const glm::vec3& size) {
        glm::vec3 h = size * 0.5f;
        auto* box = MakeShape<btBoxShape>(Bt(h));
        // The margin is at most 0.04 and at most half the smallest half extent, so thin boxes keep
        // a core: a half extent of 0.05 gives 0.025, while the pelvis's 0.1 gives 0.04.
        box->setMargin(std::min(0.04f, std::min(h.x, std::min(h.y, h.z)) * 0.5f));
        return box;
    }

    void AddStatic(btCollisionShape* shape, const glm::vec3& at) {
        auto* o = new btCollisionObject();
        o->setCollisionShape(shape);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), Bt(at)));
        o->setFriction(0.6f);
        o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        statics.emplace_back(o);
        // Static objects are filtered against each other, so the touching road boxes create no
        // pairs among themselves.
        world.addCollisionObject(o, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }

    btRigidBody* AddBody(btCollisionShape* leaf, float mass, const glm::vec3& at) {
        auto* compound = MakeShape<btCompoundShape>(true, 0);
        compound->addChildShape(btTransform::getIdentity(), leaf);
        btVector3 inertia;
        // Bullet derives a compound's inertia from its bounding box, so a sphere prop gets the
        // inertia of a box of its size.
        compound->calculateLocalInertia(mass, inertia);
        // There is no motion state, so the position is set on the body itself below.
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, compound, inertia);
        auto* body = new btRigidBody(ci);
        body->setWorldTransform(btTransform(btQuaternion::getIdentity(), Bt(at)));
        body->setSleepingThresholds(0.05f, 0.05f);
        body->setDamping(0, 0.05f);
        body->setFriction(0.6f);
        bodies.emplace_back(body);
        world.addRigidBody(body);
        return body;
    }

    void Build() {
        auto* road = Box(kRoadBoxSize);
        for (int i = 0; i < kRoadBoxes; ++i) AddStatic(road, RoadBoxPosition(i));
        car = AddBody(Box(kCarShellSize), kCarMass, kCarStart + kCarShellOffset);
        // Applying a force does not wake a sleeping body in Bullet, so the car must never be put
        // to sleep.
        car->setActivationState(DISABLE_DEACTIVATION);

        btRigidBody* pelvis = AddBody(Box(kPelvisSize), kPelvisMass, kPelvisStart);
        btRigidBody* limbs[10] = {};
        // World positions of the limbs placed so far. A parent has to come before its children in
        // the table, because its position and body are read here.
        glm::vec3 at[10];
        for (int i = 0; i < 10; ++i) {
            const Limb& l = kLimbs[i];
            glm::vec3 parentAt = l.parent < 0 ? kPelvisStart : at[l.parent];
            at[i] = parentAt + l.offset;
            // Bullet's capsule height leaves out the round ends. The spine, 0.3 high with radius
            // 0.12, gets 0.06; a limb shorter than its two ends becomes 0.
            auto* capsule = MakeShape<btCapsuleShape>(l.radius, std::max(0.0f, l.height - 2 * l.radius));
            limbs[i] = AddBody(capsule, l.mass, at[i]);
            btRigidBody* parent = l.parent < 0 ? pelvis : limbs[l.parent];
            // One world point is expressed in both bodies' frames. For the spine it is 0.15 above
            // the limb's centre and 0.45 above the pelvis's. Plain subtraction works because all
            // bodies start unrotated.
            const glm::vec3 anchor = at[i] + kLimbJointAnchor;
            btTransform frameA(btQuaternion::getIdentity(), Bt(anchor - at[i]));
            btTransform frameB(btQuaternion::getIdentity(), Bt(anchor - parentAt));
            auto* joint = new btConeTwistConstraint(*limbs[i], *parent, frameA, frameB);
            joint->setLimit(glm::radians(40.0f), glm::radians(40.0f), glm::radians(70.0f), 1.0f, 0.3f, 1.0f);
            joints.emplace_back(joint);
            // The flag turns off collision between the two jointed bodies, whose shapes overlap at
            // the joint and would otherwise push each other apart.
            world.addConstraint(joint, true);
        }

        auto* propBox = Box({1, 1, 1});
        auto* propSphere = MakeShape<btSphereShape>(0.5f);
        for (int i = 0; i < kProps; ++i) AddBody(i % 2 ? propBox : propSphere, kPropMass, PropPosition(i));
    }

    // Each wheel: a ray down from its top, a spring and damper pushing up, the rear wheels' drive
    // along the car and grip against sliding sideways.
    void Wheels(float dt) {
        const btTransform& tr = car->getWorldTransform();
        const btVector3 up = tr.getBasis().getColumn(1);
        const btVector3 forward = tr.getBasis().getColumn(2);
        const btVector3 side = tr.getBasis().getColumn(0);
        constexpr float kRadius = 0.4f, kTravel = 0.25f, kSpring = 35000, kDamper = 4500;
        for (int i = 0; i < 4; ++i) {
            // The body's origin is the shell's centre, 0.6 above the car's start point, so the
            // shell offset is taken off to get the wheel in body space.
            const btVector3 top = tr * Bt(WheelOffset(i) - kCarShellOffset);
            const btVector3 bottom = top - up * (kTravel + kRadius);
            btCollisionWorld::ClosestRayResultCallback hit(top, bottom);
            world.rayTest(top, bottom, hit);
            // The ray can also meet the car itself, which must not count as ground. A wheel
            // without ground applies no force and starts its next contact from zero compression.
            if (!hit.hasHit() || hit.m_collisionObject == car) {
                lastCompression[i] = 0;
                continue;
            }
            // The part of the 0.65 m ray below the hit point. With the wheel's top 0.44 m above
            // the road, this is 0.21.
            const float raw = (kTravel + kRadius) * (1 - hit.m_closestHitFraction);
            const float rate = (raw - lastCompression[i]) / dt;
            lastCompression[i] = raw;
            // The spring is neutral at 0.125 m. A quarter of the car's weight, about 2943 N, is
            // carried at roughly 0.209 m. The lower bound keeps a rebounding wheel from pulling
            // the car down.
            const float load = std::max(0.0f, kSpring * (raw - 0.5f * kTravel) + kDamper * rate);
            // Forces act at the centre of mass's height, so they do not rock the car.
            btVector3 relative = hit.m_hitPointWorld - car->getCenterOfMassPosition();
            // Removes the offset along the car's up axis, leaving the lever arm in the plane
            // through the centre of mass.
            relative -= up * relative.dot(up);
            const btVector3 v = car->getVelocityInLocalPoint(relative);
            // Wheels 2 and 3 are the rear pair, and 300 Nm at a radius of 0.4 m gives 750 N each.
            float drive = i >= 2 ? kRearMotorTorque / kRadius : 0;
            // The force that would cancel half the sideways speed of a quarter of the car's mass
            // in one step: sliding at 0.1 m/s gives 750 N.
            const float grip = -v.dot(side) * kCarMass * 0.25f * 0.5f / dt;
            const float limit = load;  // friction coefficient of 1
            // Drive and grip are each limited by the wheel's load, so an unloaded wheel neither
            // drives nor steadies the car.
            drive = std::clamp(drive, -limit, limit);
            car->applyForce(up * load + forward * drive + side * std::clamp(grip, -limit, limit), relative);
            wheelSpin[i] += v.dot(forward) / kRadius * dt;
        }
    }

    void Step() {
        Wheels(kStep);
        // Zero substeps makes Bullet advance exactly once by the given time, without accumulating
        // or interpolating, and it clears the applied forces afterwards.
        world.stepSimulation(kStep, 0, kStep);
    }
};

void PhysicsRawBullet(benchmark::State& state) {
    RawScene scene;
    scene.Build();
    for (int i = 0; i < kWarmUpSteps; ++i) scene.Step();
    const btVector3 start = scene.car->getCenterOfMassPosition();
    for (auto _ : state) scene.Step();
    const btVector3 end = scene.car->getCenterOfMassPosition();
    state.counters["car_m"] = end.z() - start.z();
    state.counters["car_y"] = end.y();
    state.counters["car_x"] = end.x();
    // The road's surface is at height 0, so a centre below it means the car fell through or off.
    // More than 3 m sideways means it drifted from the middle.
    if (end.y() < 0 || std::abs(end.x()) > 3) state.SkipWithError("the car left the road: the scene is not stable");
}
// A fixed iteration count makes each run cover the same 30 simulated seconds, so the timings and
// the car's distance can be compared.
BENCHMARK(PhysicsRawBullet)->Unit(benchmark::kMicrosecond)->Iterations(kMeasuredSteps);

}  // namespace

BENCHMARK_MAIN();
