#pragma once

#include <functional>
#include <string>

#include "engine/routine/Routine.h"
#include "ui/BaseAsyncResourceImageLoader.h"

namespace vg {

// Shows the packaged title logo of the current theme.
class ProjectImageLoader : public BaseAsyncResourceImageLoader {
public:
    static void Describe(engine::Fields<ProjectImageLoader>& f);

    // The current theme's logo name suffix: ThemeLogoSuffix, which the first logo fills in when
    // the slot is empty; tests fill it first.
    static inline std::function<std::string()> currentLogoSuffix;
    // The `overrideLogoImage` of the theme at the stored theme index; reading it chooses no theme.
    static std::string ThemeLogoSuffix();

    // The resource root, "/Logos/TitleLogo" and the theme's suffix. Resources are addressed without
    // their extension, so the ".png" of the file name is not part of the path.
    std::optional<std::string> GetResourceFormat() override;

protected:
    // The logo's address reads the theme catalogue, and loading it (every theme's sky and
    // materials) would hold the splash's first frame back; the picture arrives in the background
    // in any case, so the address is taken on the frame after the logo first starts.
    void Start() override;

private:
    engine::Routine StartAfterFirstFrame();
};

}  // namespace vg
