// The overlay above the HUD screens, built from its real layout: the coin counter's glow, the
// multiplier badge's tints and timer, the distance labels, the feedback queue on the game clock,
// the crash-effect timer and the final score.
#include "screens/run/CommonScreen.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Global.h"
#include "data/GameData.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "replay/GruvelReplayManager.h"
#include "run/Vehicle.h"
#include "screens/run/GameOverScreen.h"

namespace {

using vg::CommonScreen;
using vg::GameData;

// The tests call the overlay's static functions, or raise the game's own events, and read the
// result from the labels and objects of the real layout. Those functions reach the overlay through
// CommonScreen::instance, so SetUp has to create it before any of them is used. Game data,
// distances, replay state and time scale are static and outlive a test, which is why they are
// reset both before and after. Whatever depends on time moves only when Seconds steps the world.
struct CommonScreenTest : ::testing::Test {
    engine::testing::World world;
    CommonScreen* overlay = nullptr;

    void SetUp() override {
        engine::Time::timeScale = 1;
        vg::GruvelReplayManager::ResetForTests();
        GameData::current = std::make_unique<GameData>();
        GameData::travelledDistance = GameData::thrownDistance = 0;
        world.Create("Global").AddComponent<vg::Global>();
        engine::SceneObject& o = world.Instantiate("res:Gruvel/Screens/CommonScreen");
        overlay = o.GetComponent<CommonScreen>();
        ASSERT_NE(overlay, nullptr);
        world.Step();
    }
    void TearDown() override {
        // The world is a member and is destroyed only after TearDown, so the overlay's objects go
        // away when GameData::current is already null.
        GameData::current.reset();
        GameData::travelledDistance = GameData::thrownDistance = 0;
        vg::GruvelReplayManager::ResetForTests();
        engine::Time::timeScale = 1;
    }
    // Only the object's own switch is read, not its parents'. An empty reference counts as hidden.
    static bool Shown(const engine::Ref<engine::SceneObject>& o) { return o.Get() && o.Get()->ActiveSelf(); }
    // A missing label gives "?", so the comparison fails with readable text instead of a null
    // access.
    static std::string TextOf(const engine::Ref<engine::ui::Text>& t) { return t.Get() ? t.Get()->GetText() : "?"; }
    // The factor and the end time are both written before the toggle, which makes the badge read
    // them again. Days may be fractional and count from the server time, not the device's.
    void SetMultiplier(int m, double days) {
        GameData::current->coinMultiplier = m;
        GameData::current->coinMultiplierDuration = GameData::ServerTime() + engine::TimeSpan::FromDays(days);
        CommonScreen::ToggleCoinMultiplier();
    }
    // One step is taken as 1/60 second. Adding 0.5 before the cast rounds to the nearest step, so
    // a product just under a whole number, such as 137.99, still gives 138.
    void Seconds(double s) { world.Step(static_cast<int>(s * 60 + 0.5)); }
};

TEST_F(CommonScreenTest, TheLayoutHoldsEveryPartTheOverlayLooksFor) {
    EXPECT_EQ(CommonScreen::instance.Get(), overlay);
    for (const engine::SceneObject* o :
         {overlay->screenDimmer.Get(), overlay->distanceObject.Get(), overlay->skipPrompt.Get(), overlay->coinsObject.Get(),
          overlay->coinGlow.Get(), overlay->coinsObjectTarget.Get(), overlay->crashEffectUI.Get(),
          overlay->crashEffectName.Get(), overlay->feedbackObject.Get(), overlay->coinMultiplier.Get(),
          overlay->coinMultiplierTimer.Get()})
        EXPECT_NE(o, nullptr);
    EXPECT_NE(overlay->distanceLabel.Get(), nullptr);
    EXPECT_NE(overlay->driverDistanceLabel.Get(), nullptr);
    EXPECT_NE(overlay->ghostDistanceLabel.Get(), nullptr);
    EXPECT_NE(overlay->crashEffectTimer.Get(), nullptr);
    EXPECT_NE(overlay->crashEffectIcon.Get(), nullptr);
    EXPECT_NE(overlay->feedbackText.Get(), nullptr);
    EXPECT_NE(overlay->feedbackTextAnimator.Get(), nullptr);
    // New game data has no multiplier running, so the badge starts hidden.
    EXPECT_FALSE(Shown(overlay->coinMultiplier));
}

TEST_F(CommonScreenTest, TheCoinGlowStartsAtTwoHundredAndFollowsEveryChange) {
    GameData::AddCoinsByAd(199);
    // Changing the saved coins does not move the counter. It takes over the total when asked to,
    // here 199, one below the glow's limit.
    CommonScreen::UpdateCoinDisplay();
    EXPECT_EQ(overlay->coins, 199);
    EXPECT_FALSE(Shown(overlay->coinGlow));
    EXPECT_EQ(overlay->coinsText.Get()->GetComponent<engine::ui::Text>()->GetText(), "199");
    // The limit is inclusive: 199 + 1 reaches 200 and lights the glow, and taking 5 away leaves
    // 195 and puts it out.
    CommonScreen::IncrementCoins(1);
    EXPECT_TRUE(Shown(overlay->coinGlow));
    EXPECT_EQ(overlay->coinsText.Get()->GetComponent<engine::ui::Text>()->GetText(), "200");
    CommonScreen::DecrementCoins(5);
    EXPECT_FALSE(Shown(overlay->coinGlow));
    EXPECT_EQ(overlay->coins, 195);
}

TEST_F(CommonScreenTest, TheMultiplierBadgeTintsItsGlowsByTheFactorAndHidesTheTimerForLifetime) {
    const engine::Color white{1, 1, 1, 1}, red{1, 0, 0, 1};
    // The outer glow turns red from factor 3 and the inner one from 5. The cases for 4 and 8 check
    // that the tints hold inside and beyond those steps.
    struct Case {
        int m;
        bool shown;
        engine::Color outer, inner;
    } cases[] = {{1, false, white, white}, {2, true, white, white}, {3, true, red, white},
                 {4, true, red, white},    {5, true, red, red},     {8, true, red, red}};
    for (const Case& c : cases) {
        SetMultiplier(c.m, 1);
        EXPECT_EQ(Shown(overlay->coinMultiplier), c.shown) << c.m;
        EXPECT_EQ(overlay->multiplierGlow.Get()->GetComponent<engine::ui::Image>()->GetColor(), c.outer) << c.m;
        EXPECT_EQ(overlay->multiplierGlowInner.Get()->GetComponent<engine::ui::Image>()->GetColor(), c.inner) << c.m;
        if (c.shown) { EXPECT_EQ(TextOf(overlay->coinMultiplierText), "X" + std::to_string(c.m)); }
    }
    SetMultiplier(2, 0.5);
    EXPECT_TRUE(Shown(overlay->coinMultiplierTimer));
    // 36500 days are about a hundred years. An end that far off counts as lifetime, so the badge
    // stays and only its timer goes.
    SetMultiplier(2, 36500);
    EXPECT_FALSE(Shown(overlay->coinMultiplierTimer));
}

TEST_F(CommonScreenTest, TheMultiplierTimerShowsTheTwoLargestUnitsThatMatter) {
    // From one day up the text is days, hours and minutes, so 1 day 2 h 3 min reads 01:02:03 and
    // the seconds are dropped. From one hour up it is hours, minutes and seconds, and below that
    // minutes and seconds. A negative span reads as zero.
    struct Case {
        engine::TimeSpan span;
        const char* text;
    } cases[] = {{engine::TimeSpan(0, 23, 59, 0), "23:59:00"},
                 {engine::TimeSpan(1, 2, 3, 0), "01:02:03"},
                 {engine::TimeSpan(0, 0, 0, 59), "00:59"},
                 {engine::TimeSpan(0, 1, 0, 0), "01:00:00"},
                 {engine::TimeSpan(0, 0, 12, 5), "12:05"},
                 {engine::TimeSpan(-5), "00:00"}};
    for (const Case& c : cases) EXPECT_EQ(CommonScreen::GetMultiplierTimer(c.span), c.text);
}

TEST_F(CommonScreenTest, TheThrownDistanceReplacesTheRunDistanceOnlyInARecordedOrRacedRun) {
    GameData::travelledDistance = 123.4f;
    world.Step();
    EXPECT_EQ(TextOf(overlay->distanceLabel), "123");

    // Neither recording nor racing: the run distance stays.
    vg::GruvelReplayManager::state = vg::GruvelReplayManager::State::Idle;
    // The current and the coming state are both set, since either could count as recording.
    vg::GruvelReplayManager::stateNext = vg::GruvelReplayManager::State::Idle;
    vg::Vehicle::onVehicleCrashed.Raise();
    EXPECT_FALSE(overlay->thrownDistanceShown);

    // Only the coming state changes while the current one stays idle, so a recording that is about
    // to start is enough.
    vg::GruvelReplayManager::stateNext = vg::GruvelReplayManager::State::Recording;
    vg::Vehicle::onVehicleCrashed.Raise();
    EXPECT_TRUE(overlay->thrownDistanceShown);
    EXPECT_TRUE(overlay->driverDistanceLabel.Get()->Owner().ActiveSelf());
    world.Step();
    // Zero is written without a plus sign, which appears once there is a distance to add.
    EXPECT_EQ(TextOf(overlay->driverDistanceLabel), "0");
    GameData::thrownDistance = 12.6f;
    GameData::travelledDistance = 200;
    world.Step();
    EXPECT_EQ(TextOf(overlay->driverDistanceLabel), "+12");  // whole metres, as the game-over panel counts
    // The run distance was raised to 200 above, but its label stays at 123: it is frozen once the
    // thrown distance takes over.
    EXPECT_EQ(TextOf(overlay->distanceLabel), "123");
}

TEST_F(CommonScreenTest, FeedbackTextsShowOneAfterTheOtherOnTheGameClock) {
    CommonScreen::DisplayFeedbackText("Boosting!");
    CommonScreen::DisplayFeedbackText("Race your ghost!");
    EXPECT_TRUE(Shown(overlay->feedbackObject));
    EXPECT_EQ(TextOf(overlay->feedbackText), "Boosting!");
    // Fade in (0.25 s), 2 s up, fade out (0.25 s): the second waits for all of it.
    Seconds(2.3);
    EXPECT_EQ(TextOf(overlay->feedbackText), "Boosting!");
    // The text on show stays at the front of the queue until it has faded out, so two entries
    // remain here.
    EXPECT_EQ(overlay->feedbackQueue.size(), 2u);
    // 2.3 + 0.3 is 2.6 seconds, just past the 2.5 that one text takes.
    Seconds(0.3);
    EXPECT_EQ(overlay->feedbackQueue.size(), 1u);
    EXPECT_EQ(TextOf(overlay->feedbackText), "Race your ghost!");
    // Paused, the text stays up.
    engine::Time::timeScale = 0;
    Seconds(5);
    EXPECT_EQ(overlay->feedbackQueue.size(), 1u);
    engine::Time::timeScale = 1;
    // The second text had used about 0.1 second before the pause, so 3 more seconds cover the rest
    // of its 2.5.
    Seconds(3);
    EXPECT_TRUE(overlay->feedbackQueue.empty());
    EXPECT_FALSE(Shown(overlay->feedbackObject));
}

TEST_F(CommonScreenTest, TheCrashEffectTimerEmptiesOnGameTimeThenHidesTheDisplay) {
    CommonScreen::EnableCrashEffectIcon(vg::CrashEffect::HamsterBall);
    EXPECT_TRUE(Shown(overlay->crashEffectUI));
    EXPECT_TRUE(overlay->crashEffectIcon.Get()->Owner().ActiveSelf());
    EXPECT_EQ(TextOf(overlay->crashEffectMessage), "Hamster ball");
    Seconds(0.5);
    EXPECT_FLOAT_EQ(overlay->crashEffectIcon.Get()->GetColor().a, 1.0f);  // faded in within 1/3 s

    CommonScreen::ShowCrashEffectTimer();
    // The display is made visible first and the countdown started second, with its length in
    // seconds.
    CommonScreen::ActivateCrashEffectTimer(5);
    EXPECT_TRUE(Shown(overlay->crashEffectTimerUI));
    EXPECT_TRUE(Shown(overlay->crashEffectName));
    engine::Time::timeScale = 0.5f;
    Seconds(5);  // half of it in slow motion
    // Half speed turns 5 seconds of steps into 2.5 of game time, which is half of the 5 second
    // timer. The tolerance of 0.02 is a tenth of a second.
    EXPECT_NEAR(overlay->crashEffectTimer.Get()->FillAmount(), 0.5f, 0.02f);
    EXPECT_TRUE(Shown(overlay->crashEffectUI));
    engine::Time::timeScale = 1;
    // 2.5 seconds are left, so 2.6 at full speed just passes the end.
    Seconds(2.6);
    EXPECT_FALSE(Shown(overlay->crashEffectUI));

    // No timer is started this time: CloseEffectUI must hide the icon and the name without one.
    CommonScreen::EnableCrashEffectIcon(vg::CrashEffect::LowGravity);
    CommonScreen::CloseEffectUI();
    EXPECT_FALSE(Shown(overlay->crashEffectUI));
    EXPECT_FALSE(Shown(overlay->crashEffectName));
}

TEST_F(CommonScreenTest, TheFinalScoreRunsOnceAndWritesTheNewBest) {
    CommonScreen::HideUI();
    EXPECT_FALSE(Shown(overlay->coinsObject));
    GameData::travelledDistance = 321.7f;
    // The best distance equals this run's, which is how a new record looks once it has been saved.
    GameData::current->travelledDistanceMax = 321.7f;
    vg::GameOverScreen::onDisplayed.Raise();
    EXPECT_TRUE(overlay->animShown);
    EXPECT_TRUE(Shown(overlay->coinsObject));
    Seconds(1);
    EXPECT_EQ(TextOf(overlay->distanceLabel), "321") << "whole metres: the progress panel's 321 too";
    // A second display does not replay it.
    overlay->distanceLabel.Get()->SetText("x");
    vg::GameOverScreen::onDisplayed.Raise();
    Seconds(1);
    EXPECT_EQ(TextOf(overlay->distanceLabel), "x");
}

TEST_F(CommonScreenTest, TheDimmerAndTheDistancesAreSwitchedByTheOtherScreens) {
    CommonScreen::ToggleDimmer(true);
    EXPECT_TRUE(Shown(overlay->screenDimmer));
    CommonScreen::ToggleDimmer(false);
    EXPECT_FALSE(Shown(overlay->screenDimmer));
    CommonScreen::DisableDistanceLabel();
    // The run label is switched off as a component, while the ghost label has its whole object
    // deactivated, so the two are read in different ways.
    EXPECT_FALSE(overlay->distanceLabel.Get()->Enabled());
    EXPECT_FALSE(overlay->ghostDistanceLabel.Get()->Owner().ActiveSelf());
    CommonScreen::EnableDistanceLabel();
    EXPECT_TRUE(overlay->distanceLabel.Get()->Enabled());
}

}  // namespace
