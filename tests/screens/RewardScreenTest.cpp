// The reward screen over its real layout and the packaged catalogues, on a small reward track of
// its own: the run credited in exact decimals, owned items passed before the run counts (once),
// the video that doubles the progress or claims the item, the item equipped, the look of a
// complete track with its picture, the greyed button while no video is ready, the two offers, and
// growing and shrinking with the touch blocker.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CacheTexture.h"
#include "core/Decimal.h"
#include "core/DownloadCache.h"
#include "core/Global.h"
#include "data/CollectionInfo.h"
#include "data/CostumeItemInfo.h"
#include "data/EconomyFixture.h"
#include "data/VehicleInfo.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "screens/run/OfferButton.h"
#include "screens/run/RewardPanel.h"
#include "screens/run/RewardScreen.h"
#include "store/RewardedOffer.h"
#include "ui/DynamicDialog.h"

using engine::ui::UiTestKit;
using vg::CollectionInfo;
using vg::Decimal;
using vg::GameData;
using vg::GameOver::RewardPanel;
using vg::GameOver::RewardScreen;
using State = RewardPanel::RewardState;

namespace {

// Turns a readable number into the decimal type, so expected values can be compared for equality,
// without a tolerance.
Decimal D(double v) { return Decimal::FromDouble(v); }

// Runs the reward screen on a known track with a scripted video network. The hooks read
// videoReady, answers and payVideos at the moment of the call, so a test can change its mind after
// the screen is open.
struct Track : vgtest::Economy {
    UiTestKit kit{world};
    RewardScreen* screen = nullptr;
    RewardPanel* panel = nullptr;
    bool videoReady = true;
    // More than one by default, so each test with a paid video also checks that a repeated answer
    // is not granted twice.
    int answers = 2;  // the network answers each reward this many times
    bool payVideos = true;
    std::vector<std::string> placements;
    std::shared_ptr<vg::CollectionInfoSet> set;  // published weakly: the fixture keeps it

    void SetUp() override {
        Economy::SetUp();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        world.Create("Global").AddComponent<vg::Global>();
        // The track: a free starter, then a vehicle, a costume pair and two more vehicles.
        set = std::make_shared<vg::CollectionInfoSet>();
        // Saved progress is a count of finished items plus the fraction of the current one. The
        // free starter is not counted, so 0 stands at the pickup, 1.25 is a quarter into the Santa
        // pair and 2.5 is halfway to the sports car. The four items to earn end at 4.0.
        auto c = CollectionInfo::Create({"car.hatchback", "car.pickup", "orvik.santa", "car.sports", "car.bike"});
        c->id = "testtrack";
        c->style = CollectionInfo::unlocks;
        c->freeItemIds = {"car.hatchback"};
        // The other half of the Santa pair. Claiming orvik.santa unlocks this one too.
        c->alternativeCostumes = {"mirela.santa"};
        // Metres per item, in the order of the item list: 300 metres are 0.3 of the pickup but 0.2
        // of the sports car.
        c->itemUnlockDistance = {0, 1000, 1000, 1500, 2000};
        set->data = {c};
        vg::CollectionInfoSet::SetInstance(set);
        vg::RewardedOffer::available = [this] { return videoReady; };
        // Pays back the amount that was asked for, once per answer, and then closes, all within
        // the call. With payVideos off just the close is reported, as when a player leaves the
        // video early.
        vg::RewardedOffer::show = [this](const std::string& placement, const std::string& name, int amount,
                                         vg::RewardedOffer::OnReward onReward, std::function<void()> onClosed) {
            placements.push_back(placement);
            for (int i = 0; payVideos && i < answers; ++i) onReward(name, amount);
            onClosed();
        };
    }
    // The video hooks capture this fixture, and a test may install an ad hook holding its own
    // local variables; all are cleared before either can be called again. The track is withdrawn
    // so that later tests do not see it.
    void TearDown() override {
        vg::RewardedOffer::ResetForTests();
        RewardScreen::showAd = nullptr;
        vg::CollectionInfoSet::SetInstance(nullptr);
        Economy::TearDown();
    }
    // Can be called more than once in a test: each call makes a new screen and points the members
    // at it.
    void Open() {
        auto& canvas = kit.CreateCanvas("Canvas");
        engine::SceneObject& root = world.Instantiate("Gruvel/Screens/RewardScreen", &canvas);
        world.Step();
        screen = root.GetComponent<RewardScreen>();
        ASSERT_TRUE(screen);
        panel = screen->rewardPanel.Get();
        ASSERT_TRUE(panel);
    }
    // Opens the screen and plays the track for a run of `distance` metres to its resting state.
    void Play(double progress, float distance) {
        // Set before the screen is made, so the panel starts from this progress and not from what
        // an earlier run saved.
        G().rewardProgress = progress;
        Open();
        // Six seconds cover the growing, the filling bar and the button's appearance, so tests
        // find the panel waiting for the player.
        screen->StartRoutine(screen->AnimateProgression(distance));
        world.RunFor(6);
    }
    std::string ButtonText() { return UiTestKit::ReadText(panel->adbutton.Get()->Owner()); }
    int Vehicle(const char* id) { return vg::VehicleInfoSet::Instance()->GetIndex(id); }
    int Costume(const char* id) { return vg::CostumeInfoSet::Instance()->GetIndex(id); }
    // Copies the events of one name sent since this test began, in the order they were sent; the
    // shared log still holds those of earlier tests.
    std::vector<nlohmann::json> Events(const std::string& name) {
        std::vector<nlohmann::json> out;
        const auto& all = EngineEvents();
        for (size_t i = engineEventsBefore; i < all.size(); ++i)
            if (all[i].value("name", "") == name) out.push_back(all[i]);
        return out;
    }
};

}  // namespace

