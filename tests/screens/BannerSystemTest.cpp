// The game-over banner slots over their packaged layout: rings that go on from one fill to the
// next, remote switches, the per-group quotas, the entry animation and the game-over set.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/EconomyFixture.h"
#include "data/GameData.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Services.h"
#include "platform/config/LocalRemoteConfig.h"
#include "screens/hub/BannerSystem.h"
#include "screens/menu/PrizeScreen.h"
#include "services/CloudSettings.h"

using engine::ui::UiTestKit;
using vg::BannerSystem;
using Type = BannerSystem::BannerType;

namespace {

// Base for the banner tests. Banners, translations and settings live in statics that outlast a
// screen, so they are reset around each test; within a test they persist, which lets several
// game-overs in a row be played.
struct Banners : vgtest::Economy {
    UiTestKit kit{world};
    // The same object is registered as the remote config service, so a test can switch banners off
    // through this pointer after SetUp.
    std::shared_ptr<platform::LocalRemoteConfig> remote = std::make_shared<platform::LocalRemoteConfig>();
    engine::SceneObject* canvas = nullptr;

    void SetUp() override {
        Economy::SetUp();
        vg::Translation::ResetForTests();
        // The tests compare whole English texts, so the language must not depend on the machine.
        vg::Translation::systemLanguage = [] { return 10; };  // English
        world.Create("Global").AddComponent<vg::Global>();
        platform::Services::Set<platform::RemoteConfig>(remote);
        vg::CloudSettings::Reset();
        BannerSystem::ResetForTests();
        canvas = &kit.CreateCanvas("Canvas");
    }
    void TearDown() override {
        // Banner state is dropped before the economy that the banners were built on is torn down.
        BannerSystem::ResetForTests();
        vg::Translation::ResetForTests();
        Economy::TearDown();
    }
    // A fresh game-over screen's banner area (the scene reloads between runs).
    BannerSystem& Screen() {
        engine::SceneObject& area = world.Instantiate("Gruvel/Screens/GameOverBanners", canvas);
        auto* system = area.GetComponent<BannerSystem>();
        EXPECT_TRUE(system);
        return *system;
    }
    // The ids of the banners in the slots, in slot order.
    static std::vector<std::string> Slots(BannerSystem& s) {
        // Empty slots are left out, so an index into the result equals the slot number only while
        // no earlier slot is empty.
        std::vector<std::string> ids;
        for (int i = 0; i < BannerSystem::NUM_BANNER_SLOTS; ++i)
            if (auto* b = s.InSlot(i)) ids.push_back(b->ID);
        return ids;
    }
};

}  // namespace

TEST_F(Banners, ARingOfTwoShowsItsBannersInTurnAcrossGameOvers) {
    std::vector<std::string> firstSlot;
    for (int visit = 0; visit < 3; ++visit) {
        // A new screen on every visit: the place in the ring has to come from state that outlives
        // the screen. With A shown first, the visits give A, B, A.
        BannerSystem& s = Screen();
        s.AddBanner(Type::Earn, "GiftCoins", {});
        s.AddBanner(Type::Earn, "WatchAd", {});
        s.FillComplete();
        auto ids = Slots(s);
        ASSERT_EQ(ids.size(), 1u) << "the Earn group gives one banner";
        firstSlot.push_back(ids[0]);
        // Removed at once, so that the next visit does not find two banner areas under the canvas.
        engine::SceneObject::DestroyImmediate(&s.Owner());
    }
    EXPECT_NE(firstSlot[0], firstSlot[1]);
    EXPECT_EQ(firstSlot[0], firstSlot[2]) << "a ring of two is never shuffled";
}

