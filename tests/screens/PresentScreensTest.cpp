// The coin present and the season gift through their real layouts and 3D scenes, tapped with the
// UI test kit: the amounts, the opening animation handing over to the screen, the doubler video
// (granted once, and a video closed without its reward leaving the plain amount to collect), the
// banners after collecting; the gift's prize table and choice, the grant saved before the player
// chooses, Accept and Back, and the game-over flow's gift step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/EconomyFixture.h"
#include "data/SeasonsBase.h"
#include "data/VehicleInfo.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "screens/hub/CoinPresentScreen.h"
#include "screens/hub/GiftScreen.h"
#include "screens/hub/PresentParts.h"
#include "screens/menu/PrizeScreen.h"
#include "screens/run/HUDManager.h"
#include "store/RewardedOffer.h"

using engine::ui::UiTestKit;
using vg::CoinPresentScreen;
using vg::GameData;
using vg::GiftScreen;
using vg::HUDManager;

namespace {

// Pins the language for as long as a fixture holds it. The first reset drops what an earlier test
// left behind, the hook then answers in place of the system's own language, and the destructor
// resets again for the next test. As a member of the fixture it is built before SetUp runs, so the
// language is settled before a screen is made. Without it the comparisons of whole banner
// sentences would depend on the machine.
struct English {
    English() {
        vg::Translation::ResetForTests();
        vg::Translation::systemLanguage = [] { return 10; };
    }
    ~English() { vg::Translation::ResetForTests(); }
};

// Shared ground for the coin and gift tests: one world with a canvas to tap on, a scripted video
// network and helpers that find parts by path. The kit is built from the base class's world, which
// exists by then because bases are constructed before members.
struct Screens : vgtest::Economy {
    English english;
    UiTestKit kit{world};
    engine::SceneObject* canvas = nullptr;
    // One video request as the hook received it. Placement and reward name are kept apart because
    // the doubler test checks both.
    struct Show {
        std::string placement, reward;
    };
    std::vector<Show> shows;

