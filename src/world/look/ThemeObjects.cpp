/*
 * Fits scene objects to the current theme and to day or night. ThemeSlots turns the theme index
 * into a table entry, from which ThemeEnableObject takes a visibility flag and ThemeSpawnObject a
 * template path. DayNightSwitcher sets its two groups at once when enabled, then follows the run's
 * event through a delayed routine until it is disabled.
 */
#include "world/look/ThemeObjects.h"

#include "core/Global.h"
#include "data/ThemeInfo.h"
#include "engine/core/Log.h"
#include "engine/random/Random.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/GameManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::ThemeEnableObject, "ThemeEnableObject");
ENGINE_REGISTER_COMPONENT(vg::ThemeSpawnObject, "ThemeSpawnObject");
ENGINE_REGISTER_COMPONENT(vg::DayNightSwitcher, "DayNightSwitcher");

// With 17 themes, index 16 is the last one used as it stands, and -1 or 17 gives 0. With 16 themes
// every index gives 0, since the table's order would no longer match the catalogue.
int ThemeSlots::CurrentEntry() {
    auto set = ThemeInfoSet::instance();
    if (!set || set->Count() != kCount) return 0;
    int index = ThemeInfo::currentIndex();
    return index >= 0 && index < kCount ? index : 0;
}

void ThemeEnableObject::Describe(engine::Fields<ThemeEnableObject>& f) {
    f.Field("themeEnableStates", &ThemeEnableObject::themeEnableStates);
    f.Field("target", &ThemeEnableObject::target);
}

void ThemeEnableObject::Awake() {
    engine::SceneObject* object = target ? target.Get() : &Owner();
    object->SetActive(themeEnableStates.result());
}

void ThemeSpawnObject::Describe(engine::Fields<ThemeSpawnObject>& f) {
    f.Field("themeLoadPaths", &ThemeSpawnObject::themeLoadPaths);
    f.Field("spawnOnEnable", &ThemeSpawnObject::spawnOnEnable);
    f.Field("spawnOnce", &ThemeSpawnObject::spawnOnce);
    f.Field("spawnParent", &ThemeSpawnObject::spawnParent);
}

// Runs on every enable, so an object that is switched off and on again spawns another copy unless
// `spawnOnce` is set.
void ThemeSpawnObject::OnEnable() {
    if (spawnOnEnable) Spawn();
}

engine::SceneObject* ThemeSpawnObject::Spawn() {
    if (spawnOnce && spawned) return nullptr;
    const std::string& path = themeLoadPaths.result();
    if (path.empty()) return nullptr;  // nothing for this theme
    const std::string full = Global::ResourceRoot().value_or("Gruvel") + "/" + path;
    // The kept template is reused only while its path matches, so a theme change that selects
    // another path loads the new one.
    if (!source || source->Path() != full) source = engine::Resources::Load<engine::Template>(full);
    if (!source) {
        engine::LogWarning("theme object \"" + Owner().Name() + "\": no template at " + full);
        return nullptr;
    }
    engine::SceneObject* copy = engine::Instantiate(*source);
    if (!copy) return nullptr;
    if (spawnParent) {
        copy->GetTransform().SetParent(spawnParent.Get(), true);
        // Under a parent the copy sits at the parent's origin; otherwise it takes this object's
        // world position.
        copy->GetTransform().SetLocalPosition(glm::vec3(0));
    } else {
        copy->GetTransform().SetPosition(GetTransform().Position());
    }
    // Set only after a copy exists, so a missing path or template does not use up the single
    // spawn.
    spawned = true;
    return copy;
}

void DayNightSwitcher::Describe(engine::Fields<DayNightSwitcher>& f) {
    f.Field("dayObjects", &DayNightSwitcher::dayObjects);
    f.Field("nightObjects", &DayNightSwitcher::nightObjects);
}

void DayNightSwitcher::OnEnable() {
    bool night = GameManager::instance ? !GameManager::instance->day : nightWithoutRun;
    // Applied without delay so that the groups are right from the start; only later changes are
    // staggered.
    EnableDisable(night, true);
    subscription = GameManager::DayNightChanged.Subscribe([this](bool n) { EnableDisable(n); });
}

// The handler captures `this`, so the subscription is held only while the component is enabled.
void DayNightSwitcher::OnDisable() { subscription = {}; }

void DayNightSwitcher::EnableDisable(bool night, bool immediate) {
    if (!Owner().ActiveSelf() || !IsActiveAndEnabled()) return;
    if (immediate) {
        Apply(night);
        return;
    }
    StartRoutine(Switch(night, immediate));
}

engine::Routine DayNightSwitcher::Switch(bool night, bool immediate) {
    if (!immediate) co_await engine::RealSeconds{engine::Random::Range(0.0f, 2.0f)};
    // The object may have been switched off during the wait, so its state is tested again before
    // anything changes.
    if (!Owner().ActiveSelf()) co_return;
    Apply(night);
}

void DayNightSwitcher::Apply(bool night) {
    for (auto& o : dayObjects)
        if (o) o->SetActive(!night);
    for (auto& o : nightObjects)
        if (o) o->SetActive(night);
}

}  // namespace vg