TEST(RewardDecimal, SumsAndFractionsStayExact) {
    Decimal third = Decimal::Ratio(1, 3);
    // Each third is cut to whole units, so three of them add up to one unit less than 1. The loss
    // comes from the division; the sums add none.
    EXPECT_EQ((third + third + third).Units(), Decimal::kScale - 1) << "a third is rounded once, then exact";
    // As doubles these add up to slightly less than 1, which would leave an item unfinished that
    // the player has completed.
    EXPECT_EQ(D(0.7) + D(0.2) + D(0.1), Decimal(1)) << "what binary reals get wrong";
    EXPECT_EQ(D(3.9).Floor(), 3);
    EXPECT_EQ(D(3.9).Fraction(), D(0.9));
    // Floor goes towards minus infinity, so the fraction stays between 0 and 1 for negative values
    // too: -0.25 is -1 plus 0.75.
    EXPECT_EQ(D(-0.25).Floor(), -1);
    EXPECT_EQ(D(-0.25).Fraction(), D(0.75));
    // A division by zero and a value that is not a number both become 0, so neither can spread
    // into saved progress.
    EXPECT_EQ(Decimal::Ratio(5, 0), Decimal());
    EXPECT_EQ(D(std::numeric_limits<double>::quiet_NaN()), Decimal());
    EXPECT_DOUBLE_EQ((D(3.25) + D(0.5)).ToDouble(), 3.75);
}

TEST_F(Track, TheRunIsCreditedInExactDecimalsAndTheButtonSaysWhatAVideoWouldDo) {
    Open();
    // The run is cut to what the item still needs, and the video's share is the smaller of the run
    // and what is left after it. From 0.25, 500 of 1000 metres lead to 0.75; 0.25 is left, so the
    // video adds 0.25 and not 0.5. With 200 metres the end is 0.45, and the video can add the full
    // 0.2 again.
    struct Case {
        double progress;
        float run;
        double start, end, runProgress, adProgress, saved;
        const char* item;
    } cases[] = {
        {1.25, 500, 0.25, 0.75, 0.5, 0.25, 1.75, "orvik.santa"},  // a video would complete it
        {1.25, 200, 0.25, 0.45, 0.2, 0.2, 1.45, "orvik.santa"},   // a video doubles the run
        {1.9, 500, 0.9, 1, 0.1, 0, 2.0, "orvik.santa"},           // complete: a video claims it
        {0, 3000, 0, 1, 1, 0, 1.0, "car.pickup"},                  // never past the item's end
        {2.5, -40, 0.5, 0.5, 0, 0, 2.5, "car.sports"},             // a bad distance credits nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        // Set again for each case because Initialise saves its result straight away, before any
        // animation. That is also why the saved value can be checked right after the call.
        G().rewardProgress = c.progress;
        ASSERT_TRUE(panel->Initialise(c.run));
        EXPECT_EQ(panel->start, D(c.start));
        EXPECT_EQ(panel->end, D(c.end));
        EXPECT_EQ(panel->runProgress, D(c.runProgress));
        EXPECT_EQ(panel->adProgress, D(c.adProgress));
        EXPECT_DOUBLE_EQ(GameData::GetRewardProgress(), c.saved);
        EXPECT_EQ(panel->rewardId(), c.item);
    }
    // Whole numbers on the distance text: 750 of 1000.
    G().rewardProgress = 1;
    ASSERT_TRUE(panel->Initialise(0));
    EXPECT_EQ(panel->DistanceText(D(0.75)), "750/1000");
    // A third of the way is 333.3 metres, shown without its decimals.
    EXPECT_EQ(panel->DistanceText(D(0.3333)), "333/1000");
}