    // The base goes first because the lines after it build objects in its world. The HUD's current
    // screen is static, so it is cleared here as well as in TearDown, and a test starts from no
    // screen whatever ran before.
    void SetUp() override {
        Economy::SetUp();
        HUDManager::ResetForTests();
        world.Create("Global").AddComponent<vg::Global>();
        engine::anim::Install();  // the presents open through their animators, as in the game
        canvas = &kit.CreateCanvas("Canvas");
    }
    // The hooks and modes put back here are static and outlive the test. The video hook and the
    // gift tests' leave hook capture the fixture, so leaving them installed would let a later test
    // call into a destroyed object. Erasing the season does nothing in tests that did not add one.
    // The base is torn down last, the reverse of SetUp.
    void TearDown() override {
        vg::RewardedOffer::ResetForTests();
        GiftScreen::leave = &GiftScreen::LoadNextScene;
        GiftScreen::mode = GiftScreen::GSM_NONE;
        vg::SeasonsBase::seasonsDict.erase(GiftScreen::kChristmasSeason);
        HUDManager::ResetForTests();
        Economy::TearDown();
    }
    // A rewarded video that answers with `amount` (0: closed without the reward).
    void VideoAnswers(int amount) {
        vg::RewardedOffer::available = [] { return true; };
        // The whole video plays inside this call: rewards first, then the close, so a test can
        // check the outcome right after its tap without stepping frames. The requested amount is
        // ignored in favour of the one the test chose.
        vg::RewardedOffer::show = [this, amount](const std::string& placement, const std::string& reward, int,
                                                 vg::RewardedOffer::OnReward onReward, std::function<void()> onClosed) {
            shows.push_back({placement, reward});
            if (amount > 0) {
                onReward(reward, amount);
                onReward(reward, amount);  // a second answer for the same show grants nothing
            }
            onClosed();
        };
    }
    // Activates the screen explicitly, so the result does not depend on the state the template was
    // saved in, then runs two frames before the caller looks at it.
    engine::SceneObject& Open(const char* templatePath) {
        engine::SceneObject& screen = world.Instantiate(templatePath, canvas);
        screen.SetActive(true);
        world.Step(2);
        return screen;
    }
    // Looks a part up by its path below the screen. The path is printed when nothing is found,
    // which tells a maintainer which part a layout change has moved or renamed.
    static engine::SceneObject& At(engine::SceneObject& screen, const char* path) {
        engine::SceneObject* o = vg::present::Part(screen, path);
        EXPECT_TRUE(o) << path;
        return *o;
    }
    static std::string Text(engine::SceneObject& screen, const char* path) { return UiTestKit::ReadText(At(screen, path)); }
    template <class F>
    void StepUntil(F done, int frames = 600) {
        for (int i = 0; i < frames && !done(); ++i) world.Step();
    }
    // Counts the collect events of one amount sent since this test began; the log also holds those
    // of earlier tests, hence the start index. The name is compared first, so the data is read
    // just for events of this kind. The key must be spelled as the event spells it, with a double
    // m.
    int PresentEvents(int amount) const {
        int n = 0;
        const auto& events = EngineEvents();
        for (size_t i = engineEventsBefore; i < events.size(); ++i)
            if (events[i].value("name", "") == "PresentCollected" && events[i]["data"]["ammount"] == amount) ++n;
        return n;
    }
};

// ---- the coin present ----

struct CoinPresent : Screens {
    engine::SceneObject* screen = nullptr;
    CoinPresentScreen* present = nullptr;
    // Keeps the screen and its component for the test body. The assertions end this helper alone
    // and not the calling test, which still shows up as failed.
    void Show() {
        screen = &Open("Gruvel/Screens/PresentCollectScreen");
        present = screen->GetComponent<CoinPresentScreen>();
        ASSERT_TRUE(present);
        ASSERT_TRUE(present->present.Get()) << "the present's scene is made with the screen";
    }
    // The tap merely starts the opening; collected is set later, by the animation. Tests that need
    // the reward banner must therefore step frames first, which this does.
    void OpenIt() {
        kit.Tap(At(*screen, "OpenPresent"));
        StepUntil([&] { return present->collected; });
        ASSERT_TRUE(present->collected) << "the opening animation's event reaches the screen";
    }
};

TEST(CoinPresentAmounts, TheFirstPresentGives200AndLaterOnesFollowTheDraw) {
    // The draw is tried on both sides of its two steps: 0.59 still gives 50 and 0.6 gives 75, 0.89
    // still gives 75 and 0.9 gives 100. Both ends, 0 and 1, are covered too. With no present
    // collected, 0.95 and 0.1 both give 200, so the first present ignores the draw.
    struct Case {
        int collected;
        float r;
        int coins;
    };
    for (Case c : {Case{0, 0.95f, 200}, Case{0, 0.1f, 200}, Case{1, 0.0f, 50}, Case{3, 0.59f, 50}, Case{1, 0.6f, 75},
                   Case{2, 0.89f, 75}, Case{1, 0.9f, 100}, Case{5, 1.0f, 100}})
        EXPECT_EQ(CoinPresentScreen::PresentAmount(c.collected, c.r), c.coins) << c.collected << " " << c.r;
}

TEST_F(CoinPresent, ANarrowScreenWidensThePresentsViewSoThePedestalFits) {
    EXPECT_FLOAT_EQ(CoinPresentScreen::FramingScale(16.0f / 9.0f), 1.0f) << "landscape keeps the layout's framing";
    EXPECT_FLOAT_EQ(CoinPresentScreen::FramingScale(CoinPresentScreen::kNarrowestFramedAspect), 1.0f);
    // Below the narrowest framed aspect the scale is that aspect divided by the screen's: 1.06 /
    // (9/16) is about 1.884. At or above it the scale stays 1, and an aspect of 0 also gives 1,
    // which keeps a screen without a size from dividing by zero.
    EXPECT_NEAR(CoinPresentScreen::FramingScale(9.0f / 16.0f), 1.06f * 16 / 9, 1e-4);
    EXPECT_FLOAT_EQ(CoinPresentScreen::FramingScale(0), 1.0f);
    Show();
    auto* camera = present->present.Get()->Find("CamRoot/Camera")->GetComponent<engine::render::Camera>();
    // The layout's own size and backdrop scale are read before the screen turns, as the base for
    // the expected values.
    float landscape = camera->orthographicSize;
    engine::SceneObject* backdrop = present->present.Get()->Find("CamRoot/Camera/Background");
    glm::vec3 backdropScale = backdrop->GetTransform().LocalScale();
    engine::Screen::SetSize(720, 1280);
    world.Step();
    // About 1.884 for this portrait screen. Camera and backdrop must grow by the same factor, or
    // the wider view would reach past the backdrop.
    float k = CoinPresentScreen::FramingScale(720.0f / 1280.0f);
    EXPECT_FLOAT_EQ(camera->orthographicSize, landscape * k);
    EXPECT_FLOAT_EQ(backdrop->GetTransform().LocalScale().x, backdropScale.x * k) << "no edge of the backdrop shows";
    // Turning back must restore the starting size. The landscape factor is 1, so a scale
    // multiplied onto the current size, and not onto the layout's, would leave the view 1.884
    // times too large here.
    engine::Screen::SetSize(1280, 720);
    world.Step();
    EXPECT_FLOAT_EQ(camera->orthographicSize, landscape);
}

TEST_F(CoinPresent, TheFirstPresentOpensOnceGives200AndLeadsToThePrizeScreen) {
    Show();
    int before = GameData::GetTotalCoinCount();
    EXPECT_FALSE(At(*screen, "RewardBanner").ActiveSelf());
    kit.Tap(At(*screen, "OpenPresent"));
    // Calls the handler directly, so the guard under test is the screen's own and does not depend
    // on whether the button still takes taps.
    present->CollectPresent();  // a second press while it opens does nothing more
    // Two flags mark the two stages: collecting is set by the press itself, collected when the
    // animation's event arrives.
    EXPECT_TRUE(present->collecting);
    StepUntil([&] { return present->collected; });
    ASSERT_TRUE(present->collected);
    EXPECT_EQ(present->coins, 200);
    EXPECT_EQ(Text(*screen, "RewardBanner/Root/Text"), "You found 200 coins!");
    EXPECT_FALSE(At(*screen, "RewardBanner/Root/Buttons/Doubler").ActiveSelf()) << "no video ready";
    EXPECT_TRUE(At(*screen, "Coin").ActiveSelf());
    // Half a second lets the coin finish growing. The comparison after it is exact, so the last
    // step has to land on 1 and not merely come close.
    world.RunFor(0.5);
    EXPECT_EQ(At(*screen, "Coin").GetTransform().LocalScale(), glm::vec3(1)) << "grown to its layout scale exactly";

    kit.Tap(At(*screen, "RewardBanner/Root/Buttons/Done"));
    EXPECT_EQ(GameData::GetTotalCoinCount(), before + 200);
    EXPECT_EQ(GameData::GetPresentsCollected(), 1);
    EXPECT_EQ(PresentEvents(200), 1);
    // Collecting again with nothing on offer must leave the total at 200 more than before, not
    // 400.
    present->CollectCoins();  // nothing left on offer
    EXPECT_EQ(GameData::GetTotalCoinCount(), before + 200);
    // Precondition for the next lines: the prize banner is expected because the new total covers
    // the price. Should the price rise above it, this stops the test here and not at a puzzling
    // banner.
    ASSERT_GE(GameData::GetTotalCoinCount(), vg::PrizeScreen::PRIZE_COST);
    EXPECT_TRUE(At(*screen, "PrizeBanner").ActiveSelf());
    EXPECT_FALSE(At(*screen, "ToGoBanner").ActiveSelf());
    kit.Tap(At(*screen, "PrizeBanner/Root/Button"));
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Prize);
    world.Step();
    EXPECT_FALSE(present->present.Get()) << "leaving destroys the present";
}

