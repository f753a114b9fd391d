#include "run/Autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(Autopilot, "Autopilot");

void Autopilot::Describe(engine::Fields<Autopilot>& f) {
    f.Field("lookAhead", &Autopilot::lookAhead);
    f.Field("lateralGain", &Autopilot::lateralGain);
    f.Field("headingGain", &Autopilot::headingGain);
    f.Field("dampingGain", &Autopilot::dampingGain);
}

// Empty text means drive. Unknown text returns false and leaves out as it was.
bool Autopilot::ParseMode(const std::string& text, Mode& out) {
    if (text.empty() || text == "drive") out = Mode::Drive;
    else if (text == "idle") out = Mode::Idle;
    else if (text == "left") out = Mode::Left;
    else return false;
    return true;
}

void Autopilot::Awake() { engine::Input::FeedJoystickAdded(kJoystickId, "Autopilot"); }

void Autopilot::OnDestroy() { engine::Input::FeedJoystickRemoved(kJoystickId); }

// Passes on changes only, so fed must hold what the joystick was last given.
void Autopilot::Feed(int axis, float value) {
    if (fed[axis] == value) return;
    fed[axis] = value;
    engine::Input::FeedJoystickAxis(kJoystickId, axis, value);
}

bool Autopilot::RoadCentreAt(float z, float aroundX, float topY, float& centre) {
    static const int ground = engine::Layers::NameToLayer("Ground");
    uint32_t mask = ground >= 0 ? 1u << ground : engine::Physics::DefaultRaycastLayers;
    // A row of rays a metre apart across the road, cast together. Only the road's two edges
    // matter: the row is cast from the left until a ray meets the strip, then from the right
    // until one does (the rays between tell nothing more).
    constexpr int kRays = 19;
    int count = 0;
    std::array<float, kRays> xs;
    for (float dx = -9; dx <= 9 && count < kRays; dx += 1.0f) xs[count++] = aroundX + dx;
    std::array<glm::vec3, 2 * kRays> origins;
    std::array<engine::RaycastHit, 2 * kRays> hits;
    for (int i = 0; i < count; ++i) origins[i] = origins[2 * count - 1 - i] = {xs[i], topY + 30, z};
    // What the rays found so far; the physics calls back with one reference to it, so that the
    // call keeps no copy of its own on the heap.
    struct Row {
        int count;
        const std::array<engine::RaycastHit, 2 * kRays>& hits;
        int left = -1, right = -1;  // the first ray from each end that meets the strip
        bool OnStrip(size_t k) const {
            engine::SceneObject* o = hits[k].Object();
            return o && o->Name() == "Strip";
        }
        void Look(size_t k) {  // what ray k, just cast, tells
            int i = k < size_t(count) ? int(k) : 2 * count - 1 - int(k);
            if (!OnStrip(k)) return;
            if (k < size_t(count)) {
                if (left < 0) left = i;
            } else if (right < 0) {
                right = i;
            }
        }
        bool Cast(size_t k) {
            if (k > 0) Look(k - 1);
            if (k < size_t(count)) return left < 0;
            int i = 2 * count - 1 - int(k);
            if (left < 0 || right >= 0) return false;
            if (i <= left) {
                right = left;
                return false;
            }
            return true;
        }
    } row{count, hits};
    engine::Physics::RaycastParallel({origins.data(), size_t(2 * count)}, {0, -1, 0}, {hits.data(), size_t(2 * count)}, 80,
                                     mask, engine::QueryTriggerInteraction::Ignore, [&row](size_t k) { return row.Cast(k); });
    if (count > 0) row.Look(size_t(2 * count - 1));
    int& left = row.left;
    int& right = row.right;
    if (left >= 0 && right < 0) right = left;
    float lo = left >= 0 ? xs[left] : 1e9f, hi = right >= 0 ? xs[right] : -1e9f;
    if (lo > hi) return false;
    centre = (lo + hi) * 0.5f;
    return true;
}

