// The player's antenna and exhaust trail on any vehicle, display copies, and the bike's fork and
// swing arm.

#include "run/looks/VehicleCosmetics.h"

#include <algorithm>

#include "data/AttachableInfo.h"
#include "core/Global.h"
#include "data/GameData.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/DemoSpinner.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/Vehicle.h"
#include "run/Wheel.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(BikeFrontForkSuspensionController, "BikeFrontForkSuspensionController");
ENGINE_REGISTER_COMPONENT(SwingArmLinkage, "SwingArmLinkage");

namespace {

// Walks from the last child to the first, so a removal cannot shift the children still to be
// visited. Each is hidden first and so is out of view whenever Destroy takes effect.
void ClearChildren(engine::SceneObject& parent, const engine::SceneObject* keep = nullptr) {
    for (size_t i = parent.ChildCount(); i-- > 0;) {
        engine::SceneObject* c = parent.Child(i);
        if (!c || c == keep) continue;
        c->SetActive(false);
        engine::SceneObject::Destroy(c);
    }
}

template <class Set>
bool ValidItem(const Set* set, int index) {
    // Index 0 means no item, so a set with Count 5 offers 1 to 4. A missing set makes every index
    // invalid.
    return set && index >= 1 && index < set->Count() && set->GetData(index);
}

}  // namespace

// A negative index fits the saved choice; any other is shown without being saved, so an invalid
// one leaves the stored choice alone.
void Vehicle::InitialiseAntenna(int index) {
    const bool saved = index < 0;
    if (saved) index = GameData::GetAntenna();
    auto set = AntennaInfoSet::Instance();
    // Only a saved choice that the catalogue does not hold is put back to none.
    if (saved && index != 0 && !ValidItem(set.get(), index)) GameData::SetAntenna(0);
    engine::SceneObject* root = Owner().Find("Body/Antenna/Root");
    if (!root) return;  // this vehicle carries no antenna; the choice stays for the others
    // Cleared before the index is checked, so choosing none also removes the antenna fitted
    // earlier.
    ClearChildren(*root);
    if (!ValidItem(set.get(), index)) return;
    if (auto t = set->GetData(index)->LoadPrefab()) {
        if (engine::SceneObject* o = engine::Instantiate(*t, root)) {
            o->GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
            o->SetLayer(root->Layer());
        }
    }
}

// Reads its index as InitialiseAntenna does, but swaps the effect on each emitter under the
// exhaust root. The stock effect is hidden rather than destroyed, so it can come back when the
// choice returns to none.
void Vehicle::InitialiseExhaustFX(int index) {
    const bool saved = index < 0;
    if (saved) index = GameData::GetExhaustTrail();
    auto set = ExhaustTrailInfoSet::Instance();
    if (saved && index != 0 && !ValidItem(set.get(), index)) GameData::SetExhaustTrail(0);
    if (!exhaustFX) exhaustFX = Owner().Find("Body/FX/ExhaustFX");
    engine::SceneObject* root = exhaustFX.Get();
    if (!root) return;
    const bool attach = ValidItem(set.get(), index);
    // A prefab that does not load is treated like no choice: the stock effect shows instead of an
    // empty exhaust.
    auto t = attach ? set->GetData(index)->LoadPrefab() : nullptr;
    for (size_t i = 0; i < root->ChildCount(); ++i) {
        engine::SceneObject* emitter = root->Child(i);
        if (!emitter || emitter->Name() == "StaticFX") continue;
        engine::SceneObject* stock = emitter->FindChild("Default");
        if (!stock) break;  // an emitter without its stock effect: the rest stay as they are
        // Removes the effect attached by an earlier call, so repeated calls do not stack them.
        ClearChildren(*emitter, stock);
        if (t) {
            stock->SetActive(false);
            if (engine::SceneObject* o = engine::Instantiate(*t, emitter))
                o->GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
        } else {
            stock->SetActive(true);
        }
    }
}

void Vehicle::DisableEffects() {
    if (engine::SceneObject* ex = exhaustFX ? exhaustFX.Get() : Owner().Find("Body/FX/ExhaustFX")) ex->SetActive(false);
    for (auto* a : Owner().GetComponentsInChildren<engine::Animator>(true)) a->SetEnabled(false);
    for (auto* r : Owner().GetComponentsInChildren<engine::render::DemoSpinner>(true)) r->SetEnabled(false);
    // The whole object holding the engine sound is switched off, so anything else on it or below
    // it stops too.
    if (engine::AudioSource* src = engineSound.Get()) src->Owner().SetActive(false);
}

