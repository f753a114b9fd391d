#pragma once

#include <memory>
#include <string>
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
};

}  // namespace vg
