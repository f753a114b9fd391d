/*
 * Keeps one inactive instance per crash effect and starts it on request. LoadInstances fills the
 * shared table and has to run before Activate, which finds nothing to start in an empty slot.
 * Initialize then ties the effect to the player's rider, works out its duration, switches the
 * object on and raises the timer event before TriggerEffect runs.
 */
#include "run/CrashEffect.h"

#include <array>
#include <cmath>

#include "data/GameData.h"
#include "engine/core/Log.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Sprite.h"
#include "missions/GruvelMissions.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "run/abilities/CrashEffects.h"
#include "services/CloudSettings.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CrashEffect, "CrashEffect");

namespace {
// The lookups below rely on the position of a name in this table being the value of its effect.
constexpr const auto& kNames = engine::EnumNames<CrashEffect::Effect>::names;
}

void CrashEffect::Describe(engine::Fields<CrashEffect>& f) {
    f.Field("icon", &CrashEffect::icon);
    f.Field("pickupMessage", &CrashEffect::pickupMessage);
    f.Field("baseDuration", &CrashEffect::baseDuration);
}

CrashEffect::Effect CrashEffect::FromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i]) return static_cast<Effect>(i);
    return None;
}

const char* CrashEffect::Name(Effect effect) {
    // A negative value becomes a huge unsigned one, so a single comparison catches both ends of
    // the range.
    auto i = static_cast<size_t>(effect);
    return i < kNames.size() ? kNames[i] : "None";
}

float CrashEffect::ScaledDuration(float base) {
    // The two factors are added, not multiplied: 1 from the settings and 0.5 from the game data
    // stretch a base of 10 to 15. A sum that is not finite or not positive falls back to 1.
    float s = CloudSettings::GetFloat("powerups-duration-scaler", 1) + GameData::GetPowerupDurationMultiplier();
    if (!std::isfinite(s) || s <= 0) s = 1;
    return base * s;
}

std::string CrashEffect::TemplatePath(Effect effect) {
    return std::string("Common/Costumes/CostumeEffects/") + Name(effect);
}

void CrashEffect::LoadInstances() {
    for (int e = HamsterBall; e < kEffectCount; ++e) {
        // Emptied first, so a failed load leaves no old instance behind and GetEffectData returns
        // null for it.
        crashEffectInstances[e].Reset();
        std::string path = TemplatePath(static_cast<Effect>(e));
        auto t = engine::Resources::Load<engine::Template>(path);
        if (!t) {
            engine::LogError("no crash effect template " + path);
            continue;
        }
        engine::SceneObject* o = engine::Instantiate(*t, nullptr);
        if (!o) continue;
        o->SetActive(false);
        if (auto* c = o->GetComponent<CrashEffect>()) c->kind = static_cast<Effect>(e);
        crashEffectInstances[e] = o;
    }
}

CrashEffect* CrashEffect::GetEffectData(Effect effect) {
    if (effect <= None || effect >= kEffectCount) return nullptr;
    engine::SceneObject* o = crashEffectInstances[effect].Get();
    return o ? o->GetComponent<CrashEffect>() : nullptr;
}

void CrashEffect::Activate(Effect effect) {
    CrashEffect* fx = GetEffectData(effect);
    // An effect already running is not restarted or counted again.
    if (!fx || fx->running) return;
    fx->Initialize();
    // Has to follow Initialize, whose Bind may only then find out that the rider is a ghost; ghost
    // use does not count for missions.
    if (!fx->bGhost) GruvelMissions::UseCrashEffect(effect);
}

engine::Rigidbody* CrashEffect::HamsterBallAbove(engine::SceneObject& limb) {
    auto* ball = limb.GetComponentInParent<vg::HamsterBall>(true);
    return ball && ball->Carrying() ? ball->ballRB.Get() : nullptr;
}

void CrashEffect::Awake() { Bind(); }

void CrashEffect::Bind() {
    // The first rider found is kept. Initialize calls this again because there may be no player
    // vehicle yet at Awake.
    if (driver) return;
    GameManager* manager = GameManager::instance.Get();
    Vehicle* vehicle = manager ? manager->playerVehicle.Get() : nullptr;
    if (Driver* d = vehicle ? vehicle->myDriver.Get() : nullptr) {
        driver = d;
        bGhost = d->isGhost;
    }
}

void CrashEffect::Initialize() {
    Bind();
    running = true;
    // Set before the object is switched on and TriggerEffect runs, so both can already rely on the
    // scaled value.
    duration = ScaledDuration(baseDuration);
    Owner().SetActive(true);
    onShowTimer.Raise(kind);
    TriggerEffect();
}

void CrashEffect::ActivateUI() { onTimerStarted.Raise(duration); }

}  // namespace vg