TEST_F(CoinPresent, BelowTheCratePriceTheToGoTextShowsWhatIsMissingAndTheTapLeadsToTheResults) {
    // Moves the count off zero, so the amount comes from the draw and not from the fixed 200 of a
    // first present.
    GameData::SetPresentCollected();  // not the first one any more
    Show();
    int before = GameData::GetTotalCoinCount();
    // 100 is the largest amount the draw can give, so this ensures that every outcome stays below
    // the price and leads to the same banner.
    ASSERT_LT(before + 100, vg::PrizeScreen::PRIZE_COST);
    OpenIt();
    // The draw is not fixed in this test, so the amount is read and later expectations are
    // computed from it. It has to be read before Done is tapped, while it is still on offer.
    int coins = present->coins;
    EXPECT_TRUE(coins == 50 || coins == 75 || coins == 100) << coins;
    kit.Tap(At(*screen, "RewardBanner/Root/Buttons/Done"));
    EXPECT_TRUE(At(*screen, "ToGoBanner").ActiveSelf());
    EXPECT_EQ(Text(*screen, "ToGoBanner/Root/Text"),
              std::to_string(vg::PrizeScreen::PRIZE_COST - before - coins) + " coins to a prize");
    // The button that opened the present is used again to leave the screen, so its hint has to
    // change along with what the tap does.
    EXPECT_EQ(Text(*screen, "OpenPresent/Hint"), "CONTINUE");
    kit.Tap(At(*screen, "OpenPresent"));
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::GameOver);
    EXPECT_EQ(GameData::GetTotalCoinCount(), before + coins);
}

