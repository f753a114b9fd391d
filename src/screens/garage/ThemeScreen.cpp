/*
 * Lets the player step through the playable world themes and equip one. Waking builds the parallel
 * lists once: catalogue indices, theme data, and hidden dioramas and stands, all addressed by one
 * position, themeIndex. Selecting or stepping moves that position, redraws the objects and
 * buttons, and applies the theme's light, sky and fog. Other code can leave a request in the
 * static showThisTheme, which SetEquipped spends once; without one the current theme is shown.
 * Equipping writes to ThemeInfo, and leaving goes through CustomizationManager.
 */
#include "screens/garage/ThemeScreen.h"

#include <algorithm>

#include "core/Translation.h"
#include "data/GruvelThemeInfo.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "screens/garage/TabSelectionScreen.h"
#include "screens/menu/CustomizationManager.h"
#include "store/PackScreen.h"
#include "ui/Gamepad.h"
#include "ui/PopupDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ThemeScreen, "ThemeScreen");

namespace {
const char* const kActionNames[] = {"Play", "Equip", "Unavailable"};
// The themes every player may play, whatever the season.
constexpr int kFixedThemes[] = {0, 16, 2};

// Gives null for an empty path, a missing parent or an absent resource, so a theme without a
// diorama or stand can still take its place in the lists.
engine::SceneObject* Spawn(const std::string& path, engine::Transform* parent) {
    if (path.empty() || !parent || !engine::Resources::Exists(path)) return nullptr;
    auto t = engine::Resources::Load<engine::Template>(path);
    return t ? engine::Instantiate(*t, &parent->Object()) : nullptr;
}
}  // namespace

void ThemeScreen::Describe(engine::Fields<ThemeScreen>& f) {
    f.Field("mainLight", &ThemeScreen::mainLight);
    f.Field("dioramaRoot", &ThemeScreen::dioramaRoot);
    f.Field("vehiclePlinthRoot", &ThemeScreen::vehiclePlinthRoot);
    f.Field("costumePlinthRoot", &ThemeScreen::costumePlinthRoot);
    f.Operation("moveIndex", &ThemeScreen::moveIndex);
    f.Operation("OnEquip", &ThemeScreen::OnEquip);
    f.Operation("OnPlay", &ThemeScreen::OnPlay);
    f.Operation("ToHome", &ThemeScreen::ToHome);
    f.Operation("Refresh", &ThemeScreen::Refresh);
}

std::vector<int> ThemeScreen::UnlockedThemes() {
    // The fixed themes only: the tab does not ask the season calendar.
    return {std::begin(kFixedThemes), std::end(kFixedThemes)};
}

void ThemeScreen::Awake() { WakeStep(); }

// Runs once, from whichever comes first: Awake, Setup or SelectTheme. The flag goes up at the top,
// so a later call neither subscribes the buttons again nor spawns a second set of dioramas.
void ThemeScreen::WakeStep() {
    if (awake) return;
    awake = true;
    engine::SceneObject* actions = Owner().Find("Selection/Actions");
    engine::Ref<ThemeScreen> self(this);
    for (int i = 0; i < int(Action::Count); ++i) {
        engine::SceneObject* a = actions ? actions->FindChild(kActionNames[i]) : nullptr;
        // Stored before the test below, so Unavailable can still be hidden and shown although it
        // gets no click handler.
        actionObjs[size_t(i)] = a;
        auto* b = a ? a->GetComponent<engine::ui::Button>() : nullptr;
        if (!b || Action(i) == Action::Unavailable) continue;
        b->onClick.SubscribeForever([self, i] {
            if (ThemeScreen* s = self.Get()) Action(i) == Action::Play ? s->OnPlay() : s->OnEquip();
        });
    }
    if (engine::SceneObject* t = Owner().Find("Item/Text")) themeLabel = t->GetComponent<engine::ui::Text>();

    auto set = ThemeInfoSet::instance();
    std::vector<int> unlocked = UnlockedThemes();
    // Walks the catalogue and not the unlocked list, so the tab is ordered by catalogue index: 0,
    // 16, 2 is browsed as 0, 2, 16. Indices past the end, and entries that are not a
    // GruvelThemeInfo, drop out of both lists together.
    for (int i = 0; set && i < set->Count(); ++i) {
        if (std::find(unlocked.begin(), unlocked.end(), i) == unlocked.end()) continue;
        auto theme = std::dynamic_pointer_cast<GruvelThemeInfo>(set->data[size_t(i)]);
        if (!theme) continue;
        themeData.push_back(theme);
        avaliableThemes.push_back(i);
    }
    for (const auto& theme : themeData) {
        engine::SceneObject* d = Spawn(theme->diorama, dioramaRoot.Get());
        if (d) d->SetActive(false);
        // A null is stored as well: entry i of the three object lists has to belong to
        // themeData[i].
        themeDioramas.emplace_back(d);
        engine::SceneObject* vp = Spawn(theme->plinth, vehiclePlinthRoot.Get());
        engine::SceneObject* cp = nullptr;
        // The costume stand is made only if the vehicle stand was; it uses the theme's override
        // when there is one, else the same template.
        if (vp) cp = Spawn(theme->costumePlinthOverride.empty() ? theme->plinth : theme->costumePlinthOverride,
                           costumePlinthRoot.Get());
        for (auto* o : {vp, cp})
            if (o) o->SetActive(false);
        themeVehiclePlinths.emplace_back(vp);
        themeCostumePlinths.emplace_back(cp);
    }
}

