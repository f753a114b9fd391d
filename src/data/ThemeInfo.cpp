/*
 * Chooses the current theme from the catalogue and writes its colours and distances, mixed with
 * those of its alternate, into the active scene's render settings and the warm/cool materials. The
 * first call of current() triggers the choice through EnsureInit, and both of its branches end in
 * SetTheme, which alone assigns a new theme. The catalogue itself is cached only weakly, so the
 * current theme's hold on it is what keeps instance() from loading it again.
 */
#include "data/ThemeInfo.h"

#include <algorithm>

#include "core/Global.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "engine/random/Random.h"
#include "engine/render/Material.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(ThemeInfo, "ThemeInfo");
ENGINE_REGISTER_DATA_ASSET(ThemeInfoSet, "ThemeInfoSet");

namespace {
constexpr const char* kThemePreferenceKey = "ThemeIndex";

// At t = 1 rounding can miss b by a little, which is why Blend returns the alternate's value
// directly there.
float Mix(float a, float b, float t) { return a + t * (b - a); }
engine::Color Mix(const engine::Color& a, const engine::Color& b, float t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}

// The blend rule: m of 0 (or below) or no alternate gives the own value, m of 1 or more the
// alternate's exactly, and a linear mix between.
template <class T, class Get>
T Blend(const ThemeInfo& theme, float m, Get get) {
    const ThemeInfo* alt = theme.alternateTheme.get();
    if (m == 0 || !alt) return get(theme);
    if (m >= 1) return get(*alt);
    // Only a negative m still needs the clamp here. Example: fogStart 75 against an alternate's 25
    // at m = 0.5 gives 50.
    return Mix(get(theme), get(*alt), std::clamp(m, 0.0f, 1.0f));
}

// Null without an active scene; the callers then leave the render settings alone.
engine::RenderSettings* SceneRender() {
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    return scene ? &scene->render : nullptr;
}
}  // namespace

void ThemeInfo::Describe(engine::Fields<ThemeInfo>& f) {
    f.Field("alternateTheme", &ThemeInfo::alternateTheme);
    f.Field("night", &ThemeInfo::night);
    f.Field("stateFlags", &ThemeInfo::stateFlags);
    f.Field("fogColor", &ThemeInfo::fogColor);
    f.Field("fogStart", &ThemeInfo::fogStart);
    f.Field("fogEnd", &ThemeInfo::fogEnd);
    f.Field("ambientSkyColor", &ThemeInfo::ambientSkyColor);
    f.Field("ambientEquatorColor", &ThemeInfo::ambientEquatorColor);
    f.Field("ambientGroundColor", &ThemeInfo::ambientGroundColor);
    f.Field("overrideLighting", &ThemeInfo::overrideLighting);
    f.Field("lightRotation", &ThemeInfo::lightRotation);
    f.Field("lightColor", &ThemeInfo::lightColor);
    f.Field("lightIntensity", &ThemeInfo::lightIntensity);
    f.Field("goochWarmColor", &ThemeInfo::goochWarmColor);
    f.Field("goochCoolColor", &ThemeInfo::goochCoolColor);
}

// ---- the current theme ----

std::shared_ptr<ThemeInfo> ThemeInfo::current() {
    // The result can still be null, when the catalogue is missing or its entry is empty; the next
    // read then tries again.
    EnsureInit();
    return current_;
}

void ThemeInfo::EnsureInit() {
    if (current_) return;
    auto set = ThemeInfoSet::instance();
    int p = GetThemePreference();
    // A preference of -1, or one past the end of the catalogue, leads to the random choice.
    if (set && p >= 0 && p < set->Count()) {
        SetTheme(p);
    } else {
        SetRandomTheme();
    }
}

int ThemeInfo::GetThemePreference() {
    if (themeOverride >= 0) return themeOverride;
    // A player with nothing stored gets 0, the first theme, and not a random one.
    return engine::Prefs::GetInt(kThemePreferenceKey, 0);
}

// Stores the wish only; the current theme stays until SetTheme is called.
void ThemeInfo::SetThemePreference(int index) { engine::Prefs::SetInt(kThemePreferenceKey, index); }

void ThemeInfo::SetTheme(int index) {
    auto set = ThemeInfoSet::instance();
    if (!set || index < 0 || index >= set->Count()) return;
    // A listener that reads currentIndex() still sees the old index. The index starts at 0, so
    // choosing theme 0 first raises nothing.
    if (OnThemeChanged && index != currentIndex_) OnThemeChanged(index);
    currentIndex_ = index;
    // The theme is taken out before the next statement moves the set away.
    current_ = set->data[static_cast<size_t>(index)];
    currentSet_ = std::move(set);
}

