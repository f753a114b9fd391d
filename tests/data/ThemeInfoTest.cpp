/*
 * Checks how the current theme is chosen, announced and applied to the scene, and what the
 * packaged catalogue must hold. The choice lives in static members of ThemeInfo, so the fixture
 * clears them around each test, while the catalogue comes from ThemeInfoSet::instance(). Small
 * hand-made themes give exact numbers for the fog and colour blends, and the packaged entries are
 * walked one by one for their assets. Two later tests go the whole way, from a theme change or a
 * loaded scene through the showcase to the active scene's render settings.
 */
#include <gtest/gtest.h>

#include <set>

#include "data/GruvelThemeInfo.h"
#include "data/ThemeShowcase.h"
#include "engine/audio/AudioClip.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Material.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"

using vg::ThemeInfo;
using vg::ThemeInfoSet;

namespace {

struct Themes : ::testing::Test {
    engine::testing::World world;
    void SetUp() override {
        ThemeInfo::ResetCurrent();
        ThemeInfo::OnThemeChanged = {};
        // A stored preference would decide the first theme, so each test starts with none.
        engine::Prefs::DeleteKey("ThemeIndex");
    }
    void TearDown() override {
        ThemeInfo::ResetCurrent();
        ThemeInfo::OnThemeChanged = {};
        // The hooks and the forced preference are static too: left set, they would steer the first
        // theme of whichever test runs next.
        ThemeInfo::GetRandomThemeRange = {};
        ThemeInfo::OverrideThemeIndex = {};
        ThemeInfo::themeOverride = -1;
    }
    // Looked up on every call, because loading a scene changes which one is active.
    engine::RenderSettings& Render() { return engine::SceneManager::GetActiveScene()->render; }
};

// The fog ends at four times its start, so a linear blend of two such themes keeps that ratio: 75
// to 300 and 25 to 100 meet halfway at 50 to 200. Fog and ambient sky share one colour, so one
// expected value serves both checks.
std::shared_ptr<ThemeInfo> Theme(float fogStart, engine::Color fog, std::shared_ptr<ThemeInfo> alternate = nullptr) {
    auto t = std::make_shared<ThemeInfo>();
    t->fogStart = fogStart;
    t->fogEnd = fogStart * 4;
    t->fogColor = fog;
    t->ambientSkyColor = fog;
    t->alternateTheme = std::move(alternate);
    return t;
}

}  // namespace

TEST_F(Themes, TheFirstCurrentThemeIsThePreferenceWhenTheCatalogueHoldsIt) {
    EXPECT_EQ(ThemeInfo::currentIndex(), 0) << "read before any theme was chosen";
    struct Case {
        int preference;  // -2: none stored
        // With seventeen entries 16 is the last valid index. A preference outside the catalogue
        // (40), a negative one and a missing key all end at theme 0.
        int theme;
    } cases[] = {{5, 5}, {16, 16}, {40, 0}, {-1, 0}, {-2, 0}};
    for (const Case& c : cases) {
        // The preference counts when there is no current theme yet, so each case has to start
        // without one.
        ThemeInfo::ResetCurrent();
        if (c.preference == -2) {
            engine::Prefs::DeleteKey("ThemeIndex");
        } else {
            ThemeInfo::SetThemePreference(c.preference);
        }
        ASSERT_TRUE(ThemeInfo::current()) << c.preference;
        EXPECT_EQ(ThemeInfo::currentIndex(), c.theme) << "preference " << c.preference;
        EXPECT_EQ(ThemeInfo::current(), ThemeInfoSet::instance()->data[static_cast<size_t>(c.theme)]);
    }
    ThemeInfo::ResetCurrent();
    // A preference of -1 names no entry, which leaves the first theme to the two hooks.
    ThemeInfo::SetThemePreference(-1);
    ThemeInfo::GetRandomThemeRange = [] { return 3; };
    // The range of 3 allows draws of 0, 1 and 2, and the added 10 turns them into 10, 11 or 12,
    // the bounds checked below.
    ThemeInfo::OverrideThemeIndex = [](int drawn) { return drawn + 10; };
    ThemeInfo::current();
    EXPECT_GE(ThemeInfo::currentIndex(), 10) << "the hooks choose the random first theme";
    EXPECT_LT(ThemeInfo::currentIndex(), 13);
    ThemeInfo::themeOverride = 7;
    EXPECT_EQ(ThemeInfo::GetThemePreference(), 7) << "a forced preference wins";
}

