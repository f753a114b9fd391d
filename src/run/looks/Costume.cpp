/*
 * Dresses a rider by copying meshes and materials from a costume prefab onto the rider's own
 * renderers, paired by list position. Lookups by index or id end in the record overload, which
 * remembers the record, passes a temporary prefab instance to the copying overload, then rebuilds
 * the props on the limbs. All of this leans on the limb list, built in Awake or on first use.
 */
#include "run/Costume.h"

#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/CrashEffect.h"
#include "run/ObjectTrail.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(Costume, "Costume");

void Costume::Describe(engine::Fields<Costume>&) {}

void Costume::Awake() { BuildLimbs(); }

Costume& Costume::Of(engine::SceneObject& rider) {
    if (auto* c = rider.GetComponent<Costume>()) return *c;
    return rider.AddComponent<Costume>();
}

int Costume::crashEffect() const { return data ? data->specialAbility : CrashEffect::None; }
int Costume::objectTrail() const { return data ? data->objectTrail : ObjectTrail::None; }

void Costume::BuildLimbs() {
    built = true;
    limbs.clear();
    for (auto* r : Owner().GetComponentsInChildren<engine::render::MeshRenderer>(true)) {
        engine::SceneObject& o = r->Owner();
        if (o.Name() == "HeadShadow") continue;
        // Only direct children of Head are dropped; a renderer on Head itself stays a limb.
        if (o.Parent() && o.Parent()->Name() == "Head") continue;  // the faces
        limbs.emplace_back(r);
    }
}

engine::SceneObject* Costume::GetLimb(Limb limb) {
    if (!built) BuildLimbs();
    if (limb < 0 || static_cast<size_t>(limb) >= limbs.size()) return nullptr;
    engine::render::MeshRenderer* r = limbs[static_cast<size_t>(limb)].Get();
    return r ? &r->Owner() : nullptr;
}

bool Costume::SetCostume(engine::SceneObject* instance) {
    if (!instance) return false;
    if (!built) BuildLimbs();
    auto parts = instance->GetComponentsInChildren<engine::render::MeshRenderer>(true);
    // Pairing is by index alone, so a differing count, say 9 parts for 10 limbs, copies nothing.
    bool copy = !parts.empty() && parts.size() == limbs.size();
    if (copy) {
        for (size_t i = 0; i < parts.size(); ++i) {
            engine::render::MeshRenderer* limb = limbs[i].Get();
            if (!limb) continue;
            auto* from = parts[i]->Owner().GetComponent<engine::render::MeshFilter>();
            auto* to = limb->Owner().GetComponent<engine::render::MeshFilter>();
            if (from && to) to->mesh = from->mesh;
            limb->materials = parts[i]->materials;
        }
    }
    // The instance is used up whether or not it was copied; callers must not touch it afterwards.
    engine::SceneObject::DestroyImmediate(instance);
    return copy;
}

void Costume::SetCostume(const CostumeItemInfo* record) {
    if (!record) return;  // a missing record keeps the current dress
    // Set before the prefab loads, so the crash effect and trail follow the record even when no
    // mesh is copied.
    data = record;
    if (auto t = record->LoadPrefab())
        SetCostume(engine::Instantiate(*t, glm::vec3(-10000), glm::quat(1, 0, 0, 0)));
    // Old props go even if the new record brings none.
    for (auto& p : currentProps)
        if (engine::SceneObject* o = p.Get()) engine::SceneObject::Destroy(o);
    currentProps.clear();
    for (const auto& prop : record->props) {
        engine::SceneObject* limb = GetLimb(prop.location);
        if (!prop.item || !limb) continue;
        engine::SceneObject* o = engine::Instantiate(*prop.item, limb);
        if (!o) continue;
        o->GetTransform().SetLocalPosition(prop.localPosition);
        o->GetTransform().SetLocalEulerAngles(prop.localRotation);
        currentProps.emplace_back(o);
    }
}

void Costume::SetCostume(int index) {
    auto set = CostumeInfoSet::Instance();
    SetCostume(set ? set->GetCostume(index) : nullptr);
}

void Costume::SetCostume(std::string_view id) {
    auto set = CostumeInfoSet::Instance();
    SetCostume(set ? set->GetCostume(id) : nullptr);
}

// Takes ownership of the instance and leaves the current props alone; the effects come from the
// saved driver's record.
void Costume::SetCustomCostume(engine::SceneObject* instance) {
    SetCostume(instance);
    auto set = CostumeInfoSet::Instance();
    if (set) data = set->GetCostume(GameData::GetDriver());
}

}  // namespace vg