TEST_F(CoinPresent, ADoubledRewardCreditsTwiceTheAmountOnceAndReportsIt) {
    // The 1 is the amount the network reports, not coins: the credit is still twice the 200 on
    // offer. It must be set up before the present opens, because the doubler button is shown when
    // a video is ready. The fake answers twice, so a reward counted per answer would add more than
    // the expected 400.
    VideoAnswers(1);
    Show();
    int before = GameData::GetTotalCoinCount();
    OpenIt();
    ASSERT_TRUE(At(*screen, "RewardBanner/Root/Buttons/Doubler").ActiveSelf());
    kit.Tap(At(*screen, "RewardBanner/Root/Buttons/Doubler"));
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].placement, "daily_reward_doubler");
    EXPECT_EQ(shows[0].reward, "doubler");
    EXPECT_EQ(GameData::GetTotalCoinCount(), before + 400);
    // One event carries the full 400; the doubled half is not reported separately.
    EXPECT_EQ(PresentEvents(400), 1);
    EXPECT_EQ(present->coins, 0);
    EXPECT_FALSE(At(*screen, "RewardBanner").ActiveSelf());
}

TEST_F(CoinPresent, AVideoClosedWithoutItsRewardLeavesThePlainAmountToCollect) {
    // With 0 the fake calls just the close handler. The screen must then keep its 200 on offer and
    // bring the banner back, or the player would have no way left to collect.
    VideoAnswers(0);
    Show();
    int before = GameData::GetTotalCoinCount();
    OpenIt();
    kit.Tap(At(*screen, "RewardBanner/Root/Buttons/Doubler"));
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(GameData::GetTotalCoinCount(), before);
    ASSERT_TRUE(At(*screen, "RewardBanner").ActiveSelf()) << "the banner comes back";
    EXPECT_EQ(present->coins, 200);
    kit.Tap(At(*screen, "RewardBanner/Root/Buttons/Done"));
    EXPECT_EQ(GameData::GetTotalCoinCount(), before + 200);
}

// ---- the gift ----