TEST_F(Track, OwnedItemsArePassedBeforeTheRunCountsSoItCountsOnce) {
    // The pickup and the Santa pair are the player's already: the run goes to the sports car.
    GameData::SetVehicleUnlocked(Vehicle("car.pickup"));
    // Owning one half is enough for the pair to be passed over; mirela's is still locked here.
    GameData::SetCostumeUnlocked(Costume("orvik.santa"));
    Open();
    // Two owned items move 0.4 to 2.4. The sports car takes 1500 metres, so the run adds 300 /
    // 1500 = 0.2 and the result is 2.6.
    G().rewardProgress = 0.4;
    ASSERT_TRUE(panel->Initialise(300));
    EXPECT_EQ(panel->rewardId(), "car.sports");
    EXPECT_EQ(panel->start, D(0.4)) << "the fraction is kept across the owned items";
    EXPECT_EQ(panel->end, D(0.6));
    EXPECT_DOUBLE_EQ(GameData::GetRewardProgress(), 2.6) << "one unit per owned item, then the run once";
}

TEST_F(Track, AVideoThatCompletesTheItemUnlocksAndEquipsItOnceHoweverOftenTheNetworkAnswers) {
    // With the second driver the claim must equip the partner costume and not the item the track
    // names.
    GameData::SetDriver(1);
    Play(1.25, 500);
    EXPECT_EQ(panel->state, State::rewardEnd);
    EXPECT_EQ(ButtonText(), "CLAIM") << "0.75 and the video's 0.25 make the item";
    EXPECT_FLOAT_EQ(panel->progressBar.Get()->FillAmount(), 0.75f);
    // The second bar runs ahead of the first and shows where a video would take the player: 0.75
    // plus 0.25 fills it.
    EXPECT_FLOAT_EQ(panel->rewardBar.Get()->FillAmount(), 1.0f);
    EXPECT_EQ(UiTestKit::ReadText(panel->rewardPercentage.Get()->Owner()), "750/1000");
    ASSERT_TRUE(panel->adbutton.Get()->Interactable());
    kit.Tap(panel->adbutton.Get()->Owner());
    EXPECT_EQ(placements, (std::vector<std::string>{"orvik.santa_PROGRESS"}));
    // The fake has answered twice by now. Counting both would save 2.25 and eat into the next
    // item.
    EXPECT_DOUBLE_EQ(GameData::GetRewardProgress(), 2.0);
    EXPECT_TRUE(GameData::GetCostumeUnlocked(Costume("orvik.santa")));
    EXPECT_TRUE(GameData::GetCostumeUnlocked(Costume("mirela.santa")));
    EXPECT_EQ(GameData::GetCostume(1), Costume("mirela.santa")) << "the current driver wears her half of the pair";
    EXPECT_FALSE(panel->adbutton.Get()->Owner().ActiveSelf());
    world.RunFor(4);
    EXPECT_EQ(panel->state, State::offerEnd);
    EXPECT_FALSE(panel->unclaimedReward());
    EXPECT_EQ(UiTestKit::ReadText(panel->rewardPercentage.Get()->Owner()), "Unlocked");
    // Tapping again (or a late answer) changes nothing.
    panel->AdComplete("orvik.santa", 1);
    // The item has been claimed, so asking again must not start another video; the count of
    // placements stays at one.
    panel->ShowAd();
    EXPECT_EQ(placements.size(), 1u);
    EXPECT_DOUBLE_EQ(GameData::GetRewardProgress(), 2.0);

    // Closing the screen is what reports the offer's outcome, so the event is looked for after
    // this call.
    screen->Shrink();
    auto dismissed = Events("RewardOfferDismissed");
    ASSERT_EQ(dismissed.size(), 1u);
    const auto& data = dismissed[0]["data"];
    EXPECT_EQ(data["offer"], "orvik.santa");
    EXPECT_EQ(data["result"], "accepted");
    EXPECT_EQ(data["state"], "claim");
    EXPECT_EQ(data["reward"], "costume");
    // Offer, state and result joined by double underscores, so the three values above must agree
    // with this one.
    EXPECT_EQ(data["offer_and_result"], "orvik.santa__claim__accepted");
}

