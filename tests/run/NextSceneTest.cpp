// Choosing the next game scene's world (a pending choice once, else the rotation; a season's world
// for a brand-new profile), and the banner the settings screen asks for.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "data/EconomyFixture.h"
#include "data/GruvelThemeInfo.h"
#include "data/SeasonsBase.h"
#include "engine/prefs/Prefs.h"
#include "replay/GruvelReplayManager.h"
#include "run/GameManager.h"
#include "screens/shop/ShopManager.h"
#include "services/TavrelMessages.h"
#include "store/BannerAd.h"
#include "RunFixture.h"

using vg::GameManager;
using vg::GruvelThemeInfo;
using vg::SeasonsBase;
using vg::ThemeInfo;

namespace {

struct NextScene : vgtest::Economy {
    engine::DateTime local{2027, 6, 1, 12, 0, 0};  // no season

    void SetUp() override {
        Economy::SetUp();
        SeasonsBase::ResetForTests();
        vg::TavrelMessages::ResetForTests();
        GruvelThemeInfo::ResetRotation();
        SeasonsBase::localNow = [this] { return local; };
        for (const char* key : {"Christmas", "ChristmasGifts", "Halloween", "Retro"}) engine::Prefs::DeleteKey(key);
        ThemeInfo::SetThemePreference(-1);
        vg::Seasons::Init();
    }
    void TearDown() override {
        SeasonsBase::ResetForTests();
        vg::TavrelMessages::ResetForTests();
        GruvelThemeInfo::ResetRotation();
        ThemeInfo::SetThemePreference(-1);
        vg::BannerAd::ResetForTests();
        Economy::TearDown();
    }
};

TEST_F(NextScene, APendingChoiceIsUsedOnceThenTheRotationGoesRound) {
    G().runs = 4;  // a player who has finished runs: the whole rotation is shuffled
    ThemeInfo::SetThemePreference(5);
    GameManager::ConfigureNextScene(true);
    EXPECT_EQ(ThemeInfo::currentIndex(), 5) << "the garage's choice";
    EXPECT_EQ(ThemeInfo::GetThemePreference(), -1) << "used up";

    std::vector<int> worlds;
    for (int i = 0; i < 6; ++i) {
        GameManager::ConfigureNextScene(true);
        worlds.push_back(ThemeInfo::currentIndex());
    }
    EXPECT_EQ(std::set<int>(worlds.begin(), worlds.begin() + 3), (std::set<int>{0, 2, 16}));
    EXPECT_EQ(std::vector<int>(worlds.begin(), worlds.begin() + 3), std::vector<int>(worlds.begin() + 3, worlds.end()))
        << "the rotation repeats its order";

    // A scene change that keeps the world (a restart without a new theme) leaves it alone.
    const int kept = ThemeInfo::currentIndex();
    GameManager::ConfigureNextScene(false);
    EXPECT_EQ(ThemeInfo::currentIndex(), kept);

    // A choice outside the catalogue changes nothing but is used up all the same.
    ThemeInfo::SetThemePreference(999);
    GameManager::ConfigureNextScene(true);
    EXPECT_EQ(ThemeInfo::currentIndex(), kept);
    EXPECT_EQ(ThemeInfo::GetThemePreference(), -1);
}

TEST_F(NextScene, AFreshProfileStartsInTheFirstWorldOutsideSeasonsAndInTheSeasonsWorldDuringOne) {
    ASSERT_EQ(G().runs, 0);
    GameManager::ConfigureNextScene(true);
    EXPECT_EQ(ThemeInfo::currentIndex(), 0) << "no season: the rotation of a fresh save begins with the first world";

    // Christmas comes: the season's start hands its world to the next level, once, and the world
    // leads the rotation from then on.
    local = engine::DateTime(2026, 12, 28, 9, 0, 0);
    GameManager::ConfigureNextScene(true);
    EXPECT_EQ(ThemeInfo::currentIndex(), 16);
    EXPECT_EQ(ThemeInfo::GetThemePreference(), -1);
    EXPECT_TRUE(engine::Prefs::HasKey("Christmas")) << "the start action ran";
    GameManager::ConfigureNextScene(true);
    EXPECT_EQ(ThemeInfo::currentIndex(), 16) << "the rotation leads with the season's world";
}

TEST_F(NextScene, TheBannerShowsWhenAdsAreOnOrWhenForced) {
    struct Case {
        bool adsRemoved, force, asked;
    } cases[] = {{false, false, true}, {true, false, false}, {true, true, true}, {false, true, true}};
    for (const Case& c : cases) {
        vg::BannerAd::ResetForTests();
        vg::GameData::adsRemoved = c.adsRemoved;
        GameManager::ShowBannerAd(c.force);
        EXPECT_EQ(vg::BannerAd::status, c.asked) << "ads removed " << c.adsRemoved << ", forced " << c.force;
    }
    vg::GameData::adsRemoved = false;
}

}  // namespace

namespace {

// The shop's tab is handed over before the scene change starts; the shop reads it when it opens.
TEST(ShopScene, LoadShopHandsTheTabOverAndChangesScene) {
    runtest::RunWorld run(3);
    ASSERT_TRUE(run.Launch());
    run.Manager().LoadShop(static_cast<int>(vg::ShopManager::State::Costume));
    EXPECT_EQ(vg::ShopManager::state, vg::ShopManager::State::Costume);
    EXPECT_TRUE(run.Manager().SceneChangePending());
    vg::ShopManager::ResetForTests();
}

}  // namespace
