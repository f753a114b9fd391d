/*
 * Builds the 3D models that previews show, by copying an item's prefab under a holder object and
 * making the copy inert. A holder is initialised once, dressed through `Skin` and handed back
 * through `Release`. Vehicles drop their model on the way back, while costumes keep theirs to save
 * a rebuild. A pack is no pooled holder itself: it copies its vehicles directly, borrows its
 * costumes from the preview system and puts each into an empty slot.
 */
#include "screens/items/ItemPreviewObject.h"

#include "data/CostumeItemInfo.h"
#include "data/DriverInfo.h"
#include "data/VehicleInfo.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/Driver.h"
#include "run/Vehicle.h"
#include "run/VehicleAbilityManager.h"
#include "screens/items/Pivot.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ItemPreviewObject, "ItemPreviewObject");
ENGINE_REGISTER_COMPONENT(VehiclePreviewObject, "VehiclePreviewObject");
ENGINE_REGISTER_COMPONENT(CostumePreviewObject, "CostumePreviewObject");
ENGINE_REGISTER_COMPONENT(PackPreviewObject, "PackPreviewObject");

void ItemPreviewObject::Describe(engine::Fields<ItemPreviewObject>& f) { f.Field("offset", &ItemPreviewObject::offset); }
void VehiclePreviewObject::Describe(engine::Fields<VehiclePreviewObject>& f) {
    f.Field("offset", &VehiclePreviewObject::offset);
}
void CostumePreviewObject::Describe(engine::Fields<CostumePreviewObject>& f) {
    f.Field("offset", &CostumePreviewObject::offset);
}
void PackPreviewObject::Describe(engine::Fields<PackPreviewObject>& f) {
    f.Field("diorama", &PackPreviewObject::diorama);
    f.Field("itemSlots", &PackPreviewObject::itemSlots);
}

// The searches include inactive children, so a part that is switched on later is inert as well.
void MakeDisplayCopy(engine::SceneObject& copy, int layer) {
    for (auto* body : copy.GetComponentsInChildren<engine::Rigidbody>(true)) {
        body->SetUseGravity(false);
        body->SetIsKinematic(true);
        body->SetDetectCollisions(false);
    }
    for (auto* source : copy.GetComponentsInChildren<engine::AudioSource>(true)) {
        source->Stop();
        source->SetEnabled(false);
    }
    for (auto* abilities : copy.GetComponentsInChildren<VehicleAbilityManager>(true)) abilities->SetEnabled(false);
    for (auto* vehicle : copy.GetComponentsInChildren<Vehicle>(true)) {
        vehicle->SetGravity(false);
        vehicle->SetEnabled(false);
    }
    for (auto* driver : copy.GetComponentsInChildren<Driver>(true)) driver->SetEnabled(false);
    // A negative layer leaves the copy's own layers alone. Otherwise only objects with a renderer
    // are moved.
    if (layer >= 0)
        for (auto* r : copy.GetComponentsInChildren<engine::render::Renderer>(true)) r->Owner().SetLayer(layer);
}

// ---- the base ----

void ItemPreviewObject::Release() {
    // An object without a pool is only switched off. `OnReleased` follows either way, so a
    // vehicle's model is destroyed in both cases.
    if (pool) {
        pool->Release(*this);
    } else {
        Owner().SetActive(false);
    }
    OnReleased();
}

void TurntablePreviewObject::Initialize() { pivot = Owner().GetComponent<Pivot>(); }

void TurntablePreviewObject::SetInteractible(bool on) {
    Pivot* p = pivot.Get();
    if (!p) return;
    p->interactable = on;
    if (!on) p->Rest();
}

void TurntablePreviewObject::SetRestAngle(float angle) {
    if (Pivot* p = pivot.Get()) p->restAngle.y = angle;
}

// ---- vehicles ----

void VehiclePreviewObject::Skin(int index) {
    // There is no shortcut for an unchanged index as there is for costumes, because `OnReleased`
    // has destroyed the model by the next lending.
    if (engine::SceneObject* old = vehicle.Get()) engine::SceneObject::DestroyImmediate(old);
    vehicle = nullptr;
    auto set = VehicleInfoSet::Instance();
    const VehicleInfo* info = set ? set->GetData(index) : nullptr;
    auto tmpl = info ? info->LoadPrefab() : nullptr;
    // A failure from here on leaves the holder empty, with `skinnedIndex` still naming the last
    // item that was built.
    if (!tmpl) return;
    engine::SceneObject* copy = engine::Instantiate(*tmpl, &Owner());
    if (!copy) return;
    // Clears any offset or turn of the prefab's root; the quaternion takes w first, so this is no
    // rotation.
    copy->GetTransform().SetLocalPose(glm::vec3(0), glm::quat(1, 0, 0, 0));
    MakeDisplayCopy(*copy, Owner().Layer());
    vehicle = copy;
    skinnedIndex = index;
}