TEST_F(Themes, SetThemeIgnoresIndexesOutsideTheCatalogueAndTellsListenersBeforeTheChange) {
    std::vector<std::pair<int, int>> heard;  // new index, index still current
    // Reading currentIndex() inside the listener shows that the call comes before the switch: the
    // new index arrives while the old one is still current.
    ThemeInfo::OnThemeChanged = [&](int index) { heard.push_back({index, ThemeInfo::currentIndex()}); };
    ThemeInfo::SetTheme(3);
    ThemeInfo::SetTheme(3);
    // 17 is one past the last entry.
    ThemeInfo::SetTheme(17);
    ThemeInfo::SetTheme(-1);
    ThemeInfo::SetTheme(2);
    // Five calls, two notices. Repeating 3 is silent, as are 17 and -1, and the last pair still
    // has 3 as the current index because the rejected calls changed nothing.
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{3, 0}, {2, 3}}));
    EXPECT_EQ(ThemeInfo::currentIndex(), 2);
}

TEST_F(Themes, BlendsMixTowardsTheNightCounterpartAndScaleTheFogAfter) {
    auto night = Theme(25, {0, 0, 0.2f, 1});
    auto day = Theme(75, {1, 1, 1, 1}, night);
    struct Case {
        float m, scaler, fogStart;
        // At 0.5 the start is halfway from 75 to 25, so 50, and the scaler of 2 makes it 100; blue
        // goes halfway from 1 to 0.2, so 0.6. At 0.25 they are 62.5 and 0.8. Blends of 1.3 and
        // -0.4 are clamped to 1 and 0.
        float blue;
    } cases[] = {{0, 1, 75, 1}, {0.5f, 2, 100, 0.6f}, {1, 1, 25, 0.2f}, {1.3f, 1, 25, 0.2f}, {-0.4f, 1, 75, 1},
                 {0.25f, 1, 62.5f, 0.8f}};
    for (const Case& c : cases) {
        day->ApplyFogSettings(c.m, c.scaler);
        day->ApplyAmbientLightSettings(c.m);
        EXPECT_TRUE(Render().fog);
        EXPECT_FLOAT_EQ(Render().fogStart, c.fogStart) << c.m;
        // The scaler applies to the end as well: at 0.5 it blends 300 and 100 to 200, then doubles
        // to 400, four times the start of 100.
        EXPECT_FLOAT_EQ(Render().fogEnd, c.fogStart * 4) << c.m;
        EXPECT_FLOAT_EQ(Render().fogColor.b, c.blue) << c.m;
        EXPECT_FLOAT_EQ(Render().ambientSky.b, c.blue) << c.m;
    }
    auto alone = Theme(60, {0.5f, 0.5f, 0.5f, 1});
    alone->ApplyFogSettings(0.7f, 1);
    EXPECT_FLOAT_EQ(Render().fogStart, 60) << "a theme without a night counterpart ignores the blend";
}

TEST_F(Themes, WarmCoolColoursReachTheShadedMaterialsOnlyUnderThatModel) {
    auto set = ThemeInfoSet::instance();
    ASSERT_TRUE(set);
    auto material = std::make_shared<engine::render::Material>();
    set->goochShadedMaterials = {material};
    auto theme = Theme(75, {1, 1, 1, 1}, Theme(25, {0, 0, 0, 1}));
    // The day colour has green 0.5 and no blue, the night colour blue 1 and no green, so a single
    // channel tells which of them reached the material.
    theme->goochWarmColor = {1, 0.5f, 0, 1};
    theme->alternateTheme->goochWarmColor = {0, 0, 1, 1};
    // The standard model has to be tried first: once a warm colour has been written, HasProperty
    // could no longer show that nothing was.
    set->lightingModel = vg::LightBakeParams::LightingModel::Standard;
    theme->ApplyAmbientLightSettings(1);
    EXPECT_FALSE(material->HasProperty("_WarmColor")) << "standard lighting changes no material";
    set->lightingModel = vg::LightBakeParams::LightingModel::Gooch;
    // Even at full night this call writes the day theme's colour; only ApplyGoochShading below
    // moves on to the night one at the same blend of 1.
    theme->ApplyAmbientLightSettings(1);
    EXPECT_FLOAT_EQ(material->GetColor("_WarmColor").g, 0.5f) << "always the theme's own warm colour";
    theme->ApplyGoochShading(1);
    EXPECT_FLOAT_EQ(material->GetColor("_WarmColor").b, 1);
    int visited = 0;
    set->ApplyToGoochMaterials([&](engine::render::Material& m) { m.SetFloat("_NightDay", 1), ++visited; });
    EXPECT_EQ(visited, 1);
    // The catalogue is shared, so the test's material is taken out again.
    set->goochShadedMaterials.clear();
}

