/*
 * Shows the vehicle's protection: one bubble shared by the shield and the booster, and a set of
 * rings for the armour. Ability and game events switch both on, and a crash or a fall off a cliff
 * ends them. The bubble's state is the pair `on` and `type`, which decides whose end may hide it,
 * while a separate hold on prop collisions belongs to the shield alone and outlasts the bubble's
 * shutdown by its shrink time. The rings keep no timer and are redrawn from the ability manager's
 * state at each armour event.
 */
#include "run/abilities/ProtectionFX.h"

#include <algorithm>

#include "engine/render/Material.h"
#include "engine/scene/RefFields.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/AudioManager.h"
#include "run/FXManager.h"
#include "run/GameManager.h"
#include "run/VehicleAbilityManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ShieldFXController, "ShieldFXController");
ENGINE_REGISTER_COMPONENT(ArmorEffectsController, "ArmorEffectsController");

// ---------------------------------------------------------------- ShieldFXController

void ShieldFXController::Describe(engine::Fields<ShieldFXController>& f) {
    f.Field("fx", &ShieldFXController::fx);
    f.Field("mesh", &ShieldFXController::mesh);
    f.Field("scaleUpDuration", &ShieldFXController::scaleUpDuration);
    f.Field("scaleDownDuration", &ShieldFXController::scaleDownDuration);
    f.Operation("TurnOff", &ShieldFXController::TurnOff);
}

// The bubble's authored scale is stored before any routine changes it, as both scale routines work
// from it. The bubble then stays hidden until the first Toggle.
void ShieldFXController::Awake() {
    if (!mesh)
        if (engine::SceneObject* b = Owner().Find("Bubble")) mesh = b;
    if (engine::SceneObject* b = mesh.Get()) {
        initScale = b->GetTransform().LocalScale();
        meshRenderer = b->GetComponent<engine::render::MeshRenderer>();
        b->SetActive(false);
    }
    if (!fx) fx = Owner().GetComponentInChildren<engine::render::ParticleSystem>(true);
}

// Materials are loaded once and kept; one that failed to load is tried again at the next enable.
void ShieldFXController::OnEnable() {
    if (!material[Shield]) material[Shield] = engine::Resources::Load<engine::render::Material>("Common/Materials/Shield");
    if (!material[Booster])
        material[Booster] = engine::Resources::Load<engine::render::Material>("Common/Materials/Boostzip");
    if (engine::render::MeshRenderer* r = meshRenderer.Get(); r && material[Shield]) r->SetSharedMaterial(material[Shield]);
    onPickup = VehicleAbilityManager::onPickupStatusChanged.Subscribe(
        [this](Vehicle::Ability a, bool isOn) { ToggleShield(a, isOn); });
    onBooster = GameManager::OnToggleHeadstart.Subscribe([this](bool isOn) { ToggleBooster(isOn); });
    onCrashed = Vehicle::onVehicleCrashed.Subscribe([this] { TurnOff(); });
    onCliffed = Vehicle::onVehicleCliffed.Subscribe([this] { TurnOff(); });
}

void ShieldFXController::OnDisable() {
    onPickup = {};
    onBooster = {};
    onCrashed = {};
    onCliffed = {};
    // Gone or hidden: nothing is left holding the switch.
    HoldProps(false);
}

// Remembers whether this controller holds the switch, so the global setting is touched only on a
// real change. A release without an earlier hold, as from OnDisable, leaves it alone.
void ShieldFXController::HoldProps(bool hold) {
    if (hold == holdingProps) return;
    holdingProps = hold;
    GameManager::SetPropCollisionsEnabled(!hold);
}

// Passes on only the start of a shield. Its end is found by Update, which needs to act before the
// ability runs out.
void ShieldFXController::ToggleShield(Vehicle::Ability ability, bool isOn) {
    if (ability == Vehicle::Shield && isOn) ToggleShield(true);
}

void ShieldFXController::ToggleShield(bool isOn) {
    if (!isOn) return;
    shieldDuration = VehicleAbilityManager::GetAbilityDuration(Vehicle::Shield);
    // A new shield cancels a pending release; the shield holds the switch until it turns off.
    StopRoutine(release);
    // Does nothing if the previous shield's hold is still in place, so collisions don't flicker
    // between two shields.
    HoldProps(true);
    if (on && type != Shield) {
        // The booster's bubble is shown: the shield takes it over, so its own end hides it.
        type = Shield;
        if (engine::render::MeshRenderer* r = meshRenderer.Get(); r && material[Shield]) r->SetSharedMaterial(material[Shield]);
        return;
    }
    // If a shield bubble is already shown, this returns at once and the bubble stays up; Update
    // simply sees the renewed time.
    Toggle(true, Shield);
}

