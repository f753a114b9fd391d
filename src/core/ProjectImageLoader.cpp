#include "core/ProjectImageLoader.h"

#include "core/Global.h"

namespace vg {

void ProjectImageLoader::Describe(engine::Fields<ProjectImageLoader>& f) {
    f.Inherit<BaseAsyncResourceImageLoader>();
}

ENGINE_REGISTER_COMPONENT(ProjectImageLoader, "ProjectImageLoader");

std::optional<std::string> ProjectImageLoader::GetResourceFormat() {
    std::string suffix = currentLogoSuffix ? currentLogoSuffix() : "";
    return Global::ResourceRoot().value_or("") + "/Logos/TitleLogo" + suffix;
}

}  // namespace vg
