// The offer button through its real layout: what it shows for each balance and video state, the
// coin purchase, the video when short of coins paid once whatever the ad layer answers, and the
// reward animation that lets updates through again once it has played.
#include <gtest/gtest.h>

#include "core/Global.h"
#include "data/EconomyFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTestKit.h"
#include "screens/run/OfferButton.h"
#include "store/RewardedOffer.h"

using engine::ui::UiTestKit;
using vg::GameData;
using vg::OfferButton;

namespace {

struct Offer : vgtest::Economy {
    UiTestKit kit{world};
    OfferButton* button = nullptr;
    int price = 25;
    int granted = 0;
    int videos = 0;
    bool videoAvailable = false;

    void SetUp() override {
        Economy::SetUp();
        world.Create("Global").AddComponent<vg::Global>();
        vg::RewardedOffer::available = [this] { return videoAvailable; };
        // A network that answers the reward twice before it closes.
        vg::RewardedOffer::show = [this](const std::string&, const std::string& name, int amount,
                                         vg::RewardedOffer::OnReward onReward, std::function<void()> onClosed) {
            ++videos;
            onReward(name, amount);
            onReward(name, amount);
            onClosed();
        };
        auto& canvas = kit.CreateCanvas("Canvas");
        engine::SceneObject& root = world.Instantiate("Gruvel/UI/OfferButton", &canvas);
        world.Step();
        button = root.GetComponent<OfferButton>();
        ASSERT_TRUE(button);
    }
    void TearDown() override {
        vg::RewardedOffer::ResetForTests();
        Economy::TearDown();
    }
    void Set() {
        button->Set(
            "gameover.offer.headstart", [this] { return price; }, [] { return std::string("+750 m"); },
            [] { return std::string("Got it!"); }, [this] { ++granted; },
            [](OfferButton::AdResult result) {
                vg::RewardedOffer::Show("HeadStartPrizeReward", "HeadStart", 1, std::move(result));
            },
            [this] { return granted > 0; }, [] { return true; }, [] { return 750; });
    }
    bool Shown(size_t child) const { return button->pricePanel.Get()->Child(child)->ActiveSelf(); }
    void Coins(int n) { GameData::AddPresentCoins(n - GameData::GetTotalCoinCount()); }
};

TEST_F(Offer, ThePriceTheVideoOrTheUnavailableMarkByBalanceAndVideo) {
    struct Case {
        int coins;
        bool video;
        bool price, videoIcon, unavailable, touchable;
    } cases[] = {
        {25, false, true, false, false, true},   // exactly the price: short means strictly fewer
        {100, true, true, false, false, true},   // enough coins: the price even with a video
        {24, true, false, true, false, true},    // short with a video: the video replaces the price
        {0, false, true, false, true, false},    // short and no video: greyed out
    };
    for (const Case& c : cases) {
        Coins(c.coins);
        videoAvailable = c.video;
        Set();
        SCOPED_TRACE(c.coins);
        EXPECT_EQ(Shown(2) && Shown(3), c.price);
        EXPECT_EQ(Shown(4) && Shown(5), c.videoIcon);
        EXPECT_EQ(Shown(1), c.unavailable);
        EXPECT_EQ(button->button.Get()->Interactable(), c.touchable);
        EXPECT_EQ(button->priceBackground.Get()->GetColor(), c.touchable ? button->enabledColor : button->disabledColor);
    }
    EXPECT_EQ(button->offerID, "headstart");
    EXPECT_EQ(OfferButton::OfferIdOf("nodots"), "nodots");
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(button->Owner(), "Price/Price")), "25");
}

TEST_F(Offer, CoinsBuyItOnceAndTheRewardAnimationPlaysOutBeforeUpdatesComeBack) {
    Coins(60);
    Set();
    kit.Tap(button->Owner());
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(GameData::GetTotalCoinCount(), 35);
    EXPECT_EQ(button->state, OfferButton::State::Rewarded);
    EXPECT_TRUE(button->animating);
    EXPECT_FALSE(button->button.Get()->Interactable());
    EXPECT_EQ(button->button.Get()->Colors().disabledColor, engine::Color::White());
    EXPECT_TRUE(UiTestKit::Find(button->Owner(), "Rewarded").ActiveSelf());
    world.RunFor(1.0);
    EXPECT_FALSE(button->animating) << "the animation has played out";
    kit.Tap(button->Owner());  // taken: nothing more
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(GameData::GetTotalCoinCount(), 35);
}

TEST_F(Offer, ShortOfCoinsAVideoGrantsItOnceAndSpendsNothing) {
    Coins(10);
    videoAvailable = true;
    Set();
    kit.Tap(button->Owner());
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(granted, 1) << "the second answer of the network pays nothing";
    EXPECT_EQ(GameData::GetTotalCoinCount(), 10);
    EXPECT_EQ(button->state, OfferButton::State::Rewarded);
}

TEST_F(Offer, AnOfferAlreadyTakenShowsItsRewardAtOnceWithoutAnimating) {
    granted = 1;
    Coins(100);
    Set();
    EXPECT_EQ(button->state, OfferButton::State::Rewarded);
    EXPECT_FALSE(button->animating);
    EXPECT_FALSE(button->button.Get()->Interactable());
    EXPECT_TRUE(UiTestKit::Find(button->Owner(), "Rewarded").ActiveSelf());
    EXPECT_TRUE(UiTestKit::Find(button->Owner(), "Check").ActiveSelf());
    // Hidden and shown again (its panel shrinks and grows): still rewarded, not reset.
    button->Owner().SetActive(false);
    world.Step();
    button->Owner().SetActive(true);
    world.Step();
    EXPECT_TRUE(UiTestKit::Find(button->Owner(), "Rewarded").ActiveSelf());
    EXPECT_EQ(UiTestKit::Find(button->Owner(), "Rewarded").GetTransform().LocalScale().x, 1.0f);
}

}  // namespace
