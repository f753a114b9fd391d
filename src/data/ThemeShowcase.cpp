/*
 * Runs a slideshow of themes in which the scene is rebuilt for each one. Awake makes the theme at
 * the shared slot current, Start notes the time, and Update passes the game clock to Show, which
 * works out the day/night factor and has Dress apply it each frame. When a theme's time is up,
 * Show advances the slot and loads the same scene again, so a new component carries on from there.
 * The slot and the packaged-sky flag are static: the slot has to outlive the load, and the static
 * Dress has to read the flag.
 */
#include "data/ThemeShowcase.h"

#include <algorithm>
#include <cmath>

#include "data/GruvelThemeInfo.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "world/look/SkyboxRenderer.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ThemeShowcase, "ThemeShowcase");

void ThemeShowcase::Describe(engine::Fields<ThemeShowcase>& f) {
    f.Field("themes", &ThemeShowcase::themes);
    f.Field("secondsPerTheme", &ThemeShowcase::secondsPerTheme);
    f.Field("blendSeconds", &ThemeShowcase::blendSeconds);
    f.Field("defaultMusic", &ThemeShowcase::defaultMusic);
    f.Field("packagedSky", &ThemeShowcase::packagedSky);
}

void ThemeShowcase::Dress(const ThemeInfo& theme, float m) {
    theme.ApplyFogSettings(m, 1);
    theme.ApplyAmbientLightSettings(m);
    // Baked geometry blends its day and night colour sets by this.
    engine::render::Material::SetGlobalFloat("_NightDay", m);
    // From m = 0.5 the alternate theme, if there is one, decides whether the light is overridden
    // and at what angle. The angle therefore jumps at mid-blend, while colour and intensity come
    // blended from the theme itself.
    const ThemeInfo& lit = m >= 0.5f && theme.alternateTheme ? *theme.alternateTheme : theme;
    if (engine::render::Light* light = engine::render::Light::Main(); light && lit.overrideLighting) {
        light->color = theme.BlendedLightColor(m);
        light->intensity = theme.BlendedLightIntensity(m);
        light->Owner().GetTransform().SetLocalEulerAngles(lit.lightRotation);
    }
    auto* gruvel = dynamic_cast<const GruvelThemeInfo*>(&theme);
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    // This sky stays in place until the packaged one below meets its conditions and replaces the
    // path.
    if (gruvel && gruvel->envSky && scene) {
        scene->render.skyMaterial = engine::detail::ResourcePathOf(gruvel->envSky.get());
        gruvel->envSky->SetFloat("_Fader", m);
    }
    // The theme's own packaged sky once it is loaded, where the scene asks for it.
    if (scene && showPackagedSky && SkyboxRenderer::currentTheme == ThemeInfo::currentIndex() &&
        SkyboxRenderer::currentTex1 && &theme == ThemeInfo::current().get()) {
        SkyboxRenderer::SetFader(m);
        scene->render.skyMaterial = SkyboxRenderer::kMaterialPath;
    }
}

// The first theme is current before the road starts, so the road's own rules see it.
void ThemeShowcase::Awake() {
    // The slot survives loads and may come from a longer list, so it is wrapped to this list's
    // size.
    if (!themes.empty()) ThemeInfo::SetTheme(themes[slot % themes.size()]);
    showPackagedSky = packagedSky;
    if (packagedSky) SkyboxRenderer::LoadFromResources(-1, true);
}

void ThemeShowcase::Start() {
    startTime = engine::Time::time;
    Show(startTime);
}

void ThemeShowcase::Update() { Show(engine::Time::time); }

void ThemeShowcase::Show(double time) {
    // A load that was asked for may not take effect at once; the flag keeps later frames from
    // advancing the slot again.
    if (themes.empty() || secondsPerTheme <= 0 || reloading) return;
    double within = std::max(0.0, time - startTime);
    if (within >= secondsPerTheme) {
        reloading = true;
        slot = (slot + 1) % themes.size();
        if (engine::Scene* scene = engine::SceneManager::GetActiveScene())
            engine::SceneManager::LoadScene(scene->Name());
        return;
    }
    double half = secondsPerTheme * 0.5;
    float blend = std::max(blendSeconds, 0.001f);
    // The blend is centred on mid-theme. With 8 seconds per theme and a 1 second blend, the factor
    // is 0 up to 3.5 s, 0.5 at 4 s and 1 from 4.5 s.
    nightFactor = static_cast<float>(std::clamp((within - half) / blend + 0.5, 0.0, 1.0));
    // Done once per component, since a theme change comes with a new scene and so a new component.
    if (shownTheme < 0) {
        ThemeInfo::SetTheme(themes[slot % themes.size()]);
        shownTheme = ThemeInfo::currentIndex();
        auto gruvel = std::dynamic_pointer_cast<GruvelThemeInfo>(ThemeInfo::current());
        PlayMusic(gruvel && !gruvel->overrideMusicFilename.empty() ? gruvel->overrideMusicFilename : defaultMusic);
        engine::LogInfo("theme showcase: theme " + std::to_string(shownTheme) + " " +
                        (ThemeInfo::current() ? ThemeInfo::current()->Name() : std::string("none")) + ", music " +
                        musicPath);
    }
    if (auto theme = ThemeInfo::current()) Dress(*theme, nightFactor);
}

void ThemeShowcase::PlayMusic(const std::string& path) {
    // Asking for the path already set leaves the music running instead of restarting it.
    if (path == musicPath) return;
    musicPath = path;
    auto* source = Owner().GetComponent<engine::AudioSource>();
    if (!source) source = &Owner().AddComponent<engine::AudioSource>();
    source->clip = engine::Resources::Load<engine::AudioClip>(path);
    source->loop = true;
    if (source->clip) source->Play();
}

}  // namespace vg