float Autopilot::Steer() {
    GameManager* manager = GameManager::instance.Get();
    Vehicle* v = manager ? manager->playerVehicle.Get() : nullptr;
    engine::Rigidbody* body = v ? v->rBody.Get() : nullptr;
    if (!body || !GameManager::gameStarted || v->crashed) return 0;
    if (mode == Mode::Left) return -1;
    glm::vec3 p = body->Position();
    glm::vec3 vel = body->Velocity();
    // Without a section, or with one whose ends coincide on the ground plane, the road is taken to
    // run along +z.
    glm::vec3 dir{0, 0, 1};
    if (WorldBuilder* builder = WorldBuilder::instance)
        if (WorldSection* s = builder->GetSectionAtWorldZ(p.z)) {
            glm::vec3 d = s->GetEndPoint()->Position() - s->GetStartPoint()->Position();
            d.y = 0;
            if (glm::length(d) > 1e-3f) dir = glm::normalize(d);
        }
    // Looks further ahead at speed: a forward speed of 30 adds 6.
    float ahead = lookAhead + std::max(0.0f, vel.z) * 0.2f;
    // The centre line ahead changes slowly: read it every fourth frame.
    if (frames++ % 4 == 0) {
        float centre = p.x;
        // With no road found, the car's own x becomes the target, so nothing pulls it sideways.
        roadCentre = RoadCentreAt(p.z + ahead, p.x, p.y, centre) ? centre : p.x;
    }
    float target = roadCentre;
    // Swerve from something solid straight ahead.
    static const uint32_t obstacles = [] {
        uint32_t m = 0;
        for (const char* layer : {"Destructible", "Vehicle_Traffic", "Traffic", "Prop", "Default"})
            if (int l = engine::Layers::NameToLayer(layer); l >= 0) m |= 1u << l;
        return m;
    }();
    engine::RaycastHit hit;
    // A hit to the right of the car shifts the target 3 to the left, and any other hit shifts it 3
    // to the right.
    if (engine::Physics::SphereCast(p + glm::vec3(0, 0.8f, 1.5f), 1.0f, {0, 0, 1}, &hit, 30, obstacles,
                                    engine::QueryTriggerInteraction::Ignore))
        target += hit.point.x > p.x ? -3.0f : 3.0f;
    glm::vec3 f = body->GetTransform().Forward();
    f.y = 0;
    float heading = glm::length(f) > 1e-3f ? glm::degrees(std::atan2(f.x, f.z) - std::atan2(dir.x, dir.z)) : 0.0f;
    // The sideways speed left over once the motion along the road is taken out, so following a
    // slanting road isn't damped.
    float lateralSpeed = vel.x - dir.x * glm::dot(vel, dir);
    float u = lateralGain * (target - p.x) - headingGain * heading - dampingGain * lateralSpeed;
    // For example, 0.25 leaves as 0.5, which the stick's response turns back into 0.25. copysign
    // restores the direction that abs removed.
    u = std::clamp(u, -1.0f, 1.0f);
    // The stick's response is x |x|: give it the square root so the steering is proportional.
    return std::copysign(std::sqrt(std::abs(u)), u);
}

float Autopilot::Tilt() {
    GameManager* manager = GameManager::instance.Get();
    Vehicle* v = manager ? manager->playerVehicle.Get() : nullptr;
    Driver* d = v ? v->myDriver.Get() : nullptr;
    engine::Rigidbody* chest = d ? d->mainBody.Get() : nullptr;
    if (!chest || !v->crashed || mode != Mode::Drive) return 0;
    glm::vec3 p = chest->Position();
    float centre = 0;
    if (!RoadCentreAt(p.z + 6, p.x, p.y, centre)) centre = p.x;
    // An offset of 2 gives 0.6, and the tilt is full from about 3.3 on. Below about 0.67 the
    // result is under 0.2 and becomes 0, so the body isn't pushed to and fro near the centre.
    float t = std::clamp((centre - p.x) * 0.3f, -1.0f, 1.0f);
    return std::abs(t) < 0.2f ? 0.0f : t;
}

// Feeds both axes in every mode, so a crash or a change to idle brings the steering back to the
// middle instead of leaving the last value standing.
void Autopilot::Update() {
    float steer = mode == Mode::Idle ? 0.0f : Steer();
    // The controller layer reads the left stick's x on axis 0 and the right stick's x on axis 2.
    Feed(0, std::clamp(steer, -1.0f, 1.0f));
    Feed(2, Tilt());
}

}  // namespace vg
