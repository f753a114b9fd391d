#pragma once

#include <glm/vec2.hpp>
#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "screens/items/ItemPreviewSystem.h"

namespace vg {

class Pivot;

// A pooled 3D display of one catalogue item, dressed by `Skin`.
class ItemPreviewObject : public engine::Component {
public:
    static void Describe(engine::Fields<ItemPreviewObject>& f);

    // The icon camera's x position and an added height.
    glm::vec2 offset{0};
    // The pool that made it (none for the template itself).
    ItemPreviewSystem::ItemPool* pool = nullptr;

    // Called once when the pool creates the object.
    virtual void Initialize() {}
    // Dresses the object as the item with that catalogue index.
    virtual void Skin(int /*index*/) {}
    // Called after the object went back to its pool.
    virtual void OnReleased() {}

    // Back to the pool, then `OnReleased`.
    void Release();
    // The catalogue index it was last dressed as; -1 before the first `Skin`.
    int SkinnedIndex() const { return skinnedIndex; }

protected:
    int skinnedIndex = -1;
};

// Shared by the vehicle and costume displays: the turntable they stand on.
class TurntablePreviewObject : public ItemPreviewObject {
public:
    engine::Ref<Pivot> pivot;
    void Initialize() override;
    // Drags act only when on; switching off sends the turntable back to rest.
    void SetInteractible(bool on);
    void SetRestAngle(float angle);
};

// A vehicle's display copy, rebuilt at every lending and destroyed when it goes back.
class VehiclePreviewObject : public TurntablePreviewObject {
public:
    static void Describe(engine::Fields<VehiclePreviewObject>& f);
    engine::Ref<engine::SceneObject> vehicle;
    void Skin(int index) override;
    void OnReleased() override;
};

// A driver dressed in a costume; the dress stays until the next `Skin` of another costume.
class CostumePreviewObject : public TurntablePreviewObject {
public:
    static void Describe(engine::Fields<CostumePreviewObject>& f);
    engine::Ref<engine::SceneObject> costume;
    void Skin(int index) override;
};

// The 3D display of a purchase pack: its items in the diorama's slots.
class PackPreviewObject : public engine::Component {
public:
    static void Describe(engine::Fields<PackPreviewObject>& f);
    engine::Ref<engine::SceneObject> diorama;
    std::vector<engine::Ref<engine::Transform>> itemSlots;

    // Fills the slots with the vehicles and costumes among `productIds`, in order; other ids are
    // skipped.
    void Skin(const std::vector<std::string>& productIds);
    engine::Transform* SpawnVehicleForDiorama(int index);
    engine::Transform* SpawnCostumeForDiorama(int index);
    // The first empty slot takes it; with every slot taken it stays where it was made.
    void AssignSkinToSlot(engine::Transform& xf);
    void OnReleased();
};

// Makes a template copy inert for display: no physics contacts, no gravity, no sound, the
// vehicle's and rider's own behaviour off, every renderer on `layer`.
void MakeDisplayCopy(engine::SceneObject& copy, int layer);

}  // namespace vg