TEST_F(Track, ADoublingVideoMovesTheBarOnWithoutGranting) {
    Play(1.25, 200);
    EXPECT_EQ(ButtonText(), "DOUBLE");
    kit.Tap(panel->adbutton.Get()->Owner());
    world.RunFor(4);
    EXPECT_EQ(panel->state, State::offerEnd);
    // 0.45 after the run plus the same 0.2 again. That is short of 1, so the costume stays locked.
    EXPECT_EQ(panel->end, D(0.65));
    EXPECT_DOUBLE_EQ(GameData::GetRewardProgress(), 1.65);
    EXPECT_FALSE(GameData::GetCostumeUnlocked(Costume("orvik.santa")));
    EXPECT_FLOAT_EQ(panel->progressBar.Get()->FillAmount(), 0.65f);
}

TEST_F(Track, ACompleteItemIsClaimedByVideoOrAtOnceWhenTheVideoWentAwayAndOtherwiseWaits) {
    // Declined: the item stays ungranted and the next run works on the next item.
    Play(1.9, 500);
    EXPECT_EQ(ButtonText(), "CLAIM");
    EXPECT_TRUE(panel->unclaimedReward());
    EXPECT_TRUE(UiTestKit::Find(panel->Owner(), "Buttons/Prompt").ActiveSelf()) << "the prompt follows the pop-in";
    // The progress already stands past the item although it has not been granted, which is why the
    // next run goes on to the sports car.
    EXPECT_DOUBLE_EQ(GameData::GetRewardProgress(), 2.0);
    EXPECT_FALSE(GameData::GetCostumeUnlocked(Costume("orvik.santa")));
    screen->Shrink();
    EXPECT_EQ(Events("RewardOfferDismissed").back()["data"]["result"], "declined");
    ASSERT_TRUE(panel->Initialise(100));
    EXPECT_EQ(panel->rewardId(), "car.sports");

    // The video is gone when the player taps: claimed all the same.
    Play(1.9, 500);
    // Turned off after the screen has come to rest, so the button was offered with a video ready
    // and the loss is first noticed on the tap. The item is complete, so it is granted without
    // one.
    videoReady = false;
    panel->ShowAd();
    EXPECT_TRUE(placements.empty());
    EXPECT_EQ(panel->state, State::claimed);
    EXPECT_TRUE(GameData::GetCostumeUnlocked(Costume("orvik.santa")));
    EXPECT_EQ(GameData::GetCostume(0), Costume("orvik.santa"));
}