void ThemeScreen::Setup() {
    WakeStep();
    // A pending request is left alone here, for SetEquipped to take when the tab is enabled. Until
    // then the current position is drawn.
    if (showThisTheme < 0) SetEquipped();
    UpdateState();
}

void ThemeScreen::OnEnable() {
    SetEquipped();
    StartOnShownAction(actionObjs);
}

void ThemeScreen::OnDisable() {
    // Leaving the tab puts the current theme's diorama and light back.
    if (!CustomizationManager::exiting) SetEquipped();
}

void ThemeScreen::Update() {
    if (!PopupDialog::AnInstanceIsActive() && !PackScreen::HoldsBack() && !CustomizationManager::HoldsBack() &&
        Gamepad::GetButtonDown(Gamepad::Button::BACK)) ToHome();
}

void ThemeScreen::SetEquipped() {
    if (showThisTheme >= 0) {
        int index = showThisTheme;
        // Cleared before use, so the request counts for one showing and the next enable goes back
        // to the current theme.
        showThisTheme = -1;
        SelectTheme(index);
    } else {
        ThemeInfo::EnsureInit();
        SelectTheme(ThemeInfo::currentIndex());
    }
}

// Takes a catalogue index and turns it into a list position: with 0, 2 and 16 listed, 16 gives
// position 2. An index that is not listed falls back to position 0.
void ThemeScreen::SelectTheme(int index) {
    WakeStep();
    auto it = std::find(avaliableThemes.begin(), avaliableThemes.end(), index);
    themeIndex = it == avaliableThemes.end() ? 0 : int(it - avaliableThemes.begin());
    UpdateState();
    SetThemeLighting(themeIndex);
}

int ThemeScreen::ShownTheme() const {
    return themeIndex >= 0 && size_t(themeIndex) < avaliableThemes.size() ? avaliableThemes[size_t(themeIndex)] : -1;
}

void ThemeScreen::UpdateState() {
    if (themeData.empty()) {
        HideActions();
        return;
    }
    size_t shown = size_t(std::clamp(themeIndex, 0, int(themeData.size()) - 1));
    if (auto* l = themeLabel.Get()) l->SetText(Translation::Get(themeData[shown]->themeUIname));
    for (size_t i = 0; i < themeDioramas.size(); ++i) {
        if (auto* d = themeDioramas[i].Get()) d->SetActive(i == shown);
        if (auto* p = themeVehiclePlinths[i].Get()) p->SetActive(i == shown);
        if (auto* p = themeCostumePlinths[i].Get()) p->SetActive(i == shown);
    }
    HideActions();
    // If the current theme is not listed, position 0 is shown in its place and this comparison
    // offers Equip.
    ShowAction(ShownTheme() == ThemeInfo::currentIndex() ? Action::Play : Action::Equip);
}

void ThemeScreen::SetThemeLighting(int listed) {
    if (listed < 0 || size_t(listed) >= themeData.size()) return;
    const GruvelThemeInfo& theme = *themeData[size_t(listed)];
    if (engine::render::Light* light = mainLight.Get()) {
        light->color = theme.lightColor;
        light->intensity = theme.lightIntensity;
    }
    theme.ApplyAmbientLightSettings(0);
    if (engine::Scene* scene = engine::SceneManager::GetActiveScene(); scene && theme.envSky)
        scene->render.skyMaterial = engine::detail::ResourcePathOf(theme.envSky.get());
    theme.ApplyFogSettings(0, 1);
    if (auto set = ThemeInfoSet::instance())
        set->ApplyToGoochMaterials([](engine::render::Material& m) {
            m.SetColor("_HeartbeatColor", engine::Color{0, 0, 0, 1});
            m.SetFloat("_NightDay", 0);
        });
}

void ThemeScreen::moveIndex(bool increase) {
    int n = int(avaliableThemes.size());
    if (n == 0) return;
    themeIndex += increase ? 1 : -1;
    // Wraps at both ends: with three themes, up from 2 gives 3 and then 0, down from 0 gives -1
    // and then 2.
    if (themeIndex >= n) themeIndex = 0;
    if (themeIndex < 0) themeIndex = n - 1;
    UpdateState();
    SetThemeLighting(themeIndex);
}

void ThemeScreen::OnEquip() {
    int theme = ShownTheme();
    if (theme < 0) return;
    ThemeInfo::SetTheme(theme);
    ThemeInfo::SetThemePreference(theme);
    UpdateState();
}

// Equips nothing itself. UpdateState offers Play only for the theme that is already current.
void ThemeScreen::OnPlay() {
    EnableInteraction(false);
    if (CustomizationManager* m = CustomizationManager::instance.Get()) m->Exit(true);
}

void ThemeScreen::ToHome() {
    if (CustomizationManager* m = CustomizationManager::instance.Get()) m->Exit(false);
}

void ThemeScreen::EnableInteraction(bool on) {
    if (CustomizationManager* m = CustomizationManager::instance.Get()) m->EnableInteraction(on);
}

void ThemeScreen::HideActions() {
    for (auto& a : actionObjs)
        if (auto* o = a.Get()) o->SetActive(false);
}

void ThemeScreen::ShowAction(Action action) {
    if (auto* o = actionObjs[size_t(action)].Get()) {
        o->SetActive(true);
        FollowShownAction(*o, actionObjs);
    }
}

bool ThemeScreen::ActionShown(Action action) const {
    auto* o = actionObjs[size_t(action)].Get();
    return o && o->ActiveSelf();
}

}  // namespace vg
