#pragma once

#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/resources/DataAsset.h"
#include "world/LightBakeParams.h"

namespace engine::render {
class Material;
}

namespace vg {

class ThemeInfoSet;

// A world theme: fog, gradient ambient, an optional main-light override, the warm and cool
// colours of the warm/cool shading, the state labels the road, prop and colour-filter grammars
// test, and the night counterpart blended in over the day/night cycle. The class also owns the
// current theme, the player's preferred theme and the blends into the renderer.
class ThemeInfo : public engine::DataAsset {
public:
    static void Describe(engine::Fields<ThemeInfo>& f);

    std::shared_ptr<ThemeInfo> alternateTheme;  // the night counterpart
    bool night = false;
    std::vector<std::string> stateFlags;
    engine::Color fogColor{0.2784314f, 0.43529412f, 0.2509804f, 1};
    float fogStart = 75;
    float fogEnd = 350;
    engine::Color ambientSkyColor{0, 0, 0, 0};
    engine::Color ambientEquatorColor{0, 0, 0, 0};
    engine::Color ambientGroundColor{0, 0, 0, 0};
    bool overrideLighting = false;
    glm::vec3 lightRotation{-26.72953f, -63.81067f, 56.5094f};  // Euler degrees
    engine::Color lightColor{1, 1, 1, 1};
    float lightIntensity = 1.03f;
    engine::Color goochWarmColor{1, 1, 1, 1};
    engine::Color goochCoolColor{0, 0, 0, 1};

    // ---- the current theme ----
    static inline int themeOverride = -1;  // a forced preference; -1 none
    // Extension points: the game leaves all three unset (no system installs or subscribes to them).
    static inline std::function<void(int)> OnThemeChanged;   // raised before the change
    static inline std::function<int()> GetRandomThemeRange;  // exclusive bound of the random first theme
    static inline std::function<int(int)> OverrideThemeIndex;

    // The current theme, chosen at the first read (the preference, else a random one).
    static std::shared_ptr<ThemeInfo> current();
    // The stored index, without choosing (0 before any theme was set).
    static int currentIndex() { return currentIndex_; }
    static void EnsureInit();
    static int GetThemePreference();
    static void SetThemePreference(int index);  // -1: let the game choose
    // An index outside the catalogue is ignored.
    static void SetTheme(int index);
    static void SetRandomTheme();

    bool GetState(const std::string& label) const;
    LightBakeParams::LightingModel lightingModel() const;

    // Blend m: 0 (or no alternate) this theme's own values, 1 or more the alternate's, between
    // them a linear mix; the fog distances are scaled after blending.
    void ApplyFogSettings(float m, float fogScaler) const;
    void ApplyAmbientLightSettings(float m) const;
    void ApplyGoochShading(float m) const;
    // The main light of the blend (for the run's lighting and the theme screen).
    engine::Color BlendedLightColor(float m) const;
    float BlendedLightIntensity(float m) const;

    // Tests: no theme current, index 0.
    static void ResetCurrent();

private:
    static inline std::shared_ptr<ThemeInfo> current_;
    // The catalogue the current theme came from: kept while a theme is current, so that the
    // catalogue is not read again each time nothing else happens to hold it.
    static inline std::shared_ptr<ThemeInfoSet> currentSet_;
    static inline int currentIndex_ = 0;
};

// The ordered theme catalogue; a theme's position is its index everywhere (save, replays, map).
class ThemeInfoSet : public engine::DataAsset {
public:
    static void Describe(engine::Fields<ThemeInfoSet>& f);

    std::vector<std::shared_ptr<ThemeInfo>> data;
    LightBakeParams::LightingModel lightingModel = LightBakeParams::LightingModel::Standard;
    std::vector<std::shared_ptr<engine::render::Material>> goochShadedMaterials;

    static std::shared_ptr<ThemeInfoSet> instance();
    int Count() const { return static_cast<int>(data.size()); }

    void ApplyGoochShading(const engine::Color& warm, const engine::Color& cool) const;
    void ApplyToGoochMaterials(const std::function<void(engine::render::Material&)>& action) const;

protected:
    void OnDestroy() override;

private:
    static inline std::weak_ptr<ThemeInfoSet> published;
};

}  // namespace vg
