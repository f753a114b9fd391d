/*
 * Simulates a wheel as one ray cast per step, turning its hit into suspension and tyre forces on
 * the Rigidbody that carries it. Simulate does the work: motor and brake change the spin,
 * RaySegment gives the ray, the hit depth gives a spring and damper load, and that load caps the
 * grip, whose reaction feeds back into the spin. Spin, its angle and the last compression carry
 * over between steps, so Simulate must run once per step, before the physics step consumes the
 * forces. GetGroundHit, Rpm and GetWorldPose only report what the last step left behind.
 */
#include "engine/physics/WheelCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(WheelCollider, "WheelCollider");

using namespace physics_detail;

void WheelFrictionCurve::Describe(Fields<WheelFrictionCurve>& f) {
    f.Field("extremumSlip", &WheelFrictionCurve::extremumSlip);
    f.Field("extremumValue", &WheelFrictionCurve::extremumValue);
    f.Field("asymptoteSlip", &WheelFrictionCurve::asymptoteSlip);
    f.Field("asymptoteValue", &WheelFrictionCurve::asymptoteValue);
    f.Field("stiffness", &WheelFrictionCurve::stiffness);
}

// Piecewise linear. With the default curve, slip 0.2 gives 0.5, slip 0.6 lies halfway between
// extremum and asymptote and gives 0.75, and 0.8 or more gives 0.5. An extremumSlip of zero or
// less returns the peak at once, which also avoids dividing by it. Stiffness is left to the
// caller.
float WheelFrictionCurve::Evaluate(float slip) const {
    float s = std::abs(slip);
    if (extremumSlip <= 0) return extremumValue;
    if (s <= extremumSlip) return extremumValue * s / extremumSlip;
    if (s >= asymptoteSlip || asymptoteSlip <= extremumSlip) return asymptoteValue;
    float t = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
    return extremumValue + (asymptoteValue - extremumValue) * t;
}

void SuspensionSpring::Describe(Fields<SuspensionSpring>& f) {
    f.Field("spring", &SuspensionSpring::spring);
    f.Field("damper", &SuspensionSpring::damper);
    f.Field("targetPosition", &SuspensionSpring::targetPosition);
}

// Lists the settings only; what Simulate carries from step to step, such as spin and
// lastCompression, is left out.
void WheelCollider::Describe(Fields<WheelCollider>& f) {
    f.Inherit<Collider>();
    f.Field("radius", &WheelCollider::radius);
    f.Field("mass", &WheelCollider::mass);
    f.Field("suspensionDistance", &WheelCollider::suspensionDistance);
    f.Field("suspensionSpring", &WheelCollider::suspensionSpring);
    f.Field("forwardFriction", &WheelCollider::forwardFriction);
    f.Field("sidewaysFriction", &WheelCollider::sidewaysFriction);
    f.Field("motorTorque", &WheelCollider::motorTorque);
    f.Field("brakeTorque", &WheelCollider::brakeTorque);
    f.Field("steerAngle", &WheelCollider::steerAngle);
    f.Field("wheelDampingRate", &WheelCollider::wheelDampingRate);
    f.Field("rollInfluence", &WheelCollider::rollInfluence);
}

// Provides no shape: the wheel meets the ground through the ray in Simulate.
bool WheelCollider::FillShape(ShapeDesc&) const { return false; }

bool WheelCollider::GetGroundHit(WheelHit& out) const {
    if (!grounded) return false;
    out = hit;
    return true;
}

float WheelCollider::Rpm() const { return spin * 60.0f / 6.28318531f; }

// Uses the body's axes for down and the rotation, but the wheel object's own transform for the
// mounting point. With suspensionDistance 0.25 and compression 0.15 the centre hangs 0.10 below
// that point; in the air compression is 0, so it hangs at full extension.
void WheelCollider::GetWorldPose(glm::vec3& position, glm::quat& rotation) const {
    const Transform& t = GetTransform();
    Rigidbody* body = State().body ? State().body->self : nullptr;
    glm::quat bodyRot = body ? body->Rotation() : t.Rotation();
    glm::vec3 down = bodyRot * glm::vec3(0, -1, 0);
    glm::vec3 top = t.TransformPoint(center);
    float travel = std::max(0.0f, suspensionDistance - compression);
    position = top + down * travel;
    glm::quat steer = glm::angleAxis(glm::radians(steerAngle), glm::vec3(0, 1, 0));
    rotation = glm::normalize(bodyRot * steer * glm::angleAxis(spinAngle, glm::vec3(1, 0, 0)));
}

bool WheelCollider::RaySegment(glm::vec3& from, glm::vec3& to) const {
    BodyState* bs = State().body;
    if (!bs || !bs->self->InWorld()) return false;
    glm::vec3 up = bs->self->Rotation() * glm::vec3(0, 1, 0);
    from = GetTransform().TransformPoint(center);
    // The length must match `length` in Simulate, floors included, because the compression there
    // is length minus hit distance.
    to = from - up * (std::max(0.0f, suspensionDistance) + std::max(0.01f, radius));
    return true;
}