struct Gift : Screens {
    std::vector<std::pair<bool, bool>> left;  // vehicle selection, no fade
    int Costume(const char* id) { return vg::CostumeInfoSet::Instance()->GetIndex(id); }
    void SetUp() override {
        Screens::SetUp();
        // Leaving is recorded and not carried out, so no next scene is loaded and the test can
        // check where the screen wanted to go. Screens::TearDown puts the real function back.
        GiftScreen::leave = [this](bool selection, bool noFade) { left.push_back({selection, noFade}); };
    }
    // Makes the Christmas season active by its flag, with default dates, so the test does not
    // depend on the calendar. The streak is stored together with the current season identifier and
    // the fixture's time as the last award, so that it counts for this season.
    void Christmas(int streak) {
        auto season = std::make_shared<vg::SeasonsBase::Season>(GiftScreen::kChristmasSeason, engine::DateTime{},
                                                                 engine::DateTime{}, true, nullptr, nullptr, nullptr, nullptr);
        season->active = true;
        vg::SeasonsBase::seasonsDict[GiftScreen::kChristmasSeason] = season;
        G().presentsForSeasonCollectedStreak = streak;
        G().presentsForSeasonIdentifier = vg::SeasonsBase::getPresentsSeasonIdentifier();
        G().presentForSeasonLastAwardedTime = now;
    }
    // Looks for a vehicle by ownership, so that the test does not rely on a particular catalogue
    // entry being locked. Gives -1 when everything is owned, which the caller rules out before
    // using the index.
    int FirstVehicleNotOwned() {
        auto set = vg::VehicleInfoSet::Instance();
        for (int i = 0; i < set->Count(); ++i)
            if (!GameData::GetVehicleAvailable(i)) return i;
        return -1;
    }
};

TEST(GiftTable, TheChristmasStreakDecidesWhatIsOffered) {
    using Offer = GiftScreen::Offer;
    // Steps through the streak in order. An offer with three empty lists, as at streak 5, does not
    // mean that the player gets nothing: Choose turns it into 200 coins, as the next test shows.
    Offer o = GiftScreen::DailyGiftOffer(true, 0, 0);
    EXPECT_EQ(o.coinPrizes, std::vector<int>{500});
    EXPECT_TRUE(o.costumes.empty() && o.vehicles.empty());
    EXPECT_TRUE(o.seasonLook);
    EXPECT_EQ(GiftScreen::DailyGiftOffer(true, 1, 1).coinPrizes, std::vector<int>{750});
    o = GiftScreen::DailyGiftOffer(true, 2, 1);
    EXPECT_EQ(o.costumes, std::vector<std::string>{"mirela.santa1"});
    EXPECT_EQ(o.partners, std::vector<std::string>{"orvik.santa1"});
    EXPECT_TRUE(o.vehicles.empty() && o.coinPrizes.empty());
    EXPECT_EQ(GiftScreen::DailyGiftOffer(true, 3, 0).vehicles, std::vector<std::string>{"car.hotrod5"});
    EXPECT_EQ(GiftScreen::DailyGiftOffer(true, 4, 0).vehicles, std::vector<std::string>{"car.hornet3"});
    o = GiftScreen::DailyGiftOffer(true, 5, 0);
    EXPECT_TRUE(o.costumes.empty() && o.vehicles.empty() && o.coinPrizes.empty());
    // Same streak as the Santa pair above, but outside the season: the lists are empty, so the
    // streak alone grants no seasonal prize.
    o = GiftScreen::DailyGiftOffer(false, 2, 0);
    EXPECT_TRUE(o.costumes.empty() && o.vehicles.empty() && o.coinPrizes.empty());
    EXPECT_FALSE(o.seasonLook);
    EXPECT_EQ(o.presentModel, 2);
}

