#pragma once

#include <array>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "run/CrashEffect.h"
#include "run/ObjectTrail.h"
#include "run/Vehicle.h"

namespace vg {

class Costume;

// The costume stand's preview props: the one of the shown costume's crash effect and the one of
// its object trail (children of "CrashEffectsPreview" and "ObjectTrailPreview", named after the
// value, or its number where the value has no name).
class CostumePropManager : public engine::Component {
public:
    static void Describe(engine::Fields<CostumePropManager>& f);
    void UpdateState(CrashEffect::Effect ce, ObjectTrail::Trail ot);
    void SetCrashEffect(CrashEffect::Effect ce);
    void SetObjectTrail(ObjectTrail::Trail ot);
    CrashEffect::Effect LastCrashEffect() const { return lastCE; }
    ObjectTrail::Trail LastObjectTrail() const { return lastOT; }

protected:
    void Awake() override;

private:
    CrashEffect::Effect lastCE = CrashEffect::None;
    ObjectTrail::Trail lastOT = ObjectTrail::None;
    std::vector<engine::Ref<engine::SceneObject>> CEPreviews, OTPreviews;
    bool bInited = false;
};

// A small window with the icon of one vehicle ability (children "Money", "Missiles", "Shield",
// "LMG", "Armor"), following the static `selectedAbility`.
class SpecialWindow : public engine::Component {
public:
    static void Describe(engine::Fields<SpecialWindow>&) {}
    static inline Vehicle::Ability selectedAbility = Vehicle::None;
    void Refresh();

protected:
    void Awake() override;
    void OnEnable() override { Refresh(); }
    void Update() override;

private:
    Vehicle::Ability lastAbility = Vehicle::None;
    engine::Ref<engine::SceneObject> money, missiles, shield, lmg, armor;
};

// A pair of driver dolls (children "DollMale" and "DollFemale") that can wear a given costume
// object in place of the driver's own.
class VehicleForcedCostumePreview : public engine::Component {
public:
    static void Describe(engine::Fields<VehicleForcedCostumePreview>& f);
    void SetOverride(int driver, engine::SceneObject* costume, bool clear);
    void Clear();

protected:
    void Awake() override;

private:
    std::array<Costume*, 2> driverDolls{};
};

}  // namespace vg