TEST_F(Banners, ASwitchedOffBannerIsSkippedAndEachGroupGivesItsShare) {
    // The switch is named after the banner's id in lower case, and has to be off before the
    // banners are added.
    remote->SetDefaults({{"gameover_banner_giftcoins", "false"}});
    BannerSystem& s = Screen();
    std::vector<std::string> added;
    s.AddBanner(Type::Earn, "GiftCoins", {});
    s.AddBanner(Type::Earn, "OpenCrate", {});
    // The group comes from the type given here and not from the id: the test above adds the same
    // WatchAd as an Earn banner.
    s.AddBanner(Type::Spend, "WatchAd", {});
    s.AddBanner(Type::Spend, "xPromo", {}, [](BannerSystem::Banner&) { return false; });
    s.AddBanner(Type::Promo, "RemoveAds", {});
    // The callback gets the id of each banner placed, in slot order, so it must agree with what
    // the slots hold afterwards.
    s.FillComplete([&](const std::string& id) { added.push_back(id); });
    EXPECT_EQ(added, (std::vector<std::string>{"OpenCrate", "WatchAd", "RemoveAds"}))
        << "the switched-off and the ineligible banners count for nothing";
    EXPECT_EQ(Slots(s), added);
    // Banners appear one after another, 0.15 s apart.
    EXPECT_FALSE(s.entryAnimationComplete);
    // With 0.15 s between banners the third is due about 0.3 s after the first, so at 0.1 s it is
    // still hidden and at 0.6 s all three are out.
    world.RunFor(0.1);
    EXPECT_TRUE(s.bannerSlots[0].Get()->Child(0)->ActiveSelf());
    EXPECT_FALSE(s.bannerSlots[2].Get()->Child(0)->ActiveSelf());
    world.RunFor(0.5);
    EXPECT_TRUE(s.entryAnimationComplete);
    EXPECT_TRUE(s.bannerSlots[2].Get()->Child(0)->ActiveSelf());
}

TEST_F(Banners, TwoEarnTwoSpendAndThreePromoFillOneOfEach) {
    BannerSystem& s = Screen();
    for (const char* id : {"OpenCrate", "GiftCoins"}) s.AddBanner(Type::Earn, id, {});
    for (const char* id : {"WatchAd", "xPromo"}) s.AddBanner(Type::Spend, id, {});
    // The promo ring reuses objects of other ids: only the counts matter here.
    s.AddBanner(Type::Promo, "RemoveAds", {});
    s.AddBanner(Type::Promo, "RemoveAds", {});
    // Repeats the last entry to lengthen the ring without needing another banner id.
    s.promo.push_back(s.promo.back());
    s.FillComplete();
    auto ids = Slots(s);
    ASSERT_EQ(ids.size(), 3u);
    // Either banner of a ring may come first, but the order of the groups is fixed: Earn, Spend,
    // Promo.
    EXPECT_TRUE(ids[0] == "OpenCrate" || ids[0] == "GiftCoins");
    EXPECT_TRUE(ids[1] == "WatchAd" || ids[1] == "xPromo");
    EXPECT_EQ(ids[2], "RemoveAds");
}

TEST_F(Banners, TheGameOverSetSkipsAnEmptyCrateAndTheGiftGivesTheCratePrice) {
    BannerSystem::hasPrizePool = [] { return false; };
    BannerSystem& s = Screen();
    s.SetupGameOverBanners();
    // Looks in the map of created banners and not only in the slots, where a banner could be
    // absent just because its ring gave another one.
    EXPECT_EQ(BannerSystem::banners.count("OpenCrate"), 0u) << "nothing to win: no crate banner";
    EXPECT_EQ(BannerSystem::banners.count("xPromo"), 0u) << "no promotion out";
    auto ids = Slots(s);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], "RemoveAds");
    BannerSystem::Banner* gift = BannerSystem::banners.at("GiftCoins").get();
    ASSERT_TRUE(gift->root.Get());
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(*gift->root.Get(), "OnAppear/Text")), "A gift: +200 coins");
    const int before = vg::GameData::GetTotalCoinCount();
    gift->OnClick();
    // The gift is worth exactly one crate, so the 200 in its text and the price must change
    // together.
    EXPECT_EQ(vg::GameData::GetTotalCoinCount(), before + vg::PrizeScreen::PRIZE_COST);
}

TEST_F(Banners, TheRemoveAdsBannerIsNotOfferedOnceAdsAreRemoved) {
    BannerSystem::hasPrizePool = [] { return false; };
    vg::GameData::adsRemoved = true;
    BannerSystem& s = Screen();
    s.SetupGameOverBanners();
    // Needed only while the set is built; put back at once, as the flag is static.
    vg::GameData::adsRemoved = false;
    for (const std::string& id : Slots(s)) EXPECT_NE(id, "RemoveAds");
}

