/*
 * Switches the preview props, ability icons and driver dolls shown on the garage stage. Each
 * component looks its child objects up in Awake and afterwards works by turning them on or off, so
 * a child absent from the layout is simply skipped. The props and the ability window remember the
 * last value they applied and do new work when it changes. The dolls are driven from outside
 * through SetOverride, and Clear puts the driver's own costume back through the same call.
 */
#include "screens/garage/StageProps.h"

#include <string>

#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "engine/anim/Animator.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "run/Costume.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CostumePropManager, "CostumePropManager");
ENGINE_REGISTER_COMPONENT(SpecialWindow, "SpecialWindow");
ENGINE_REGISTER_COMPONENT(VehicleForcedCostumePreview, "VehicleForcedCostumePreview");

namespace {
const char* const kTrailNames[] = {"Christmas"};

// Looks for the child by name first and falls back to the number as its name, so value 3 without a
// name finds a child called "3". A null root or no match gives null.
engine::SceneObject* Named(engine::SceneObject* root, const char* name, int value) {
    if (!root) return nullptr;
    if (engine::SceneObject* o = name && *name ? root->FindChild(name) : nullptr) return o;
    return root->FindChild(std::to_string(value));
}
}  // namespace

// ---- crash-effect and trail props ----

void CostumePropManager::Describe(engine::Fields<CostumePropManager>&) {}

void CostumePropManager::Awake() {
    engine::SceneObject* effects = Owner().FindChild("CrashEffectsPreview");
    // Starts at 1, so slot i holds effect i + 1. A missing child still takes a slot, which keeps
    // that mapping intact.
    for (int e = 1; e <= CrashEffect::BombBoost; ++e)
        CEPreviews.emplace_back(Named(effects, CrashEffect::Name(CrashEffect::Effect(e)), e));
    engine::SceneObject* trails = Owner().FindChild("ObjectTrailPreview");
    // Trails start at 0, so here the slot equals the value: 0 is looked up as "Christmas", 1 and
    // up by number.
    for (int t = 0; t <= int(ObjectTrail::Pumpkins); ++t)
        OTPreviews.emplace_back(Named(trails, size_t(t) < std::size(kTrailNames) ? kTrailNames[t] : nullptr, t));
    bInited = true;
    // Applies the values stored so far, including those UpdateState was given before this
    // component woke.
    SetCrashEffect(lastCE);
    SetObjectTrail(lastOT);
}

void CostumePropManager::SetCrashEffect(CrashEffect::Effect ce) {
    for (size_t i = 0; i < CEPreviews.size(); ++i)
        if (auto* o = CEPreviews[i].Get()) o->SetActive(int(ce) == int(i) + 1);
    lastCE = ce;
}

void CostumePropManager::SetObjectTrail(ObjectTrail::Trail ot) {
    for (size_t i = 0; i < OTPreviews.size(); ++i)
        if (auto* o = OTPreviews[i].Get()) o->SetActive(int(ot) == int(i));
    lastOT = ot;
}

// Before Awake the slots are empty, so the values are just stored for Awake to apply.
void CostumePropManager::UpdateState(CrashEffect::Effect ce, ObjectTrail::Trail ot) {
    if (!bInited) {
        lastCE = ce;
        lastOT = ot;
        return;
    }
    if (ce != lastCE) SetCrashEffect(ce);
    if (ot != lastOT) SetObjectTrail(ot);
}

// ---- the ability window ----

void SpecialWindow::Awake() {
    money = Owner().FindChild("Money");
    missiles = Owner().FindChild("Missiles");
    shield = Owner().FindChild("Shield");
    lmg = Owner().FindChild("LMG");
    armor = Owner().FindChild("Armor");
}

void SpecialWindow::Refresh() {
    for (auto* o : {money.Get(), missiles.Get(), shield.Get(), lmg.Get(), armor.Get()})
        if (o) o->SetActive(false);
    engine::SceneObject* shown = nullptr;
    switch (selectedAbility) {
        case Vehicle::Missiles: shown = missiles.Get(); break;
        case Vehicle::Shield: shown = shield.Get(); break;
        case Vehicle::Armor: shown = armor.Get(); break;
        case Vehicle::LMG: shown = lmg.Get(); break;
        case Vehicle::Money: shown = money.Get(); break;
        default: break;
    }
    if (shown) shown->SetActive(true);
    // Without this, Update would see a difference and refresh on every frame.
    lastAbility = selectedAbility;
}

void SpecialWindow::Update() {
    if (selectedAbility != lastAbility) Refresh();
}

// ---- dolls wearing a given costume ----

void VehicleForcedCostumePreview::Describe(engine::Fields<VehicleForcedCostumePreview>& f) {
    f.Operation("Clear", &VehicleForcedCostumePreview::Clear);
}

void VehicleForcedCostumePreview::Awake() {
    const char* names[] = {"DollMale", "DollFemale"};
    for (size_t d = 0; d < 2; ++d)
        if (engine::SceneObject* doll = Owner().FindChild(names[d])) driverDolls[d] = &Costume::Of(*doll);
}

// Driver 1 selects the female doll and any other value the male one. A null costume leaves the
// doll in what it wears; `clear` removes nothing, it just holds back the animation trigger for a
// new costume.
void VehicleForcedCostumePreview::SetOverride(int driver, engine::SceneObject* costume, bool clear) {
    int shown = driver == 1 ? 1 : 0;
    for (size_t d = 0; d < 2; ++d)
        if (Costume* c = driverDolls[d]) c->Owner().SetActive(int(d) == shown);
    Costume* doll = driverDolls[size_t(shown)];
    if (!doll) return;
    if (costume) doll->SetCustomCostume(costume);
    if (!clear)
        if (auto* a = doll->Owner().GetComponent<engine::Animator>()) a->SetTrigger("OnNewCostume");
}

// If the set, the costume's entry or its prefab is missing, SetOverride gets null and still
// switches to the right doll.
void VehicleForcedCostumePreview::Clear() {
    int driver = GameData::GetDriver();
    auto set = CostumeInfoSet::Instance();
    const CostumeItemInfo* c = set ? set->GetData(GameData::GetCostume(driver)) : nullptr;
    auto tmpl = c ? c->LoadPrefab() : nullptr;
    SetOverride(driver, tmpl ? engine::Instantiate(*tmpl, nullptr) : nullptr, true);
}

}  // namespace vg
