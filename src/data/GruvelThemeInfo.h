#pragma once

#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "data/ThemeInfo.h"

namespace vg {

// The game's theme record: what the screens, sounds and effects need per theme on top of the
// world's look. Template, sprite and texture fields are resource paths; empty means none.
class GruvelThemeInfo : public ThemeInfo {
public:
    // An effect template that replaces the game's default effect of a kind while the theme is current.
    struct FXOverride {
        int type = 0;        // the effect manager's kind, counted from 1 (0 none)
        std::string effect;  // template path
        static void Describe(engine::Fields<FXOverride>& f);
    };

    static void Describe(engine::Fields<GruvelThemeInfo>& f);

    std::string themeUIname;                   // translation key of the display name
    std::string themeIcon;                     // sprite
    engine::Color themeIconBGColor{0, 0, 1, 1};
    std::vector<FXOverride> fxOverrides;
    std::string ambienceSound;                 // name under "Common/Sounds/"
    std::string overrideLogoImage;             // suffix of the title-logo image
    std::string overrideCoinFilename;          // coin pickup template under "Common/Pickups/"
    std::string overrideMusicFilename;         // run music clip path
    std::string overrideOutroFilename;         // outro clip path
    std::string diorama;
    std::string plinth;
    std::string costumePlinthOverride;
    std::shared_ptr<engine::render::Material> envSky;  // sky material of the menu scene
    std::vector<std::string> envTrees;
    std::vector<std::string> envSplats;
    std::shared_ptr<engine::render::Material> wheelTrail;  // skid-trail material
    std::string wheelGroundFX;                 // wheel effect templates
    std::string wheelWaterFX;

    // The overrides that apply, in array order; kinds outside 1..kindCount are left out, since
    // they name no entry of the effect table.
    std::vector<FXOverride> ValidFxOverrides(int kindCount) const;

    // ---- the theme rotation: the world of each new level when no theme is preferred ----

    // The active seasons' themes first (in calendar order), then the fixed themes 0, 16 and 2
    // (a season theme that is also a fixed one counts once), the part after the season themes
    // shuffled; on a save with no finished run the first entry also keeps its place. The
    // rotation is kept while the list it was built from stays the same in content.
    static const std::vector<int>& GetUnlockedThemes();
    // The rotation's next entry, going round.
    static int GetRandomTheme();
    static void ResetRotation();

    static constexpr int kFixedThemes[] = {0, 16, 2};
    static inline std::vector<int> unlockedThemeIDsList;  // rebuilt at every call
    static inline std::vector<int> randomThemeIdxs;       // the current rotation; empty at start
    static inline int nextRandomThemeIdx = 0;
    // Shuffles from this seed instead of the clock (tests that must drive the same worlds on
    // every execution).
    static inline std::optional<int> rotationSeed;

private:
    static inline std::vector<int> rotationSource;  // the unshuffled list the rotation came from
};

}  // namespace vg
