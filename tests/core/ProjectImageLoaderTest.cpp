// The title logo follows the current theme: a theme that names a logo of its own shows it, the
// others the packaged one, and reading the address chooses no theme.
#include "core/ProjectImageLoader.h"

#include <gtest/gtest.h>

#include "core/Global.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeInfo.h"
#include "engine/testing/TestWorld.h"

namespace {

TEST(ProjectImageLoader, TheLogoAddressTakesTheCurrentThemesOwnLogo) {
    engine::testing::World world;
    vg::Global::ResetCaches();
    vg::ThemeInfo::ResetCurrent();
    vg::ProjectImageLoader::currentLogoSuffix = nullptr;
    auto set = vg::ThemeInfoSet::instance();
    ASSERT_TRUE(set && set->Count() > 2);
    auto& loader = world.Create("Logo").AddComponent<vg::ProjectImageLoader>();
    const std::string root = vg::Global::ResourceRoot().value_or("");
    ASSERT_FALSE(root.empty());

    EXPECT_EQ(loader.GetResourceFormat(), root + "/Logos/TitleLogo");
    EXPECT_EQ(vg::ThemeInfo::currentIndex(), 0) << "no theme chosen by the read";

    auto* theme = dynamic_cast<vg::GruvelThemeInfo*>(set->data[2].get());
    ASSERT_NE(theme, nullptr);
    const std::string kept = theme->overrideLogoImage;
    theme->overrideLogoImage = "Winter";
    vg::ThemeInfo::SetTheme(2);
    EXPECT_EQ(loader.GetResourceFormat(), root + "/Logos/TitleLogoWinter");
    vg::ThemeInfo::SetTheme(1);
    auto* other = dynamic_cast<vg::GruvelThemeInfo*>(set->data[1].get());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(loader.GetResourceFormat(), root + "/Logos/TitleLogo" + other->overrideLogoImage);
    theme->overrideLogoImage = kept;
    vg::ThemeInfo::ResetCurrent();
}

}  // namespace
