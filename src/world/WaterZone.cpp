/*
 * Makes splashes where the vehicle or driver enters the water, or where a caller asks for one.
 * Both CreateSplash forms choose a point and a parent for the sound, then meet in Splash, which
 * starts the ripple, sound and spray and sets the next allowed time. Only the trigger path checks
 * that time, so direct calls are not held back by it. Ripples come from a pool of copies made in
 * advance and used in turn.
 */
#include "world/WaterZone.h"

#include "engine/physics/Collider.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/AudioManager.h"
#include "run/FXManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::WaterZone, "WaterZone");
ENGINE_REGISTER_COMPONENT(vg::WaterRipplePool, "WaterRipplePool");

// ---------------------------------------------------------------- WaterZone

void WaterZone::Describe(engine::Fields<WaterZone>& f) {
    f.Field("surfacePoint", &WaterZone::surfacePoint);
    f.Field("splashDelay", &WaterZone::splashDelay);
    f.Field("surfaceYOffset", &WaterZone::surfaceYOffset);
}

void WaterZone::Awake() {
    driverLayer = engine::Layers::NameToLayer("Driver");
    vehicleLayer = engine::Layers::NameToLayer("Vehicle");
    if (!surfacePoint) surfacePoint = GetTransform().Find("SurfacePoint");
    // The point is raised once, here; later splashes read the raised height.
    if (engine::Transform* surface = surfacePoint.Get())
        surface->SetPosition(surface->Position() + surface->Up() * surfaceYOffset);
}

// With a delay of 0.1, a splash at time 10 blocks triggers until the time is past 10.1.
bool WaterZone::Ready() const { return engine::Time::time > nextSplash; }

void WaterZone::OnTriggerEnter(engine::Collider& other) {
    int layer = other.Owner().Layer();
    // An unknown layer name leaves its index negative, so the last test keeps an object with a
    // negative layer from matching it.
    if ((layer != vehicleLayer && layer != driverLayer) || layer < 0) return;
    if (Ready()) CreateSplash(other.GetTransform());
}

void WaterZone::CreateSplash(engine::Transform& object) {
    engine::Transform* surface = surfacePoint.Get();
    glm::vec3 p = object.Position();
    // An object at (3, 2, 40) over a surface at height 0.5 splashes at (3, 0.5, 40); without a
    // surface point its own height is used.
    Splash({p.x, surface ? surface->Position().y : p.y, p.z}, &object);
}

void WaterZone::CreateSplash(const glm::vec3& point) {
    engine::Transform* surface = surfacePoint.Get();
    if (!surface) {
        Splash(point, nullptr);
        return;
    }
    glm::vec3 s = surface->Position();
    // The surface point itself is moved under the hit, keeping its height, so that the sound
    // attached to it comes from there. It stays there until another such splash moves it.
    surface->SetPosition({point.x, s.y, point.z});
    Splash({point.x, s.y, point.z}, surface);
}

void WaterZone::Splash(const glm::vec3& at, engine::Transform* soundParent) {
    if (WaterRipplePool* pool = WaterRipplePool::instance.Get()) pool->CreateRipple(at);
    AudioManager::PlaySoundEffect(AudioManager::SoundType::WaterSplash, true, soundParent != nullptr, soundParent);
    FXManager::CreateFX(FXManager::FXType::WaterSplash, at, glm::quat(1, 0, 0, 0));
    // Direct splashes set this too, so they also delay the next triggered one.
    nextSplash = static_cast<float>(engine::Time::time) + splashDelay;
}

// ---------------------------------------------------------------- WaterRipplePool

void WaterRipplePool::Describe(engine::Fields<WaterRipplePool>& f) {
    f.Field("ripple", &WaterRipplePool::ripple);
    f.Field("numRipples", &WaterRipplePool::numRipples);
}

void WaterRipplePool::Awake() {
    instance = this;
    engine::SceneObject* poolRoot = engine::SceneObject::Create("Ripple_Pool");
    root = poolRoot;
    // Without a ripple template the pool stays empty and CreateRipple does nothing.
    if (!ripple || !poolRoot) return;
    for (int i = 0; i < numRipples; ++i) {
        engine::SceneObject* copy = engine::Instantiate(*ripple, poolRoot);
        // Failed copies are skipped, so the pool can hold fewer than numRipples; CreateRipple
        // therefore wraps by the pool's real size.
        if (!copy) continue;
        copy->GetTransform().SetLocalPosition({0, 0, 0});
        copy->SetActive(false);
        ripplePool.emplace_back(copy);
    }
}

void WaterRipplePool::OnDestroy() {
    // A pool that has since taken over as the instance is left in place.
    if (instance.Get() == this) instance = nullptr;
}

void WaterRipplePool::CreateRipple(const glm::vec3& position) {
    // This also keeps the modulo below from dividing by zero.
    if (ripplePool.empty()) return;
    rippleIndex %= static_cast<int>(ripplePool.size());
    if (engine::SceneObject* copy = ripplePool[rippleIndex].Get()) {
        copy->GetTransform().SetPosition(position);
        copy->SetActive(false);  // a reused ripple starts over
        copy->SetActive(true);
    }
    // The index advances even if the copy in this slot is gone, so one lost ripple does not block
    // the rest. With six copies it goes from 5 back to 0, and the seventh splash reuses the first
    // copy.
    rippleIndex = (rippleIndex + 1) % static_cast<int>(ripplePool.size());
}

}  // namespace vg