// Only objects that carry a mesh renderer change layer; empty parents and other effects keep
// theirs.
void Vehicle::ChangeMeshLayer(int layer) {
    for (auto* r : Owner().GetComponentsInChildren<engine::render::MeshRenderer>(true)) r->Owner().SetLayer(layer);
}

// Every mesh gets the same material object, so a later change to it shows on all of them.
void Vehicle::ChangeMaterial(const std::shared_ptr<engine::render::Material>& material) {
    for (auto* r : Owner().GetComponentsInChildren<engine::render::MeshRenderer>(true)) r->SetSharedMaterial(material);
}

// Colours the crash particles like the vehicle's paint. The material is created on the first call
// that finds particle systems and kept for later ones, which only set its colour and assign it
// again.
void Vehicle::PaintCrashDebris() {
    engine::SceneObject* fx = crashFX.Get();
    if (!fx) return;
    auto systems = fx->GetComponentsInChildren<engine::render::ParticleSystem>(true);
    if (systems.empty()) return;
    if (!debrisPaint) {
        auto shared = engine::Resources::Load<engine::render::Material>(Global::ResourceRoot().value_or("") +
                                                                       "/Materials/CarPaint");
        if (!shared) return;
        // A copy of its own, since colouring the loaded material would recolour everything else
        // that shares it.
        debrisPaint = std::make_shared<engine::render::Material>(*shared);
    }
    // Set on every call, so a paint change since the last one is picked up.
    debrisPaint->SetColor("_Color", paintColor);
    for (auto* ps : systems) ps->SetSharedMaterial(debrisPaint);
}

// ---------------------------------------------------------------- bike

void BikeFrontForkSuspensionController::Describe(engine::Fields<BikeFrontForkSuspensionController>& f) {
    f.Field("wheel", &BikeFrontForkSuspensionController::wheel);
    f.Field("upperLimit", &BikeFrontForkSuspensionController::upperLimit);
    f.Field("lowerLimit", &BikeFrontForkSuspensionController::lowerLimit);
    f.Field("wheelMesh", &BikeFrontForkSuspensionController::wheelMesh);
}

void BikeFrontForkSuspensionController::LateUpdate() {
    Wheel* w = wheel.Get();
    engine::Transform *up = upperLimit.Get(), *low = lowerLimit.Get(), *mesh = wheelMesh.Get();
    if (!w || !up || !low || !mesh) return;
    // 0 puts the wheel mesh at the lower limit and 1 at the upper. With limits at heights 0.2 and
    // 0.5, a position of 0.5 gives 0.35, while 1.3 is held to 1 and gives 0.5.
    float k = std::clamp(w->suspensionPosition, 0.0f, 1.0f);
    mesh->SetPosition(low->Position() + (up->Position() - low->Position()) * k);
}

void SwingArmLinkage::Describe(engine::Fields<SwingArmLinkage>& f) {
    f.Field("wheelAnchor", &SwingArmLinkage::wheelAnchor);
    f.Field("linkageTarget", &SwingArmLinkage::linkageTarget);
}

void SwingArmLinkage::LateUpdate() {
    engine::Transform& arm = GetTransform();
    // The arm moves before it aims, because the direction below is measured from its new position.
    // Without an anchor it stays where it is and still turns to the target.
    if (engine::Transform* anchor = wheelAnchor.Get()) arm.SetPosition(anchor->Position());
    engine::Transform* target = linkageTarget.Get();
    if (!target) return;
    glm::vec3 d = target->Position() - arm.Position();
    // This is a squared length, so the limit is a distance of 0.00001; closer than that there is
    // no usable direction and the last rotation stays.
    if (glm::dot(d, d) < 1e-10f) return;
    // The parent's up keeps the arm leaning with the bike; world up serves only an arm without a
    // parent.
    glm::vec3 up = arm.Parent() ? arm.Parent()->Up() : glm::vec3(0, 1, 0);
    arm.LookAt(target->Position(), up);
}

}  // namespace vg