uint32_t WheelCollider::RayLayers() const { return Physics::CollisionMaskOf(Owner().Layer()); }

void WheelCollider::Simulate(float dt) {
    if (dt <= 0) return;
    BodyState* bs = State().body;
    if (!bs || !bs->self->InWorld()) {
        grounded = false;
        return;
    }
    Rigidbody& body = *bs->self;
    const float r = std::max(0.01f, radius);
    // Solid disc, m r^2 / 2: the defaults give 0.5 * 20 * 0.4 * 0.4 = 1.6 kg m^2. The floors keep
    // the divisions below finite when mass or radius is zero.
    const float inertia = std::max(1e-3f, 0.5f * std::max(0.1f, mass) * r * r);
    glm::quat bodyRot = body.Rotation();
    glm::vec3 up = bodyRot * glm::vec3(0, 1, 0);
    glm::vec3 top, bottom;
    // The result can be ignored: the checks above already cover the cases where it returns false.
    RaySegment(top, bottom);
    float travelMax = std::max(0.0f, suspensionDistance);
    float length = travelMax + r;

    // Motor and brake act on the wheel first.
    spin += motorTorque / inertia * dt;
    // The brake can stop the wheel but not reverse it: once the step would reach past zero, spin
    // becomes exactly zero. With inertia 1.6, 160 N m over 0.02 s takes off up to 2 rad/s.
    float brakeStep = std::max(0.0f, brakeTorque) / inertia * dt;
    if (std::abs(spin) <= brakeStep)
        spin = 0;
    else
        spin -= std::copysign(brakeStep, spin);

    PhysicsWorld& world = PhysicsWorld::Get();
    PhysicsWorld::QueryFilter filter;
    filter.layerMask = RayLayers();
    filter.triggers = false;
    filter.ignoreBody = bs;
    filter.ignoreFor = &State();
    RaycastHit h;
    if (!world.RayFirst(top, bottom, filter, h)) {
        grounded = false;
        hadContact = false;
        compression = 0;
        lastCompression = 0;
        hit = {};
        // Free-spin loss applies only off the ground. The cap at 1 keeps a large rate or a long
        // step from reversing the spin.
        spin -= spin * std::min(1.0f, wheelDampingRate / inertia * dt);
        spinAngle = std::fmod(spinAngle + spin * dt, 6.28318531f);
        return;
    }
    grounded = true;
    float raw = length - h.distance;  // how far the wheel is pushed up from full extension
    compression = std::clamp(raw, 0.0f, travelMax);
    // The first step of contact has no earlier depth to compare with, so the damper stays out of
    // it; otherwise landing would read as a huge compression speed.
    float rate = hadContact ? (raw - lastCompression) / dt : 0.0f;
    // Keeps the unclamped depth, so the damper still sees movement beyond the end of the travel.
    lastCompression = raw;
    hadContact = true;

    // Suspension: spring towards the target, damper; it only ever pushes.
    float rest = std::clamp(suspensionSpring.targetPosition, 0.0f, 1.0f) * travelMax;
    // With the defaults, a hit at 0.5 m gives raw 0.65 - 0.5 = 0.15 and rest 0.125, so the spring
    // pushes with 35000 * 0.025 = 875 N before damping.
    float load = suspensionSpring.spring * (raw - rest) + suspensionSpring.damper * rate;
    load = std::max(0.0f, load);

    // Tyre frame on the ground.
    glm::vec3 n = h.normal;
    glm::quat steer = glm::angleAxis(glm::radians(steerAngle), glm::vec3(0, 1, 0));
    glm::vec3 fwd = bodyRot * steer * glm::vec3(0, 0, 1);
    // Drops the part along the normal, so the driving force runs along the surface and not into or
    // off it.
    fwd -= n * glm::dot(fwd, n);
    float fl = glm::length(fwd);
    fwd = fl > 1e-6f ? fwd / fl : bodyRot * glm::vec3(0, 0, 1);
    // On level ground, up cross forward points right, which gives sidewaysSlip its sign.
    glm::vec3 side = glm::normalize(glm::cross(n, fwd));

    // Tyre forces act at the contact raised towards the centre of mass (rollInfluence 1: at the
    // contact, 0: at the centre's height), which keeps them from rocking the body.
    glm::vec3 com = body.WorldCenterOfMass();
    // With the centre of mass 0.5 m above the contact and rollInfluence 0.1, the point is raised
    // by 0.45 m along the body's up.
    glm::vec3 tyrePoint = h.point + up * (glm::dot(com - h.point, up) * (1.0f - std::clamp(rollInfluence, 0.0f, 1.0f)));
    Rigidbody* ground = h.rigidbody;
    glm::vec3 v = body.GetPointVelocity(tyrePoint);
    // Slip is measured against the ground's own motion, so a wheel at rest on a moving platform
    // does not skid.
    if (ground) v -= ground->GetPointVelocity(tyrePoint);
    float vLong = glm::dot(v, fwd);
    float vLat = glm::dot(v, side);

    // How much the body's velocity at the contact answers a push along a direction (1 / effective
    // mass), counting its turning; every wheel of the body pushes in the same step, so each asks
    // for its share only.
    glm::vec3 inertiaLocal = body.InertiaTensor();
    glm::quat rot = body.Rotation();
    glm::vec3 arm = tyrePoint - com;
    auto compliance = [&](const glm::vec3& dir) {
        // The lever arm's cross product is turned into the body's frame, where the inertia is
        // diagonal. An axis with zero inertia is skipped, adding no turning and no division by
        // zero.
        glm::vec3 a = glm::inverse(rot) * glm::cross(arm, dir);
        float k = 1.0f / std::max(1e-3f, body.Mass());
        for (int i = 0; i < 3; ++i)
            if (inertiaLocal[i] > 0) k += a[i] * a[i] / inertiaLocal[i];
        return k;
    };
    const float wheelsOnBody = static_cast<float>(std::max<size_t>(1, bs->wheels.size()));

    // Bump stop: pushed past the end of its travel (the tyre into the ground, as at the foot of a
    // steep slope or a ramp's lip taken fast), the wheel stops the body's approach at that corner
    // at once, as a suspension at the end of its travel does, instead of letting the body fall
    // onto the road.
    if (raw > travelMax) {
        glm::vec3 pv = body.GetPointVelocity(h.point);
        if (ground) pv -= ground->GetPointVelocity(h.point);
        float approach = glm::dot(pv, up);
        if (approach < 0) {
            glm::vec3 a = glm::inverse(rot) * glm::cross(h.point - com, up);
            float k = 1.0f / std::max(1e-3f, body.Mass());
            for (int i = 0; i < 3; ++i)
                if (inertiaLocal[i] > 0) k += a[i] * a[i] / inertiaLocal[i];
            // Each wheel supplies its share: for a 1000 kg body closing at 2 m/s on four wheels,
            // ignoring turning, k is 0.001 and each impulse is 2 / 0.004 = 500 N s, together
            // enough to cancel 2 m/s.
            body.AddForceAtPosition(up * (-approach / (k * wheelsOnBody)), h.point, ForceMode::Impulse);
        }
    }
    float share = load;  // only whether the tyre is loaded matters below

    float longitudinal = 0;
    float lateral = 0;
    float slipRatio = 0;
    float slipAngle = 0;
    if (share > 1e-3f && load > 0) {
        float s = spin * r - vLong;
        // The floor of 1 m/s keeps the ratio finite near standstill, where any small spin would
        // otherwise count as enormous slip.
        slipRatio = s / std::max(std::abs(vLong), 1.0f);
        // Below the extremum the full peak is available instead of the curve's rising part, which
        // at slip 0.1 would allow only 0.25. `need` then limits the force, so the tyre holds
        // without having to slip first.
        float muL = std::abs(slipRatio) < forwardFriction.extremumSlip ? forwardFriction.extremumValue
                                                                        : forwardFriction.Evaluate(slipRatio);
        float maxL = muL * forwardFriction.stiffness * load;
        // The force that would bring s to zero within this step, counting both the wheel's spin
        // and the body's motion. Clamping it to the friction limit stops the tyre from
        // overshooting and oscillating.
        float need = s / (dt * (r * r / inertia + compliance(fwd) * wheelsOnBody));
        longitudinal = std::clamp(need, -maxL, maxL);
        // The ground's reaction on the wheel: driving forward slows the spin, and a locked or slow
        // wheel is turned by the road.
        spin -= longitudinal * r / inertia * dt;

        slipAngle = std::atan2(vLat, std::max(std::abs(vLong), 0.5f));
        float muS = std::abs(slipAngle) < sidewaysFriction.extremumSlip ? sidewaysFriction.extremumValue
                                                                        : sidewaysFriction.Evaluate(slipAngle);
        float maxS = muS * sidewaysFriction.stiffness * load;
        // Cancels the sideways speed within the step if friction allows; the wheel's spin plays no
        // part here.
        float needS = -vLat / (dt * compliance(side) * wheelsOnBody);
        lateral = std::clamp(needS, -maxS, maxS);
    }
    spinAngle = std::fmod(spinAngle + spin * dt, 6.28318531f);

    glm::vec3 grip = fwd * longitudinal + side * lateral;
    body.AddForceAtPosition(up * load, h.point);
    body.AddForceAtPosition(grip, tyrePoint);
    // A dynamic body underneath receives the opposite forces, at the actual contact and not at the
    // raised tyre point.
    if (ground && !ground->IsKinematic()) {
        ground->AddForceAtPosition(-up * load, h.point);
        ground->AddForceAtPosition(-grip, h.point);
    }

    hit.point = h.point;
    hit.normal = n;
    hit.forwardDir = fwd;
    hit.sidewaysDir = side;
    hit.force = load;
    hit.forwardSlip = slipRatio;
    hit.sidewaysSlip = slipAngle;
    hit.collider = h.collider;
}

}  // namespace engine