TEST_F(Gift, ThePrizeIsChosenAmongWhatThePlayerDoesNotHave) {
    int santa = Costume("orvik.santa"), partner = Costume("mirela.santa");
    int car = FirstVehicleNotOwned();
    ASSERT_GE(santa, 0);
    ASSERT_GE(partner, 0);
    ASSERT_GE(car, 0);
    std::string carId = vg::VehicleInfoSet::Instance()->GetData(car)->id;
    // Stands in for the random draw and takes the first candidate, which makes each choice below
    // repeatable.
    auto first = [](int) { return 0; };
    GiftScreen::Selection s;

    GiftScreen::Offer coins = GiftScreen::DailyGiftOffer(true, 0, 0);
    EXPECT_EQ(GiftScreen::Choose(coins, s, first), GiftScreen::GiftType::Coins);
    EXPECT_EQ(s.coins, 500);
    EXPECT_EQ(GiftScreen::Choose(GiftScreen::DailyGiftOffer(true, 5, 0), s, first), GiftScreen::GiftType::Coins);
    EXPECT_EQ(s.coins, 200) << "nothing offered";

    GiftScreen::Offer pair = GiftScreen::DailyGiftOffer(true, 2, 0);
    EXPECT_EQ(GiftScreen::Choose(pair, s, first), GiftScreen::GiftType::Costume);
    // The selection is reused from call to call, so comparing it as a whole also shows that
    // nothing stays behind from the choice before, here 200 coins. The costume of orvik comes
    // first although the table lists mirela's as the main one; with the other driver, in the
    // Christmas test below, the order is reversed.
    EXPECT_EQ(s, (GiftScreen::Selection{-1, santa, partner, -1})) << "the table's Santa ids name the catalogue's";

    // A vehicle the catalogue does not hold is never a candidate: the streak-3 gift is the pair.
    GiftScreen::Offer hotrod = GiftScreen::DailyGiftOffer(true, 3, 0);
    EXPECT_EQ(GiftScreen::Choose(hotrod, s, first), GiftScreen::GiftType::Costume);

    // The pair plus a vehicle the player lacks. From here the player's possessions grow step by
    // step, and the gift shrinks from a bundle to the vehicle alone and at last to coins.
    GiftScreen::Offer bundle = pair;
    bundle.vehicles = {carId};
    EXPECT_EQ(GiftScreen::Choose(bundle, s, first), GiftScreen::GiftType::Bundle);
    EXPECT_EQ(s, (GiftScreen::Selection{car, santa, partner, -1}));

    GameData::SetCostumeUnlocked(santa);  // the main costume owned, the partner not
    EXPECT_EQ(GiftScreen::Choose(bundle, s, first), GiftScreen::GiftType::Bundle);
    EXPECT_EQ(s, (GiftScreen::Selection{car, partner, -1, -1})) << "the partner stands in for the main costume";
    // The partner replaces the main costume just when there is a vehicle to go with it. The pair
    // alone, with its main costume owned, falls back to coins.
    EXPECT_EQ(GiftScreen::Choose(pair, s, first), GiftScreen::GiftType::Coins) << "no main costume, no vehicle";
    GameData::SetCostumeUnlocked(partner);
    EXPECT_EQ(GiftScreen::Choose(bundle, s, first), GiftScreen::GiftType::Vehicle);
    EXPECT_EQ(s, (GiftScreen::Selection{car, -1, -1, -1}));
    EXPECT_EQ(GiftScreen::Choose(pair, s, first), GiftScreen::GiftType::Coins);
    EXPECT_EQ(s.coins, 200) << "every offered item owned";
    GameData::SetVehicleUnlocked(car);
    EXPECT_EQ(GiftScreen::Choose(bundle, s, first), GiftScreen::GiftType::Coins);
}

