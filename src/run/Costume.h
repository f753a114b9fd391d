#pragma once

#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
namespace render {
class MeshRenderer;
}
}  // namespace engine

namespace vg {

struct CostumeItemInfo;

// Dresses a rider rig (the ragdoll rider, the menu dolls and preview copies) in a costume of the
// catalogue: each limb takes the mesh and material of the matching part of the costume's template
// when the template has exactly as many parts as the rig, and the costume's props are attached to
// their limbs. The face meshes under "Head" and the head's shadow are never re-dressed. A record
// that is missing keeps the current dress.
class Costume : public engine::Component {
public:
    static void Describe(engine::Fields<Costume>& f);

    enum Limb {
        Pelvis = 0, Chest, Head, ArmLeftUpper, ArmLeftLower, HandLeft, ArmRightUpper, ArmRightLower, HandRight,
        LegLeftUpper, LegLeftLower, FootLeft, LegRightUpper, LegRightLower, FootRight,
    };
    static constexpr int kLimbCount = 15;

    const CostumeItemInfo* data = nullptr;
    std::vector<engine::Ref<engine::render::MeshRenderer>> limbs;
    std::vector<engine::Ref<engine::SceneObject>> currentProps;

    int crashEffect() const;  // CrashEffect::Effect
    int objectTrail() const;  // ObjectTrail::Trail

    engine::SceneObject* GetLimb(Limb limb);
    void SetCostume(const CostumeItemInfo* record);
    void SetCostume(int index);
    void SetCostume(std::string_view id);
    // Copies meshes and materials from a ready instance (when the part counts match), then
    // destroys the instance; true when copied.
    bool SetCostume(engine::SceneObject* instance);
    // Dresses from a ready instance; the record becomes the selected driver's default costume.
    void SetCustomCostume(engine::SceneObject* instance);

    // The rider's costume component (added when its rig has none).
    static Costume& Of(engine::SceneObject& rider);

protected:
    void Awake() override;

private:
    void BuildLimbs();
    bool built = false;
};

}  // namespace vg