TEST_F(Track, WithoutAVideoTheButtonIsGreyedAndAPollBringsItBack) {
    videoReady = false;
    // 300 of the pickup's 1000 metres: the item is unfinished, so without a video there is nothing
    // to claim and the button has to wait.
    Play(0.0, 300);
    auto* button = panel->adbutton.Get();
    EXPECT_TRUE(button->Owner().ActiveSelf());
    EXPECT_FALSE(button->Interactable());
    EXPECT_TRUE(panel->spinner.Get()->Owner().ActiveSelf());
    EXPECT_FLOAT_EQ(panel->buttonGroup.Get()->alpha, 0.5f);
    EXPECT_TRUE(panel->AdPolling());
    // The greyed button must swallow the tap; a request sent now would show up in placements.
    kit.Tap(button->Owner());
    EXPECT_TRUE(placements.empty());
    videoReady = true;
    // Long enough for the panel to ask again whether a video is ready. Nothing else tells it, so
    // the button recovers through this poll.
    world.RunFor(5.5);
    EXPECT_TRUE(button->Interactable());
    EXPECT_FALSE(panel->spinner.Get()->Owner().ActiveSelf());
    EXPECT_FLOAT_EQ(panel->buttonGroup.Get()->alpha, 1.0f);
    // A video closed without a reward changes nothing.
    payVideos = false;
    kit.Tap(button->Owner());
    EXPECT_EQ(placements, (std::vector<std::string>{"car.pickup_PROGRESS"}));
    EXPECT_EQ(panel->state, State::rewardEnd);
    // The 0.3 comes from the run itself and was saved before the video, so closing the video takes
    // nothing away.
    EXPECT_DOUBLE_EQ(GameData::GetRewardProgress(), 0.3);
    EXPECT_TRUE(button->Owner().ActiveSelf());
}

TEST_F(Track, PastTheLastItemTheTrackShowsItsCompleteLookWithItsPicture) {
    // 4.0 is the end of the fourth earned item, so no item is left to initialise and the 500
    // metres go nowhere.
    Play(4.0, 500);
    EXPECT_FALSE(panel->initialised());
    EXPECT_TRUE(panel->trackComplete());
    EXPECT_DOUBLE_EQ(GameData::GetRewardProgress(), 4.0) << "nothing is credited";
    EXPECT_EQ(UiTestKit::ReadText(panel->rewardPercentage.Get()->Owner()), "MAP COMPLETE");
    EXPECT_EQ(UiTestKit::ReadText(panel->titleLabel.Get()->Owner()), "");
    EXPECT_FALSE(panel->adbutton.Get()->Owner().ActiveSelf());
    EXPECT_FALSE(panel->itemLabel.Get()->Owner().ActiveSelf());
    EXPECT_FALSE(panel->carProgressBar.Get()->ActiveSelf());
    EXPECT_TRUE(panel->divider.Get()->Owner().ActiveSelf());
    ASSERT_TRUE(panel->gameOver.Get()->Owner().ActiveSelf()) << "the packaged picture arrived";
    EXPECT_TRUE(panel->gameOver.Get()->GetSprite());
}

// Downloaded and packaged pictures keep their rows the right way up in the UI.
TEST(CachedPictures, TheTopRowStaysOnTop) {
    auto texture = std::make_shared<vg::CacheTexture>();
    texture->width = 1;
    texture->height = 2;
    // Four bytes a pixel with the upper row first, while the render texture counts its rows from
    // the bottom. The conversion has to reverse them, so red is expected at y = 1.
    texture->pixels = {255, 0, 0, 255, /* the row below */ 0, 0, 255, 255};
    auto sprite = vg::DynamicDialog::FromCache(vg::DownloadCache::CreateSprite(texture));
    ASSERT_TRUE(sprite);
    // Also what makes the cast below valid: the handle is a Texture2D just for this kind.
    ASSERT_EQ(sprite->texture.kind, engine::ui::UiTexture::Kind::RenderTexture2D);
    auto* tex = static_cast<engine::render::Texture2D*>(sprite->texture.handle.get());
    EXPECT_EQ(tex->GetPixel(0, 1), engine::Color(1, 0, 0, 1)) << "the texture's top (origin bottom left) is red";
    EXPECT_EQ(tex->GetPixel(0, 0), engine::Color(0, 0, 1, 1));
}

