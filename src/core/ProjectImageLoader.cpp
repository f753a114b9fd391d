/*
 * Builds the address of the title logo from the current theme and leaves the loading itself to the
 * base loader. The image is switched off at once, while the base start runs from a routine one
 * frame later.
 */
#include "core/ProjectImageLoader.h"

#include "core/Global.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeInfo.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Image.h"

namespace vg {

void ProjectImageLoader::Describe(engine::Fields<ProjectImageLoader>& f) {
    f.Inherit<BaseAsyncResourceImageLoader>();
}

ENGINE_REGISTER_COMPONENT(ProjectImageLoader, "ProjectImageLoader");

void ProjectImageLoader::Start() {
    // Hidden until its picture arrives, as the loader shows every picture.
    if (auto* image = GetComponent<engine::ui::Image>()) image->SetEnabled(false);
    StartRoutine(StartAfterFirstFrame());
}

engine::Routine ProjectImageLoader::StartAfterFirstFrame() {
    co_await engine::NextFrame{};
    BaseAsyncResourceImageLoader::Start();
}

std::string ProjectImageLoader::ThemeLogoSuffix() {
    auto set = ThemeInfoSet::instance();
    const int index = ThemeInfo::currentIndex();
    // The stored index may lie outside the catalogue, so it is checked before it serves as a
    // subscript.
    if (!set || index < 0 || index >= set->Count()) return "";
    auto* theme = dynamic_cast<const GruvelThemeInfo*>(set->data[static_cast<size_t>(index)].get());
    return theme ? theme->overrideLogoImage : "";
}

std::optional<std::string> ProjectImageLoader::GetResourceFormat() {
    // A function already in the slot stays. It is called for every request, so an address follows
    // the theme current at that moment.
    if (!currentLogoSuffix) currentLogoSuffix = &ThemeLogoSuffix;
    std::string suffix = currentLogoSuffix();
    return Global::ResourceRoot().value_or("") + "/Logos/TitleLogo" + suffix;
}

}  // namespace vg
