#include "data/GruvelThemeInfo.h"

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

std::vector<GruvelThemeInfo::FXOverride> GruvelThemeInfo::ValidFxOverrides(int kindCount) const {
    std::vector<FXOverride> out;
    for (const FXOverride& o : fxOverrides)
        if (o.type >= 1 && o.type <= kindCount && !o.effect.empty()) out.push_back(o);
    return out;
}

}  // namespace vg