TEST_F(Track, TheOffersSellAnUpgradeAndAHeadStartForCoinsOrOnePaidVideo) {
    Open();
    vg::OfferButton* upgrade = screen->upgradeBtn.Get();
    vg::OfferButton* headStart = screen->headStartBtn.Get();
    ASSERT_TRUE(upgrade && headStart);
    // The label names the level the player would get, not the one owned: it says 1 with none
    // bought and 3 after two purchases.
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(upgrade->Owner(), "Reward")), "LEVEL 1");
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(headStart->Owner(), "Reward")), "+750");
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(upgrade->Owner(), "Price/Price")), "25");
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(headStart->Owner(), "Price/Price")), "50");

    // Coins buy the upgrade, again and again at the same price.
    GameData::AddPresentCoins(60);
    // Two upgrades at 25 take the 60 coins down to 10. That is less than either price, which is
    // what sends the later presses to a video.
    upgrade->ButtonPressed();
    world.RunFor(1);
    upgrade->ButtonPressed();
    EXPECT_EQ(GameData::GetPowerupUpgradeLevel(), 2);
    EXPECT_EQ(GameData::GetTotalCoinCount(), 10);
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(upgrade->Owner(), "Reward")), "LEVEL 3");

    // Short of coins, the head start goes by video: granted once, then taken.
    std::vector<std::string> shown;
    // Notes the name and passes the request on to the fixture's network, which answers twice. The
    // head start must still be 750 and not 1500.
    RewardScreen::showAd = [&](const std::string& name, int amount, vg::OfferButton::AdResult result) {
        shown.push_back(name);
        vg::RewardedOffer::Show(name, name, amount, std::move(result));
    };
    headStart->ButtonPressed();
    EXPECT_EQ(shown, (std::vector<std::string>{"HeadStartPrizeReward"}));
    EXPECT_EQ(GameData::HasFreeHeadStart(), 750);
    EXPECT_EQ(GameData::GetTotalCoinCount(), 10);
    EXPECT_EQ(headStart->state, vg::OfferButton::State::Rewarded);

    // A video for the upgrade closed without paying leaves the offer open.
    payVideos = false;
    // Reopens the offer after the coin purchases. The 10 coins left do not cover its price, so the
    // press goes to a video.
    upgrade->UpdateButton(false);
    upgrade->ButtonPressed();
    EXPECT_FALSE(screen->upgradePurchases);
    EXPECT_EQ(GameData::GetPowerupUpgradeLevel(), 2);
    EXPECT_EQ(upgrade->state, vg::OfferButton::State::Unrewarded);
    payVideos = true;
    upgrade->ButtonPressed();
    EXPECT_TRUE(screen->upgradePurchases);
    // Two answers raise the level by one, from 2 to 3.
    EXPECT_EQ(GameData::GetPowerupUpgradeLevel(), 3);
    EXPECT_EQ(shown.back(), "UpgradePrizeReward");
}

TEST_F(Track, TheScreenGrowsAndShrinksBehindTheTouchBlocker) {
    G().rewardProgress = 0.5;
    Open();
    // The routine runs up to its first wait as it is started, so touches are blocked before a
    // frame has passed and no early tap slips through.
    screen->StartRoutine(screen->AnimateProgression(100));
    EXPECT_TRUE(screen->TouchBlocked()) << "growing";
    world.RunFor(1);
    EXPECT_FALSE(screen->TouchBlocked());
    EXPECT_TRUE(screen->Grown());
    EXPECT_TRUE(panel->Owner().ActiveSelf());
    // With the second above this makes six, the time Play also allows, so the panel is at rest
    // before it shrinks.
    world.RunFor(5);
    screen->Shrink();
    EXPECT_TRUE(screen->TouchBlocked()) << "shrinking";
    world.RunFor(1);
    EXPECT_FALSE(screen->TouchBlocked());
    EXPECT_FALSE(panel->Owner().ActiveSelf());
    EXPECT_FALSE(screen->upgradeBtn.Get()->Owner().ActiveSelf());
    // Shown again, the panel comes back at rest with its buttons.
    screen->GrowCallback();
    world.RunFor(1);
    EXPECT_TRUE(panel->Owner().ActiveSelf());
    // The panel returns to the state it rested in and does not play the run again, which would
    // otherwise invite a second credit.
    EXPECT_EQ(panel->state, State::rewardEnd);
    EXPECT_TRUE(panel->adbutton.Get()->Owner().ActiveSelf());
    // The one event belongs to the shrinking above; showing the screen again reports nothing.
    EXPECT_EQ(Events("RewardOfferDismissed").size(), 1u);
}