void VehiclePreviewObject::OnReleased() {
    if (engine::SceneObject* v = vehicle.Get()) engine::SceneObject::DestroyImmediate(v);
    vehicle = nullptr;
}

// ---- costumes ----

void CostumePreviewObject::Skin(int index) {
    // The index alone is not enough. After dressing as 3, a failed `Skin(7)` destroys the doll but
    // leaves `skinnedIndex` at 3, and a new `Skin(3)` must build again.
    if (index == skinnedIndex && costume.Get()) return;  // still dressed so
    if (engine::SceneObject* old = costume.Get()) engine::SceneObject::DestroyImmediate(old);
    costume = nullptr;
    auto set = CostumeInfoSet::Instance();
    const CostumeItemInfo* info = set ? set->GetData(index) : nullptr;
    auto drivers = DriverInfoSet::Instance();
    const DriverInfo* driver = info && drivers ? drivers->GetData(info->driver) : nullptr;
    if (!driver || !driver->prefab) return;
    engine::SceneObject* doll = engine::Instantiate(*driver->prefab, &Owner());
    if (!doll) return;
    doll->GetTransform().SetLocalPose(glm::vec3(0), glm::quat(1, 0, 0, 0));
    MakeDisplayCopy(*doll, Owner().Layer());
    // Applied to the copy, so the driver's shared prefab stays undressed.
    info->ApplyCostume(doll);
    costume = doll;
    skinnedIndex = index;
}

// ---- packs ----

void PackPreviewObject::Skin(const std::vector<std::string>& productIds) {
    auto vehicles = VehicleInfoSet::Instance();
    auto costumes = CostumeInfoSet::Instance();
    // Each id is tried as a vehicle first, then as a costume. An item that can't be built uses no
    // slot, so the next one takes its place. Slots are not emptied here, so a second call fills
    // only those left.
    for (const std::string& id : productIds) {
        engine::Transform* made = nullptr;
        if (int v = vehicles ? vehicles->GetIndex(id) : -1; v >= 0) {
            made = SpawnVehicleForDiorama(v);
        } else if (int c = costumes ? costumes->GetIndex(id) : -1; c >= 0) {
            made = SpawnCostumeForDiorama(c);
        }
        if (made) AssignSkinToSlot(*made);
    }
}

engine::Transform* PackPreviewObject::SpawnVehicleForDiorama(int index) {
    auto set = VehicleInfoSet::Instance();
    const VehicleInfo* info = set ? set->GetData(index) : nullptr;
    auto tmpl = info ? info->LoadPrefab() : nullptr;
    if (!tmpl) return nullptr;
    engine::SceneObject* copy = engine::Instantiate(*tmpl, &Owner());
    if (!copy) return nullptr;
    // Resetting the position is enough here, since `AssignSkinToSlot` sets the whole pose once it
    // finds a slot.
    copy->GetTransform().SetLocalPosition(glm::vec3(0));
    MakeDisplayCopy(*copy, Owner().Layer());
    return &copy->GetTransform();
}

engine::Transform* PackPreviewObject::SpawnCostumeForDiorama(int index) {
    ItemPreviewSystem* system = ItemPreviewSystem::instance.Get();
    auto set = CostumeInfoSet::Instance();
    const CostumeItemInfo* info = set ? set->GetData(index) : nullptr;
    if (!system || !info) return nullptr;
    ItemPreviewObject* obj = system->GetPreviewObject(ItemPreviewSystem::CostumeType(info->driver), index);
    if (!obj) return nullptr;
    if (Pivot* p = obj->Owner().GetComponent<Pivot>()) p->SetEnabled(false);
    return &obj->GetTransform();
}

void PackPreviewObject::AssignSkinToSlot(engine::Transform& xf) {
    for (auto& slot : itemSlots) {
        engine::Transform* s = slot.Get();
        // A slot counts as taken as soon as it has a child, which is what makes the following call
        // move on to the next one. Unset slots are passed over.
        if (!s || s->ChildCount() > 0) continue;
        xf.SetParent(s, false);
        xf.SetLocalPose(glm::vec3(0), glm::quat(1, 0, 0, 0));
        xf.SetLocalScale(glm::vec3(1));
        return;
    }
}

// `PackPreviewObject` does not derive from `ItemPreviewObject`, so `Release` never leads here and
// whoever uses the pack has to make this call.
void PackPreviewObject::OnReleased() {
    if (engine::SceneObject* d = diorama.Get()) engine::SceneObject::DestroyImmediate(d);
    diorama = nullptr;
}

}  // namespace vg