TEST_F(Themes, ThePackagedCatalogueHoldsSeventeenDressedThemesWithNightCounterparts) {
    auto set = ThemeInfoSet::instance();
    ASSERT_TRUE(set);
    ASSERT_EQ(set->Count(), 17);
    std::set<std::string> names;
    for (int i = 0; i < set->Count(); ++i) {
        auto theme = std::dynamic_pointer_cast<vg::GruvelThemeInfo>(set->data[static_cast<size_t>(i)]);
        // An assertion that fails leaves the test, so the unchecked casts of look() further down
        // only run once every entry is known to have this type.
        ASSERT_TRUE(theme) << i;
        std::string at = "theme " + std::to_string(i) + " " + theme->Name();
        // insert() reports false in its second member when the name is already in the set, which
        // catches duplicates across the whole catalogue.
        EXPECT_TRUE(names.insert(theme->Name()).second) << at << ": names are cache keys";
        EXPECT_FALSE(theme->night) << at;
        ASSERT_TRUE(theme->alternateTheme) << at;
        EXPECT_TRUE(theme->alternateTheme->night) << at;
        EXPECT_TRUE(theme->alternateTheme->GetState("night")) << at;
        EXPECT_FALSE(theme->GetState("night")) << at;
        EXPECT_TRUE(theme->overrideLighting) << at;
        EXPECT_GT(theme->lightRotation.x, 0) << at << ": the sun shines down";
        EXPECT_LT(theme->alternateTheme->lightIntensity, theme->lightIntensity) << at;
        EXPECT_LT(theme->fogStart, theme->fogEnd) << at;
        EXPECT_FALSE(theme->themeUIname.empty()) << at;
        EXPECT_TRUE(theme->envSky) << at;
        EXPECT_TRUE(theme->wheelTrail) << at;
        EXPECT_TRUE(engine::Resources::Exists(theme->wheelGroundFX)) << at;
        EXPECT_TRUE(engine::Resources::Exists(theme->themeIcon)) << at;
        EXPECT_TRUE(engine::Resources::Exists("Audio/Ambience/" + theme->ambienceSound)) << at;
        // A theme may leave its own music out; a name that is given must load.
        if (!theme->overrideMusicFilename.empty()) {
            EXPECT_TRUE(engine::Resources::Load<engine::AudioClip>(theme->overrideMusicFilename)) << at;
        }
        // Equal sizes mean that the filter dropped nothing, so every packaged override names a
        // usable effect slot and an effect.
        EXPECT_TRUE(theme->ValidFxOverrides(13).size() == theme->fxOverrides.size()) << at;
    }
    auto look = [&](int i) { return std::dynamic_pointer_cast<vg::GruvelThemeInfo>(set->data[static_cast<size_t>(i)]); };
    EXPECT_TRUE(look(2)->GetState("snow")) << "the snowy one";
    EXPECT_TRUE(look(4)->GetState("desert")) << "the desert one";
    EXPECT_TRUE(look(3)->GetState("autumn")) << "the autumn one";
    EXPECT_NE(look(0)->overrideMusicFilename, look(2)->overrideMusicFilename);
    EXPECT_NE(look(2)->overrideMusicFilename, look(4)->overrideMusicFilename);
    EXPECT_NE(look(0)->envSky, look(2)->envSky);
}

TEST_F(Themes, EffectOverridesOutsideTheEffectTableAreLeftOut) {
    vg::GruvelThemeInfo theme;
    // Dropped are index 0, index 14 for a table of 13, the negative index and the entry with no
    // effect name. Both entries for slot 2 stay, as duplicates are not merged.
    theme.fxOverrides = {{0, "Fx/None"}, {2, "Fx/Coin"}, {14, "Fx/Beyond"}, {2, "Fx/CoinLater"}, {-1, "Fx/Neg"}, {8, ""}};
    auto valid = theme.ValidFxOverrides(13);
    ASSERT_EQ(valid.size(), 2u);
    EXPECT_EQ(valid[0].effect, "Fx/Coin");
    EXPECT_EQ(valid[1].effect, "Fx/CoinLater") << "in array order, so the later one wins";
}

