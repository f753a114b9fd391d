// The menu screens as their layout builds them: titles and option labels whose translations run
// longer than the English shrink once in every other language and keep their size in English;
// backgrounds, titles and option cards take their colours from the menu palette and follow it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/render/RenderSystem.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "screens/run/HUDManager.h"
#include "ui/UIPalette.h"

namespace {

using vg::Translation;

// Makes the system report the given language. The code is looked up in LANGUAGE_CODES and the
// number at the same index of SYSTEM_LANGUAGES is used; a code that isn't found leaves 10, which
// MenuScreensTest uses for English. The reset comes first so that it can't undo the hook, and the
// lambda holds its own copy of the number because it outlives this call.
void Use(const std::string& code) {
    Translation::ResetForTests();
    int value = 10;
    for (size_t i = 0; i < Translation::LANGUAGE_CODES.size(); ++i)
        if (code == Translation::LANGUAGE_CODES[i]) value = Translation::SYSTEM_LANGUAGES[i];
    Translation::systemLanguage = [value] { return value; };
}

TEST(MenuLabels, LongerLanguagesShrinkTheSettingsTitleAndOptionsOnce) {
    // Expected font sizes: English keeps 64 and 28, while German and Japanese come down by about a
    // fifth. A second shrink would land below 51 and 23, which is what the last check of the loop
    // looks for.
    struct Row {
        const char* language;
        int title, option;
    } rows[] = {{"en", 64, 28}, {"de", 51, 23}, {"ja", 51, 23}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.language);
        Use(r.language);
        {
            // The inner block destroys the world before the game data and the HUD state are reset
            // below, so no object of the scene outlives what it may use.
            engine::testing::World world;
            engine::render::RenderOptions o;
            o.backend = engine::render::Backend::Null;
            std::string error;
            engine::render::Install(o, &error);
            world.Create("Global").AddComponent<vg::Global>();
            vg::GameData::current = std::make_unique<vg::GameData>();
            // Confirms that the hook took effect; otherwise the sizes would be compared in the
            // wrong language.
            ASSERT_EQ(Translation::CurrentLanguage(), r.language);
            auto& canvas = world.Create("Canvas");
            canvas.AddComponent<engine::ui::Canvas>();
            auto layout = engine::Resources::Load<engine::Template>("Gruvel/Screens/SettingsScreen");
            ASSERT_TRUE(layout);
            engine::SceneObject* screen = engine::Instantiate(*layout, &canvas);
            ASSERT_NE(screen, nullptr);
            screen->SetActive(true);
            // A few frames let the labels start and settle on their size before it is read.
            world.Step(3);
            engine::SceneObject* title = screen->Find("Title");
            engine::SceneObject* sound = screen->Find("Grid/Sound/Label");
            ASSERT_TRUE(title && sound);
            EXPECT_EQ(title->GetComponent<engine::ui::Text>()->FontSize(), r.title);
            EXPECT_EQ(sound->GetComponent<engine::ui::Text>()->FontSize(), r.option);
            // Switching the screen off and on runs the enabling code again on labels that have
            // already shrunk.
            screen->SetActive(false);
            screen->SetActive(true);
            world.Step(3);
            EXPECT_EQ(title->GetComponent<engine::ui::Text>()->FontSize(), r.title) << "once per label";
        }
        vg::GameData::current.reset();
        vg::HUDManager::ResetForTests();
    }
    Translation::ResetForTests();
}

TEST(MenuLabels, TheSettingsScreenFollowsTheMenuPalette) {
    Use("en");
    engine::testing::World world;
    engine::render::RenderOptions o;
    o.backend = engine::render::Backend::Null;
    std::string error;
    engine::render::Install(o, &error);
    world.Create("Global").AddComponent<vg::Global>();
    vg::GameData::current = std::make_unique<vg::GameData>();
    auto& canvas = world.Create("Canvas");
    canvas.AddComponent<engine::ui::Canvas>();
    // Loads the packaged palettes before the screen is made, so the lookups below and the screen's
    // own colours come from the same source.
    vg::UIPaletteManager::Refresh();
    auto layout = engine::Resources::Load<engine::Template>("Gruvel/Screens/SettingsScreen");
    ASSERT_TRUE(layout);
    engine::SceneObject* screen = engine::Instantiate(*layout, &canvas);
    ASSERT_NE(screen, nullptr);
    screen->SetActive(true);
    world.Step(2);
    // Dereferences without a check, so the path must lead to an object that has a Graphic.
    auto colour = [&](const char* path) { return screen->Find(path)->GetComponent<engine::ui::Graphic>()->GetColor(); };
    // The tolerance of 0.002 is less than one step of an 8-bit channel, about 0.0039, so it
    // forgives float rounding but not a visible difference. Alpha is not compared.
    auto same = [](engine::Color a, engine::Color b) {
        return std::abs(a.r - b.r) < 2e-3f && std::abs(a.g - b.g) < 2e-3f && std::abs(a.b - b.b) < 2e-3f;
    };
    engine::Color title, card, back;
    // Keys join the palette's name and the colour's name with a dot. The edit below gives the two
    // parts separately: "Menu" and "Title" together mean "Menu.Title".
    ASSERT_TRUE(vg::UIPaletteManager::TryGetColor("Menu.Title", title));
    ASSERT_TRUE(vg::UIPaletteManager::TryGetColor("Menu.Card", card));
    ASSERT_TRUE(vg::UIPaletteManager::TryGetColor("Menu.Screen", back));
    EXPECT_TRUE(same(colour("Title"), title));
    EXPECT_TRUE(same(colour("Grid/Sound"), card));
    EXPECT_TRUE(same(colour("BG"), back));

    // The palette edited: the title and the cards follow, the background (another key) stays.
    vg::UIPaletteData edit;
    edit.paletteName = "Menu";
    edit.colors = {{"Title", engine::Color(0.2f, 0.9f, 0.4f, 1)}, {"Card", engine::Color(0.5f, 0.1f, 0.1f, 1)}};
    // No frame runs between the edit and the checks, so the graphics must change colour within
    // this call. The edit lists two colours and says nothing of "Screen", whose colour has to
    // survive it.
    vg::UIPaletteManager::OnPaletteUpdated(edit);
    EXPECT_TRUE(same(colour("Title"), engine::Color(0.2f, 0.9f, 0.4f, 1)));
    EXPECT_TRUE(same(colour("Grid/Sound"), engine::Color(0.5f, 0.1f, 0.1f, 1)));
    EXPECT_TRUE(same(colour("Grid/Music"), engine::Color(0.5f, 0.1f, 0.1f, 1)));
    EXPECT_TRUE(same(colour("BG"), back));
    // The palettes are shared by the process, so the edited colours would otherwise reach later
    // tests.
    vg::UIPaletteManager::Refresh();  // the packaged palettes again
    vg::GameData::current.reset();
    vg::HUDManager::ResetForTests();
}

}  // namespace