TEST_F(Banners, TheCrateBannerCountsTheCoinsStillMissing) {
    BannerSystem::hasPrizePool = [] { return true; };
    // The coins must be there before the setup, as the text is read right after it without a frame
    // in between. With a price of 200, 150 coins leave 50 missing.
    vg::GameData::AddPresentCoins(150);
    BannerSystem& s = Screen();
    s.SetupGameOverBanners();
    ASSERT_TRUE(BannerSystem::openCrateBanner);
    auto* root = BannerSystem::openCrateBanner->root.Get();
    ASSERT_TRUE(root);
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(*root, "OnAppear/Text")), "50 coins to a prize");
    EXPECT_FALSE(UiTestKit::Find(*root, "OnAppear/Icon/Fx_Spread_Star02").ActiveSelf());
    BannerSystem::openCrateBanner->OnClick();
    EXPECT_EQ(vg::GameData::GetTotalCoinCount(), 150) << "short of the price: nothing spent";
}

TEST_F(Banners, EachBannerKeepsItsOwnIconInItsSlot) {
    BannerSystem::hasPrizePool = [] { return true; };
    BannerSystem& s = Screen();
    s.SetupGameOverBanners();
    world.RunFor(1.0);
    // Four ids for fewer slots, because the rings decide which banners are shown. An id that is
    // not listed makes at() throw, which fails the test.
    const std::map<std::string, std::string> icons = {
        {"OpenCrate", "res:UI/Sprites/RewardCrate"}, {"GiftCoins", "res:UI/Sprites/Coin"},
        {"WatchAd", "res:UI/Sprites/RewardRevive"}, {"RemoveAds", "res:UI/Sprites/Star"}};
    for (int i = 0; i < BannerSystem::NUM_BANNER_SLOTS; ++i) {
        BannerSystem::Banner* b = s.InSlot(i);
        // Every slot must be filled here, which is why the prize pool is on: without it the
        // game-over set fills only two.
        ASSERT_TRUE(b);
        auto* image = UiTestKit::Find(*b->root.Get(), "OnAppear/Icon").GetComponent<engine::ui::Image>();
        ASSERT_TRUE(image && image->GetSprite()) << b->ID;
        EXPECT_EQ(image->GetSprite()->name, icons.at(b->ID)) << b->ID;
    }
}

// Banners are moved from their holder into the slots: their icons and texts go with them.
TEST_F(Banners, EachBannersIconSitsInItsOwnSlot) {
    BannerSystem& s = Screen();
    // Set after the screen exists but before the setup, which is early enough: the game-over set
    // is chosen there.
    BannerSystem::hasPrizePool = [] { return true; };
    s.SetupGameOverBanners();
    world.Step(3);
    int filled = 0;
    for (int i = 0; i < BannerSystem::NUM_BANNER_SLOTS; ++i) {
        // Goes through the scene's children and not InSlot, so it measures where the banner
        // objects really hang.
        engine::SceneObject* slot = s.Owner().Child(static_cast<size_t>(i));
        if (!slot || slot->ChildCount() == 0) continue;
        ++filled;
        engine::SceneObject& banner = *slot->Child(0);
        float slotX = UiTestKit::ScreenCentre(*slot).x;
        float halfWidth = dynamic_cast<engine::RectTransform&>(slot->GetTransform()).GetRect().width / 2;
        // Icon and text are measured separately: each centre must lie within half a slot's width
        // of the slot's own centre, so a part left behind in the holder or in a neighbouring slot
        // is noticed.
        for (const char* part : {"OnAppear/Icon", "OnAppear/Text"}) {
            float x = UiTestKit::ScreenCentre(UiTestKit::Find(banner, part)).x;
            EXPECT_GT(x, slotX - halfWidth) << banner.Name() << " " << part;
            EXPECT_LT(x, slotX + halfWidth) << banner.Name() << " " << part;
        }
    }
    // Empty slots are skipped above, so without this the test would pass with nothing measured.
    EXPECT_GE(filled, 2);
}
