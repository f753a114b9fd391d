#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Template;
}  // namespace engine

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace vg {

// Per-theme values have 17 table entries, one per theme index ("nevada" and "sinCityTheme" are
// named slots in no theme).
struct ThemeSlots {
    static constexpr int kCount = 17;
    // The table entry for the current theme: its index when the catalogue has exactly 17 themes,
    // else entry 0.
    static int CurrentEntry();
};

// One value per theme in named slots, picked by the current theme index.
template <class T>
struct ThemeObjectSelector {
    T dustyCanyon{};
    T magicFields{};
    T apocalypseDown{};
    T spookyFields{};
    T chinaTheme{};
    T noirTheme{};
    T retroFuture{};
    T indy{};
    T july{};
    T outback{};
    T easter{};
    T easterAlt{};
    T fallTheme{};
    T nevada{};
    T sinCityTheme{};
    T vornyFields{};
    T frostySteeps{};
    T japanTheme{};
    T xmas{};

    static void Describe(engine::Fields<ThemeObjectSelector>& f) {
        f.Field("dustyCanyon", &ThemeObjectSelector::dustyCanyon);
        f.Field("magicFields", &ThemeObjectSelector::magicFields);
        f.Field("apocalypseDown", &ThemeObjectSelector::apocalypseDown);
        f.Field("spookyFields", &ThemeObjectSelector::spookyFields);
        f.Field("chinaTheme", &ThemeObjectSelector::chinaTheme);
        f.Field("noirTheme", &ThemeObjectSelector::noirTheme);
        f.Field("retroFuture", &ThemeObjectSelector::retroFuture);
        f.Field("indy", &ThemeObjectSelector::indy);
        f.Field("july", &ThemeObjectSelector::july);
        f.Field("outback", &ThemeObjectSelector::outback);
        f.Field("easter", &ThemeObjectSelector::easter);
        f.Field("easterAlt", &ThemeObjectSelector::easterAlt);
        f.Field("fallTheme", &ThemeObjectSelector::fallTheme);
        f.Field("nevada", &ThemeObjectSelector::nevada);
        f.Field("sinCityTheme", &ThemeObjectSelector::sinCityTheme);
        f.Field("vornyFields", &ThemeObjectSelector::vornyFields);
        f.Field("frostySteeps", &ThemeObjectSelector::frostySteeps);
        f.Field("japanTheme", &ThemeObjectSelector::japanTheme);
        f.Field("xmas", &ThemeObjectSelector::xmas);
    }
    // The 17-entry table by theme index.
    std::array<const T*, 17> objects() const {
        return {&vornyFields, &dustyCanyon, &frostySteeps, &magicFields, &apocalypseDown, &spookyFields,
                &xmas,        &chinaTheme,  &japanTheme,   &noirTheme,   &retroFuture,    &indy,
                &july,        &outback,     &easter,       &easterAlt,   &fallTheme};
    }
    const T& result() const { return *objects()[size_t(ThemeSlots::CurrentEntry())]; }
};

using ThemeSelectBool = ThemeObjectSelector<bool>;
using ThemeSelectString = ThemeObjectSelector<std::string>;

// Shows or hides an object by theme, once, when created (scenes are rebuilt for a new theme).
class ThemeEnableObject : public engine::Component {
public:
    static void Describe(engine::Fields<ThemeEnableObject>& f);
    ThemeSelectBool themeEnableStates;
    engine::Ref<engine::SceneObject> target;   // none: this object

protected:
    void Awake() override;
};

// Spawns the current theme's template (a path below the resource root).
class ThemeSpawnObject : public engine::Component {
public:
    static void Describe(engine::Fields<ThemeSpawnObject>& f);
    ThemeSelectString themeLoadPaths;  // empty: nothing
    bool spawnOnEnable = false;
    bool spawnOnce = false;
    bool spawned = false;
    engine::Ref<engine::Transform> spawnParent;

    engine::SceneObject* Spawn();

protected:
    void OnEnable() override;

private:
    // The template last spawned from, kept while this waits in its pooled section: the next turn
    // builds from it, and from what its copies use, without reading them from the disk again.
    std::shared_ptr<engine::Template> source;
};

// One group of objects by day and another by night, following the run's day/night event; each
// switch waits a random moment (up to 2 s of real time) so a scene's lights do not all change
// in one frame.
class DayNightSwitcher : public engine::Component {
public:
    static void Describe(engine::Fields<DayNightSwitcher>& f);
    std::vector<engine::Ref<engine::SceneObject>> dayObjects;
    std::vector<engine::Ref<engine::SceneObject>> nightObjects;

    void EnableDisable(bool night, bool immediate);
    void EnableDisable(bool night) { EnableDisable(night, false); }
    // Where no run manager exists (tests, galleries) this stands in for its night flag.
    static inline bool nightWithoutRun = false;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine Switch(bool night, bool immediate);
    void Apply(bool night);
    engine::Subscription subscription;
};

}  // namespace vg