void ThemeInfo::SetRandomTheme() {
    // Without the hook the bound is 1, which leaves index 0 as the only outcome.
    int n = GetRandomThemeRange ? GetRandomThemeRange() : 1;
    int index = engine::Random::Range(0, n);
    if (OverrideThemeIndex) index = OverrideThemeIndex(index);
    SetTheme(index);
}

void ThemeInfo::ResetCurrent() {
    current_.reset();
    currentSet_.reset();
    currentIndex_ = 0;
}

bool ThemeInfo::GetState(const std::string& label) const {
    return std::find(stateFlags.begin(), stateFlags.end(), label) != stateFlags.end();
}

// The model belongs to the catalogue, so all its themes share it.
LightBakeParams::LightingModel ThemeInfo::lightingModel() const {
    auto set = ThemeInfoSet::instance();
    return set ? set->lightingModel : LightBakeParams::LightingModel::Standard;
}

// ---- blends into the renderer ----

void ThemeInfo::ApplyFogSettings(float m, float fogScaler) const {
    engine::RenderSettings* render = SceneRender();
    if (!render) return;
    render->fog = true;
    render->fogColor = Blend<engine::Color>(*this, m, [](const ThemeInfo& t) { return t.fogColor; });
    // With a blended start of 75 and end of 350, a scaler of 0.5 gives 37.5 and 175.
    render->fogStart = Blend<float>(*this, m, [](const ThemeInfo& t) { return t.fogStart; }) * fogScaler;
    render->fogEnd = Blend<float>(*this, m, [](const ThemeInfo& t) { return t.fogEnd; }) * fogScaler;
}

void ThemeInfo::ApplyAmbientLightSettings(float m) const {
    if (engine::RenderSettings* render = SceneRender()) {
        render->ambientSky = Blend<engine::Color>(*this, m, [](const ThemeInfo& t) { return t.ambientSkyColor; });
        render->ambientEquator = Blend<engine::Color>(*this, m, [](const ThemeInfo& t) { return t.ambientEquatorColor; });
        render->ambientGround = Blend<engine::Color>(*this, m, [](const ThemeInfo& t) { return t.ambientGroundColor; });
    }
    // Warm/cool geometry gets its night look from its second baked colour set, not from here.
    ApplyGoochShading(0);
}

// Writes to shared materials, so the last call wins. ApplyAmbientLightSettings writes the
// unblended colours, so a caller that wants a blend here must call this after it.
void ThemeInfo::ApplyGoochShading(float m) const {
    if (lightingModel() != LightBakeParams::LightingModel::Gooch) return;
    auto set = ThemeInfoSet::instance();
    if (!set) return;
    set->ApplyGoochShading(Blend<engine::Color>(*this, m, [](const ThemeInfo& t) { return t.goochWarmColor; }),
                           Blend<engine::Color>(*this, m, [](const ThemeInfo& t) { return t.goochCoolColor; }));
}

// Does not look at overrideLighting; whether the colour is to be used is the caller's decision.
engine::Color ThemeInfo::BlendedLightColor(float m) const {
    return Blend<engine::Color>(*this, m, [](const ThemeInfo& t) { return t.lightColor; });
}

float ThemeInfo::BlendedLightIntensity(float m) const {
    return Blend<float>(*this, m, [](const ThemeInfo& t) { return t.lightIntensity; });
}

// ---- the catalogue ----

void ThemeInfoSet::Describe(engine::Fields<ThemeInfoSet>& f) {
    f.Field("data", &ThemeInfoSet::data);
    f.Field("lightingModel", &ThemeInfoSet::lightingModel);
    f.Field("goochShadedMaterials", &ThemeInfoSet::goochShadedMaterials);
}

std::shared_ptr<ThemeInfoSet> ThemeInfoSet::instance() {
    if (auto live = published.lock()) return live;
    std::string path = Global::ResourceRoot().value_or("Gruvel") + "/ThemeSet";
    auto loaded = engine::Resources::Load<ThemeInfoSet>(path);
    // A failed load is not remembered: each later call tries again and logs again.
    if (!loaded) engine::LogError("theme catalogue missing: " + path);
    published = loaded;
    return loaded;
}

void ThemeInfoSet::OnDestroy() {
    // Another catalogue going away must not clear the published one.
    if (published.lock().get() == this) published.reset();
}

void ThemeInfoSet::ApplyGoochShading(const engine::Color& warm, const engine::Color& cool) const {
    for (const auto& material : goochShadedMaterials) {
        if (!material) continue;
        material->SetColor("_WarmColor", warm);
        material->SetColor("_CoolColor", cool);
    }
}

void ThemeInfoSet::ApplyToGoochMaterials(const std::function<void(engine::render::Material&)>& action) const {
    for (const auto& material : goochShadedMaterials)
        if (material) action(*material);
}

}  // namespace vg
