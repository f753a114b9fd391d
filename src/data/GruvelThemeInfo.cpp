/*
 * Describes a theme's data fields to the asset loader and decides the order in which themes come
 * up. GetRandomTheme() asks GetUnlockedThemes() for the rotation and steps through it; that method
 * gathers season and fixed themes and reshuffles when the gathered list has changed. The lists and
 * the position are shared by the whole class, so a rebuild affects the next theme for every
 * caller.
 */
#include "data/GruvelThemeInfo.h"

#include <algorithm>

#include "data/GameData.h"
#include "data/SeasonsBase.h"
#include "engine/random/SeededRandom.h"

#include "engine/render/Material.h"
#include "engine/resources/ResourceFields.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(GruvelThemeInfo, "GruvelThemeInfo");

void GruvelThemeInfo::FXOverride::Describe(engine::Fields<FXOverride>& f) {
    f.Field("type", &FXOverride::type);
    f.Field("effect", &FXOverride::effect);
}

void GruvelThemeInfo::Describe(engine::Fields<GruvelThemeInfo>& f) {
    f.Inherit<ThemeInfo>();
    f.Field("themeUIname", &GruvelThemeInfo::themeUIname);
    f.Field("themeIcon", &GruvelThemeInfo::themeIcon);
    f.Field("themeIconBGColor", &GruvelThemeInfo::themeIconBGColor);
    f.Field("fxOverrides", &GruvelThemeInfo::fxOverrides);
    f.Field("ambienceSound", &GruvelThemeInfo::ambienceSound);
    f.Field("overrideLogoImage", &GruvelThemeInfo::overrideLogoImage);
    f.Field("overrideCoinFilename", &GruvelThemeInfo::overrideCoinFilename);
    f.Field("overrideMusicFilename", &GruvelThemeInfo::overrideMusicFilename);
    f.Field("overrideOutroFilename", &GruvelThemeInfo::overrideOutroFilename);
    f.Field("diorama", &GruvelThemeInfo::diorama);
    f.Field("plinth", &GruvelThemeInfo::plinth);
    f.Field("costumePlinthOverride", &GruvelThemeInfo::costumePlinthOverride);
    f.Field("envSky", &GruvelThemeInfo::envSky);
    f.Field("envTrees", &GruvelThemeInfo::envTrees);
    f.Field("envSplats", &GruvelThemeInfo::envSplats);
    f.Field("wheelTrail", &GruvelThemeInfo::wheelTrail);
    f.Field("wheelGroundFX", &GruvelThemeInfo::wheelGroundFX);
    f.Field("wheelWaterFX", &GruvelThemeInfo::wheelWaterFX);
}

// Effect types count from 1, so with a kindCount of 3 the types 1 to 3 pass, while 0, 4 and
// entries without an effect are dropped.
std::vector<GruvelThemeInfo::FXOverride> GruvelThemeInfo::ValidFxOverrides(int kindCount) const {
    std::vector<FXOverride> out;
    for (const FXOverride& o : fxOverrides)
        if (o.type >= 1 && o.type <= kindCount && !o.effect.empty()) out.push_back(o);
    return out;
}

// ---- the theme rotation ----

const std::vector<int>& GruvelThemeInfo::GetUnlockedThemes() {
    unlockedThemeIDsList.clear();
    Seasons::GetActiveThemes(unlockedThemeIDsList);
    // Taken before the fixed themes are appended, so k is the number of season themes at the front
    // of the list.
    size_t k = unlockedThemeIDsList.size();
    for (int fixed : kFixedThemes)
        if (std::find(unlockedThemeIDsList.begin(), unlockedThemeIDsList.end(), fixed) == unlockedThemeIDsList.end())
            unlockedThemeIDsList.push_back(fixed);
    // Rebuilt when the list changes in content, not only in length: one season ending while
    // another starts must still swap their themes.
    if (!randomThemeIdxs.empty() && unlockedThemeIDsList == rotationSource) return randomThemeIdxs;
    rotationSource = unlockedThemeIDsList;
    std::vector<int> list = unlockedThemeIDsList;
    if (list.size() >= 2) {
        // Shuffling starts after the season themes, which therefore stay in front and come up
        // first.
        size_t s = k;
        // Before the player's first run, and with no season theme, s becomes 1 instead of 0, so
        // the first fixed theme opens the game. With one or more season themes s equals k either
        // way.
        if (GameData::IsLoaded() && GameData::GetTotalRuns() == 0) s = k >= 2 ? k : 1;
        // Seeded from the clock, one per rebuild (unless a seed is set).
        engine::SeededRandom rng = rotationSeed ? engine::SeededRandom(*rotationSeed) : engine::SeededRandom();
        for (size_t i = s; i < list.size(); ++i) {
            size_t j = static_cast<size_t>(rng.Next(static_cast<int>(i), static_cast<int>(list.size())));
            std::swap(list[i], list[j]);
        }
    }
    randomThemeIdxs = std::move(list);
    // A new order starts from its front, so the themes of a season that has just begun are next.
    nextRandomThemeIdx = 0;
    return randomThemeIdxs;
}

int GruvelThemeInfo::GetRandomTheme() {
    // Must come before the position is read, because a rebuild sets it back to 0.
    const auto& rotation = GetUnlockedThemes();
    if (rotation.empty()) return 0;
    if (nextRandomThemeIdx < 0 || nextRandomThemeIdx >= static_cast<int>(rotation.size())) nextRandomThemeIdx = 0;
    int theme = rotation[static_cast<size_t>(nextRandomThemeIdx)];
    // Wraps without a new shuffle: with four themes, position 3 is followed by 0 and the same
    // order repeats until the list changes.
    nextRandomThemeIdx = (nextRandomThemeIdx + 1) % static_cast<int>(rotation.size());
    return theme;
}

// Emptying randomThemeIdxs forces a rebuild on the next request, even if the active themes are the
// same. A set rotationSeed is kept.
void GruvelThemeInfo::ResetRotation() {
    unlockedThemeIDsList.clear();
    randomThemeIdxs.clear();
    rotationSource.clear();
    nextRandomThemeIdx = 0;
}

}  // namespace vg