TEST_F(Gift, OutsideChristmasTheDailyGiftIs200CoinsGrantedAndSavedWhenItOpens) {
    int before = GameData::GetTotalCoinCount();
    // The mode must be set before the screen opens: it is read when the screen shows, and with no
    // mode the screen leaves at once.
    GiftScreen::SetMode(GiftScreen::GSM_DAILY_GIFT);
    engine::SceneObject& screen = Open("Gruvel/Screens/GiftCollectScreen");
    auto* gift = screen.GetComponent<GiftScreen>();
    ASSERT_TRUE(gift);
    ASSERT_TRUE(gift->giftUI.Get()) << "the gift scene is loaded when the screen shows";
    EXPECT_FALSE(At(screen, "GreetingsBanner").ActiveSelf());
    EXPECT_FALSE(At(screen, "Accept").ActiveSelf());
    kit.Tap(At(screen, "OpenGift"));
    // Three presses in all, two by tap and one straight to the handler, must add up to a single
    // grant of 200.
    gift->CollectGift();  // pressed again while it opens
    kit.Tap(At(screen, "OpenGift"));
    StepUntil([&] { return gift->collected; });
    ASSERT_TRUE(gift->collected);
    EXPECT_EQ(gift->giftType, GiftScreen::GiftType::Coins);
    EXPECT_EQ(GameData::GetTotalCoinCount(), before + 200) << "granted once";
    EXPECT_EQ(G().presentsForSeasonCollected, 1);
    EXPECT_FALSE(GameData::EligibleForPresentForSeason()) << "today's present is taken";
    EXPECT_TRUE(At(screen, "Text_YouWon").ActiveSelf());
    EXPECT_TRUE(At(screen, "Accept").ActiveSelf());
    EXPECT_TRUE(At(screen, "Back").ActiveSelf());
    EXPECT_FALSE(At(screen, "ResultBanner").ActiveSelf()) << "coins have no name banner";
    // The coin icon says what was won: it grows in to its own size, then pulses around it.
    engine::SceneObject& coin = At(screen, "Coin");
    ASSERT_TRUE(coin.ActiveInHierarchy());
    EXPECT_EQ(coin.GetComponentInChildren<engine::ui::Text>()->GetText(), "200");
    world.RunFor(0.3);
    // Start values outside the possible range, so the first frame replaces both. The pulse runs
    // between 0.94 and 1.06, a swing of 0.12; asking for more than 0.05 proves movement without
    // requiring a frame to hit the exact peaks.
    float smallest = 10, largest = 0;
    for (int i = 0; i < 120; ++i) {
        world.Step();
        glm::vec3 scale = coin.GetTransform().LocalScale();
        EXPECT_FLOAT_EQ(scale.x, scale.y);
        smallest = std::min(smallest, scale.x);
        largest = std::max(largest, scale.x);
    }
    EXPECT_GE(smallest, 0.94f - 1e-4f) << "the pulse never shrinks the coin away";
    EXPECT_LE(largest, 1.06f + 1e-4f);
    EXPECT_GT(largest - smallest, 0.05f) << "it pulses";
    EXPECT_TRUE(left.empty());
    kit.Tap(At(screen, "Accept"));  // on coins, the same as Back
    // With coins the departure comes some frames after the tap, so it is awaited. The costume gift
    // below leaves within the tap itself.
    StepUntil([&] { return !left.empty(); });
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], std::make_pair(false, true)) << "a new run, at once";
    EXPECT_EQ(GameData::GetTotalCoinCount(), before + 200);
}