// A start while the shield's bubble is shown has no effect, because Toggle ignores a request for
// the state it is already in.
void ShieldFXController::ToggleBooster(bool isOn) { Toggle(isOn, Booster); }

// Handing Toggle the current type lets the request through its owner check, whichever effect is
// shown. A booster never took the prop hold, so it ends without a release.
void ShieldFXController::TurnOff() {
    if (!on) return;
    bool shield = type == Shield;
    Toggle(false, type);
    if (!shield) return;
    // Prop collisions come back a moment after the bubble has gone.
    StopRoutine(release);
    release = StartRoutine(ReleaseLater(scaleDownDuration));
}

engine::Routine ShieldFXController::ReleaseLater(float wait) {
    co_await engine::Seconds{wait};
    HoldProps(false);
}

// Works as a switch with an owner: repeated requests are dropped, and only the type that is shown
// can turn the bubble off.
void ShieldFXController::Toggle(bool isOn, Type which) {
    if (isOn == on) return;
    if (isOn) {
        // The up and down routines write the same scale, so the running one has to stop before the
        // other starts.
        StopRoutine(shieldScale);
        on = true;
        if (engine::render::ParticleSystem* p = fx.Get()) p->Play();
        if (engine::render::MeshRenderer* r = meshRenderer.Get(); r && material[which]) r->SetSharedMaterial(material[which]);
        shieldScale = StartRoutine(ScaleShieldUp());
        type = which;
        return;
    }
    // After the shield has taken over a booster's bubble, the booster's own end arrives here and
    // must leave the bubble up.
    if (which != type) return;
    StopRoutine(shieldScale);
    on = false;
    if (engine::render::ParticleSystem* p = fx.Get()) p->Stop();
    AudioManager::PlaySoundEffect(AudioManager::SoundType::ShieldPickupOff);
    shieldScale = StartRoutine(ScaleShieldDown());
}

// Begins the shrink while the ability still has scaleDownDuration left, so bubble and ability end
// together: with 0.3 s it starts at 0.3 s remaining. A missing manager counts as an ended shield.
// Boosters are skipped, as their end comes by event.
void ShieldFXController::Update() {
    if (!on || type != Shield) return;
    VehicleAbilityManager* m = VehicleAbilityManager::instance.Get();
    float left = m ? m->GetAbilityCurrentDuration(Vehicle::Shield) : 0;
    if (!m || !m->IsAbilityActive(Vehicle::Shield) || left <= scaleDownDuration) TurnOff();
}

engine::Routine ShieldFXController::ScaleShieldUp() {
    engine::SceneObject* b = mesh.Get();
    if (!b) co_return;
    // Set to zero before the bubble is shown, or it would appear at its old size for a moment.
    // Growth starts from zero even when it cuts a shrink short.
    b->GetTransform().SetLocalScale(glm::vec3(0));
    b->SetActive(true);
    for (float t = 0;;) {
        t += engine::Time::deltaTime;
        // Halfway through scaleUpDuration the bubble has half its size. The small floor prevents a
        // division by zero when the duration is 0, and the cap stops a long frame from
        // overshooting.
        b->GetTransform().SetLocalScale(initScale * std::min(t / std::max(1e-4f, scaleUpDuration), 1.0f));
        if (t >= scaleUpDuration) break;
        co_await engine::NextFrame{};
    }
    b->GetTransform().SetLocalScale(initScale);
}

// Shrinks linearly from full size: with a duration of 0.2 s, 0.05 s in leaves 75%. A duration of 0
// skips the loop and hides the bubble at once.
engine::Routine ShieldFXController::ScaleShieldDown() {
    engine::SceneObject* b = mesh.Get();
    if (!b) co_return;
    for (float t = 0; t < scaleDownDuration;) {
        t += engine::Time::deltaTime;
        b->GetTransform().SetLocalScale(initScale * std::max(1 - t / std::max(1e-4f, scaleDownDuration), 0.0f));
        co_await engine::NextFrame{};
    }
    b->SetActive(false);
    // Restored only after hiding, so the full size is not seen.
    b->GetTransform().SetLocalScale(initScale);
}

// ---------------------------------------------------------------- ArmorEffectsController

