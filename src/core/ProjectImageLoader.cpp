#include "core/ProjectImageLoader.h"

#include "core/Global.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeInfo.h"

namespace vg {

void ProjectImageLoader::Describe(engine::Fields<ProjectImageLoader>& f) {
    f.Inherit<BaseAsyncResourceImageLoader>();
}

ENGINE_REGISTER_COMPONENT(ProjectImageLoader, "ProjectImageLoader");

namespace {
// The logo suffix of the theme at the stored index; reading it chooses no theme.
std::string ThemeLogoSuffix() {
    auto set = ThemeInfoSet::instance();
    const int index = ThemeInfo::currentIndex();
    if (!set || index < 0 || index >= set->Count()) return "";
    auto* theme = dynamic_cast<const GruvelThemeInfo*>(set->data[static_cast<size_t>(index)].get());
    return theme ? theme->overrideLogoImage : "";
}
}  // namespace

std::optional<std::string> ProjectImageLoader::GetResourceFormat() {
    std::string suffix = currentLogoSuffix ? currentLogoSuffix() : ThemeLogoSuffix();
    return Global::ResourceRoot().value_or("") + "/Logos/TitleLogo" + suffix;
}

}  // namespace vg