TEST_F(Gift, TheSecondChristmasPresentIsTheSantaPairWornOnAcceptAndVehicleSelectionAfterAFinishedTrial) {
    Christmas(2);
    // Driver 1 is the one mirela's costumes belong to, so her half of the pair must become
    // costume1 and be the one worn on Accept.
    GameData::SetDriver(1);
    G().trialVehicleIndex = 1;
    // A trial vehicle with no runs left is a finished trial, which is what sends the player to
    // vehicle selection in the last check.
    G().trialRunsRemaining = 0;
    ASSERT_TRUE(GameData::IsTrialComplete());
    GiftScreen::SetMode(GiftScreen::GSM_DAILY_GIFT);
    engine::SceneObject& screen = Open("Gruvel/Screens/GiftCollectScreen");
    auto* gift = screen.GetComponent<GiftScreen>();
    EXPECT_TRUE(At(screen, "GreetingsBanner").ActiveSelf());
    EXPECT_TRUE(gift->giftUI.Get()->Find("SnowFX")->ActiveSelf());
    // The prize is chosen when the screen opens, before the present is tapped, so its model can
    // already be in place, hidden.
    ASSERT_EQ(gift->giftType, GiftScreen::GiftType::Costume);
    int mine = Costume("mirela.santa"), other = Costume("orvik.santa");
    EXPECT_EQ(gift->selection.costume1, mine);
    EXPECT_EQ(gift->selection.costume2, other);
    ASSERT_TRUE(gift->gift.Get());
    EXPECT_FALSE(gift->gift.Get()->ActiveSelf()) << "hidden until the present opens";
    kit.Tap(At(screen, "OpenGift"));
    StepUntil([&] { return gift->collected; });
    ASSERT_TRUE(gift->collected);
    // Both halves are the player's as soon as the present opens. Accept merely puts one on, so
    // leaving without it loses nothing.
    EXPECT_TRUE(GameData::GetCostumeAvailable(mine));
    EXPECT_TRUE(GameData::GetCostumeAvailable(other));
    EXPECT_TRUE(gift->gift.Get()->ActiveSelf());
    EXPECT_TRUE(At(screen, "ResultBanner").ActiveSelf());
    EXPECT_FALSE(gift->giftName.empty());
    EXPECT_EQ(Text(screen, "ResultBanner/Text"), gift->giftName);
    // Time for the camera to finish moving in on the costume; the size is compared with the
    // landscape value because the screen has not been turned.
    world.RunFor(1.2);
    EXPECT_TRUE(gift->zoomed);
    EXPECT_FLOAT_EQ(gift->cam.Get()->orthographicSize, gift->costumeOrthoLandscape);
    kit.Tap(At(screen, "Accept"));
    EXPECT_EQ(GameData::GetCostume(1), mine);
    EXPECT_EQ(GameData::GetDriver(), 1);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], std::make_pair(true, false)) << "a finished trial goes on to vehicle selection";
}

TEST_F(Gift, AModeWithNothingToGiveLeavesAtOnceAndADailyGiftStillCountsAsTaken) {
    // No mode was set, so the screen asks to leave while it is being opened, and the departure is
    // already recorded when Open returns.
    engine::SceneObject& screen = Open("Gruvel/Screens/GiftCollectScreen");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], std::make_pair(false, true));
    EXPECT_EQ(G().presentsForSeasonCollected, 0) << "no mode: nothing recorded";
    screen.SetActive(false);
    EXPECT_EQ(GiftScreen::mode, GiftScreen::GSM_NONE);
}

TEST_F(Gift, TheGameOverFlowsGiftStepOpensTheHudsGiftScreenInDailyMode) {
    EXPECT_FALSE(GiftScreen::OpenDailyGift()) << "no HUD";
    engine::SceneObject& hud = world.Instantiate("res:Gruvel/Screens/HUD");
    world.Step(2);
    ASSERT_TRUE(HUDManager::GetScreen(HUDManager::GiftCollect));
    // Refused although the HUD now exists, which separates this condition from the missing HUD
    // above. The flag is static, so it is set back to true before the call that must succeed.
    GiftScreen::showInSession = false;
    EXPECT_FALSE(GiftScreen::OpenDailyGift()) << "an autopilot session leaves it";
    GiftScreen::showInSession = true;
    ASSERT_TRUE(GiftScreen::OpenDailyGift());
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::GiftCollect);
    world.Step(2);
    auto* gift = HUDManager::GetScreen(HUDManager::GiftCollect)->GetComponent<GiftScreen>();
    EXPECT_EQ(gift->giftType, GiftScreen::GiftType::Coins);
    // A gift screen without a mode leaves at once, so an empty list here shows that OpenDailyGift
    // set the daily mode before showing the screen.
    EXPECT_TRUE(left.empty()) << "the daily gift waits for the player";
    (void)hud;
}

}  // namespace