void ArmorEffectsController::Describe(engine::Fields<ArmorEffectsController>& f) {
    f.Field("armorRings", &ArmorEffectsController::armorRings);
    f.Operation("UpdateState", &ArmorEffectsController::UpdateState);
    f.Operation("TurnOff", &ArmorEffectsController::TurnOff);
}

void ArmorEffectsController::Awake() {
    // Children whose name starts with "Ring" are collected only when no rings were assigned.
    if (armorRings.empty())
        for (size_t i = 0; i < Owner().ChildCount(); ++i)
            if (engine::SceneObject* c = Owner().Child(i); c && c->Name().rfind("Ring", 0) == 0) armorRings.emplace_back(c);
    for (auto& r : armorRings)
        if (engine::SceneObject* o = r.Get()) o->SetActive(false);
}

void ArmorEffectsController::OnEnable() {
    // Armour that is already active when the game starts gets its rings here, without waiting for
    // a pickup event.
    onStarted = GameManager::onGameStarted.Subscribe([this] { UpdateState(); });
    onPickup = VehicleAbilityManager::onPickupStatusChanged.Subscribe(
        [this](Vehicle::Ability a, bool isOn) { ArmorUpdateListener(a, isOn); });
    onCrashed = Vehicle::onVehicleCrashed.Subscribe([this] { TurnOff(); });
    onCliffed = Vehicle::onVehicleCliffed.Subscribe([this] { TurnOff(); });
}

void ArmorEffectsController::OnDisable() {
    onStarted = {};
    onPickup = {};
    onCrashed = {};
    onCliffed = {};
}

// Fits the rings around the parent's mesh. Without a renderer or mesh they are still attached but
// keep their scale.
void ArmorEffectsController::SetScale(engine::SceneObject& parent) {
    auto* renderer = parent.GetComponent<engine::render::MeshRenderer>();
    auto* filter = parent.GetComponent<engine::render::MeshFilter>();
    myRenderer = renderer;
    Owner().SetParent(&parent, false);
    if (!renderer || !filter || !filter->mesh) return;
    engine::render::Bounds local = filter->mesh->GetBounds();
    // The w component comes first, so this is the identity rotation and the rings line up with the
    // parent's axes.
    GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
    GetTransform().SetPosition(renderer->WorldBounds().center);
    // Uses the mesh's local size because the parent's scale is applied on top; world bounds would
    // count it twice. A local size of 2 by 1 by 4 gives 2.1 by 1.05 by 4.2, a margin of 5%.
    GetTransform().SetLocalScale(local.Size() * 1.05f);
}

// Hides every ring first, so an early return leaves none showing. The rings appear all together,
// whatever the number of armour points, and only the first is moved back to the renderer's centre.
void ArmorEffectsController::UpdateState() {
    for (auto& r : armorRings)
        if (engine::SceneObject* o = r.Get()) o->SetActive(false);
    VehicleAbilityManager* m = VehicleAbilityManager::instance.Get();
    if (!m || !m->IsAbilityActive(Vehicle::Armor)) return;
    for (auto& r : armorRings)
        if (engine::SceneObject* o = r.Get()) o->SetActive(true);
    if (engine::render::MeshRenderer* renderer = myRenderer.Get(); renderer && !armorRings.empty())
        if (engine::SceneObject* first = armorRings.front().Get()) first->GetTransform().SetPosition(renderer->WorldBounds().center);
}

void ArmorEffectsController::ArmorUpdateListener(Vehicle::Ability type, bool isOn) {
    if (type != Vehicle::Armor) return;
    VehicleAbilityManager* m = VehicleAbilityManager::instance.Get();
    int points = m ? m->GetCurrentArmorPoints() : 0;
    // A point lost: the armour breaks a little where the vehicle is.
    if (!isOn && points < lastPoints) {
        glm::vec3 at = GetTransform().Position();
        FXManager::CreateFX(FXManager::FXType::ArmorBreak, at, glm::quat(1, 0, 0, 0));
        AudioManager::PlaySoundEffect(AudioManager::SoundType::ArmorHit);
    }
    lastPoints = points;
    UpdateState();
}

void ArmorEffectsController::TurnOff() {
    if (VehicleAbilityManager* m = VehicleAbilityManager::instance.Get()) m->DestroyAllArmor();
    // Forgets the old count, so the next armour is not compared with points from before the crash.
    lastPoints = 0;
}

}  // namespace vg
