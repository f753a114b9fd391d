/*
 * Drops an eleven-body ragdoll onto the ground and checks that it comes to rest with its joints
 * intact. The rig is a constant table; the test walks it once to build nested scene objects,
 * giving them a body, a collider and, below the root, a joint to the parent's body. It then throws
 * them forward together and lets the simulation run. The built objects are kept by name in a map,
 * which serves first to find parents and later to measure height, speed and joint drift.
 */
#include "PhysicsScene.h"
#include "engine/physics/Joint.h"

namespace physics_test {

namespace {
struct Limb {
    const char* name;
    const char* parent;  // "" for the root
    glm::vec3 local;     // position under the parent
    float mass;
    char shape;          // 'b' box, 's' sphere, 'x' / 'y' capsule along x / y
    glm::vec3 size;      // box size, or (radius, height, 0)
    char joint;          // 'c' character, 'h' hinge, 0 none
    glm::vec3 anchor;    // joint point in the limb's frame
    // Runs along the limb for character joints and across it for hinges. The two elbows have
    // opposite signs, so one 0 to 130 degree range serves both mirrored arms.
    glm::vec3 axis;
};

// The rider's rig: eleven bodies of about 69 kg.
const Limb kRig[] = {
    {"Pelvis", "", {0, 3, 0}, 12, 'b', {0.35f, 0.2f, 0.2f}, 0, {}, {}},
    {"Chest", "Pelvis", {0, 0.35f, 0}, 15, 'b', {0.4f, 0.4f, 0.22f}, 'c', {0, -0.2f, 0}, {0, 1, 0}},
    {"Head", "Chest", {0, 0.35f, 0}, 5, 's', {0.12f, 0, 0}, 'c', {0, -0.13f, 0}, {0, 1, 0}},
    {"ArmLeftUpper", "Chest", {-0.32f, 0.12f, 0}, 2.5f, 'x', {0.06f, 0.3f, 0}, 'c', {0.15f, 0, 0}, {-1, 0, 0}},
    {"ArmLeftLower", "ArmLeftUpper", {-0.3f, 0, 0}, 2, 'x', {0.05f, 0.3f, 0}, 'h', {0.15f, 0, 0}, {0, 1, 0}},
    {"ArmRightUpper", "Chest", {0.32f, 0.12f, 0}, 2.5f, 'x', {0.06f, 0.3f, 0}, 'c', {-0.15f, 0, 0}, {1, 0, 0}},
    {"ArmRightLower", "ArmRightUpper", {0.3f, 0, 0}, 2, 'x', {0.05f, 0.3f, 0}, 'h', {-0.15f, 0, 0}, {0, -1, 0}},
    {"LegLeftUpper", "Pelvis", {-0.1f, -0.3f, 0}, 9, 'y', {0.08f, 0.4f, 0}, 'c', {0, 0.2f, 0}, {0, -1, 0}},
    {"LegLeftLower", "LegLeftUpper", {0, -0.42f, 0}, 5, 'y', {0.06f, 0.4f, 0}, 'h', {0, 0.21f, 0}, {1, 0, 0}},
    {"LegRightUpper", "Pelvis", {0.1f, -0.3f, 0}, 9, 'y', {0.08f, 0.4f, 0}, 'c', {0, 0.2f, 0}, {0, -1, 0}},
    {"LegRightLower", "LegRightUpper", {0, -0.42f, 0}, 5, 'y', {0.06f, 0.4f, 0}, 'h', {0, 0.21f, 0}, {1, 0, 0}},
};
}  // namespace

TEST_F(PhysicsTest, RagdollDroppedFromThreeMetresComesToRest) {
    Ground();
    std::map<std::string, SceneObject*> limbs;
    int driver = Layers::NameToLayer("Driver");
    // Row order matters: a parent must stand before its children, because at() throws for a name
    // not built yet.
    for (const Limb& l : kRig) {
        SceneObject* parent = *l.parent ? limbs.at(l.parent) : nullptr;
        SceneObject& o = world.Create(l.name, parent);
        o.SetLayer(driver);
        o.GetTransform().SetLocalPosition(l.local);
        auto& rb = o.AddComponent<Rigidbody>();
        rb.SetMass(l.mass);
        if (l.shape == 'b') {
            o.AddComponent<BoxCollider>().SetSize(l.size);
        } else if (l.shape == 's') {
            o.AddComponent<SphereCollider>().SetRadius(l.size.x);
        } else {
            auto& c = o.AddComponent<CapsuleCollider>();
            c.SetRadius(l.size.x);
            c.SetHeight(l.size.y);
            c.SetDirection(l.shape == 'x' ? 0 : 1);
        }
        // The pelvis has joint 0 and no parent, so the null parent is never dereferenced below.
        if (l.joint) {
            Joint* j = nullptr;
            if (l.joint == 'h') {
                auto& h = o.AddComponent<HingeJoint>();
                h.useLimits = true;
                h.limits = {0, 130};
                j = &h;
            } else {
                auto& c = o.AddComponent<CharacterJoint>();
                c.swing1Limit = 40;
                c.swing2Limit = 40;
                c.lowTwistLimit = -20;
                c.highTwistLimit = 20;
                j = &c;
            }
            j->connectedBody = &Get<Rigidbody>(*parent);
            j->anchor = l.anchor;
            j->axis = l.axis;
        }
        limbs[l.name] = &o;
    }
    // Thrown: every limb gets the same push.
    Steps(1);
    // Sets the velocity outright, replacing what the first step of falling gave. Being equal for
    // all limbs, the push itself does not pull at the joints.
    for (auto& [name, o] : limbs) Get<Rigidbody>(*o).SetVelocity({0, 0, 4});
    Steps(250);
    double energy = 0, mass = 0, sumSq = 0;
    for (auto& [name, o] : limbs) {
        auto& rb = Get<Rigidbody>(*o);
        glm::vec3 p = o->GetTransform().Position();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << name;
        EXPECT_GT(p.y, -0.05f) << name << " stays above the ground";
        EXPECT_LT(p.y, 1.0f) << name << " lies on the ground";
        float v2 = glm::dot(rb.Velocity(), rb.Velocity());
        energy += 0.5 * rb.Mass() * v2;
        sumSq += v2;
        mass += rb.Mass();
    }
    EXPECT_NEAR(mass, 69, 1);
    // For 69 kg moving as one, 0.5 J is a speed of about 0.12 m/s.
    EXPECT_LT(energy, 0.5) << "at rest after 5 s";
    // Mean squared speed, not weighted by mass: a light hand still twitching counts as much as the
    // chest.
    EXPECT_LT(sumSq / limbs.size(), 0.05 * 0.05) << "the rider's rest test passes";
    // Joined limbs stay joined.
    for (const Limb& l : kRig) {
        if (!l.joint) continue;
        SceneObject& o = *limbs.at(l.name);
        glm::vec3 here = o.GetTransform().TransformPoint(l.anchor);
        Joint& j = *o.GetComponent<Joint>();
        // The anchor seen from the parent: where the joint was made.
        glm::vec3 made = l.local + l.anchor;
        // Adding is enough to bring the anchor into the parent's frame, since the limbs were built
        // without a rotation or scale of their own. For the chest, 0.35 - 0.2 puts the joint 0.15
        // above the pelvis's centre.
        glm::vec3 fromParent = j.connectedBody->GetTransform().TransformPoint(made);
        EXPECT_LT(glm::length(here - fromParent), 0.05f) << l.name << " stays at its joint";
    }
}

}  // namespace physics_test