TEST_F(Themes, SwitchingTheCurrentThemeReDressesTheWorld) {
    auto set = ThemeInfoSet::instance();
    ASSERT_TRUE(set);
    struct Look {
        engine::Color fog;
        std::string sky, music;
        float light;
    };
    std::vector<Look> looks;
    for (int index : {0, 2, 4}) {
        // Each theme adds its day look and then its night look, so the even places in looks are
        // themes 0, 2 and 4 by day and the odd ones the same themes by night.
        for (float m : {0.0f, 1.0f}) {
            ThemeInfo::SetTheme(index);
            vg::ThemeShowcase::Dress(*ThemeInfo::current(), m);
            auto theme = std::dynamic_pointer_cast<vg::GruvelThemeInfo>(ThemeInfo::current());
            looks.push_back({Render().fogColor, Render().skyMaterial, theme->overrideMusicFilename,
                             theme->BlendedLightIntensity(m)});
            // At a blend of 0 or 1 the fog must be exactly one theme's colour, with nothing of the
            // other mixed in.
            EXPECT_EQ(Render().fogColor.ToHex(), (m == 0 ? theme->fogColor : theme->alternateTheme->fogColor).ToHex());
            EXPECT_FLOAT_EQ(theme->envSky->GetFloat("_Fader"), m) << "the sky fades to its night cube";
        }
    }
    // Compares all fifteen pairs of the six looks, so a night may not share its fog colour with
    // another theme's day either.
    for (size_t a = 0; a < looks.size(); ++a)
        for (size_t b = a + 1; b < looks.size(); ++b)
            EXPECT_NE(looks[a].fog.ToHex(), looks[b].fog.ToHex()) << a << " and " << b << " differ in fog";
    EXPECT_NE(looks[0].sky, looks[2].sky);
    EXPECT_NE(looks[2].sky, looks[4].sky);
    EXPECT_GT(looks[0].light, looks[1].light) << "night is darker";
}

TEST_F(Themes, TheShowcaseDressesEachThemeByDayThenNightAndLoadsTheNextLikeANewLevel) {
    ASSERT_TRUE(engine::SceneManager::LoadBuildTable());
    auto table = engine::SceneManager::BuildTable();
    // The preview scene is added to the loaded table so that LoadScene can find it by name.
    table.push_back({"ThemePreview", "Scenes/ThemePreview"});
    engine::SceneManager::SetBuildTable(table);
    engine::SceneManager::LoadScene("ThemePreview");
    world.Step(2);
    // Searched for again at every step, since the next theme arrives by a scene load and a pointer
    // kept from before would belong to the old scene. Only root objects are looked at.
    auto showcase = [] {
        for (engine::SceneObject* root : engine::SceneManager::GetActiveScene()->RootObjects())
            if (auto* s = root->GetComponent<vg::ThemeShowcase>()) return s;
        return static_cast<vg::ThemeShowcase*>(nullptr);
    };
    struct Step {
        double at;  // seconds of game time since the scene first loaded
        int theme;
        float night;
        // Each sample lies inside a phase and not on its edge: theme 0 is in daylight at 7 seconds
        // and in full night at 13, and theme 2 has taken over by 23.
        const char* music;
    } steps[] = {{7, 0, 0, "Audio/Music/RunLoop"}, {13, 0, 1, "Audio/Music/RunLoop"},
                 {23, 2, 0, "Audio/Music/RunLoopSnow"}, {29.5, 2, 1, "Audio/Music/RunLoopSnow"},
                 {39, 4, 0, "Audio/Music/RunLoopDesert"}};
    double start = engine::Time::time;
    std::string lastSky;
    for (const Step& s : steps) {
        while (engine::Time::time - start < s.at) world.Step();
        vg::ThemeShowcase* shown = showcase();
        ASSERT_TRUE(shown) << s.at;
        EXPECT_EQ(shown->ShownTheme(), s.theme) << s.at;
        EXPECT_EQ(ThemeInfo::currentIndex(), s.theme) << s.at;
        EXPECT_FLOAT_EQ(shown->NightFactor(), s.night) << s.at;
        EXPECT_EQ(shown->MusicPlaying(), s.music) << s.at;
        auto theme = ThemeInfo::current();
        EXPECT_EQ(Render().fogColor.ToHex(), (s.night > 0 ? theme->alternateTheme->fogColor : theme->fogColor).ToHex()) << s.at;
        // Only daylight samples are compared and remembered, so each sky is checked against the
        // previous theme's and not against its own night.
        if (s.night == 0) {
            EXPECT_NE(Render().skyMaterial, lastSky) << s.at << ": each theme brings its sky";
            lastSky = Render().skyMaterial;
        }
    }
}

// While a theme is current its catalogue is the one asked for (the start screen's lighting asks
// every frame), and the current theme is one of its entries.
TEST_F(Themes, TheCurrentThemeIsAnEntryOfTheCatalogueItKeeps) {
    ThemeInfo::SetTheme(3);
    // The pointer returned by instance() is gone at the end of this statement, and a weak pointer
    // owns nothing, so the catalogue lives on only if something else holds it.
    std::weak_ptr<ThemeInfoSet> held = ThemeInfoSet::instance();
    ASSERT_FALSE(held.expired()) << "the current theme holds it";
    EXPECT_EQ(ThemeInfoSet::instance().get(), held.lock().get());
    // Compares addresses: a catalogue loaded a second time would hold equal themes in different
    // objects.
    EXPECT_EQ(ThemeInfo::current().get(), held.lock()->data[3].get());
}
