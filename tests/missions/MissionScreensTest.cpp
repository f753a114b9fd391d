// The missions screen, its button and the intro cards over the packaged layouts and a real
// missions engine on a clock the test moves.
#include "MissionsFixture.h"

#include "core/CoreTestSupport.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/scene/RectTransform.h"
#include "engine/time/Time.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "missions/GruvelMissions.h"
#include "screens/missions/IntroScreen.h"
#include "screens/missions/MissionScreen.h"
#include "screens/hub/MissionStub.h"
#include "screens/run/HUDManager.h"
#include "ui/DynamicDialog.h"
#include "ui/PopupDialog.h"

using engine::ui::UiTestKit;
using namespace missionstest;

namespace {

// Holds a canvas, a started missions component and a clock that stands still at now. Assigning now
// moves the missions' time and stepping the world moves the frames; neither does the other, so a
// test of the timer needs both.
struct MissionScreens : ::testing::Test {
    coretest::RootWorld root;
    UiTestKit kit{root.world};
    engine::SceneObject* canvas = nullptr;
    vg::GruvelMissions* missions = nullptr;
    DateTime now{2026, 6, 10, 12, 0, 0, 0, engine::DateTimeKind::Utc};

    void SetUp() override {
        engine::anim::Install();
        canvas = &kit.CreateCanvas("HUD");
        missions = &root.world.Create("Missions").AddComponent<vg::GruvelMissions>();
        // System() dereferences its pointer unchecked, so a failed start has to end the set-up
        // here.
        ASSERT_TRUE(missions->Start(std::string(kConfig), std::nullopt, root.world.DataDir() + "/user-missions-screens"));
        // Captures this and not the value, so a test moves the missions' time just by assigning
        // now.
        System().SetClock([this] { return now; });
        // A fixed seed keeps random choices the same from run to run.
        System().Seed(3);
    }
    void TearDown() override { vg::Persist::FlushBackgroundSaves(); }
    vg::missions::MissionsSystem& System() { return *vg::GruvelMissions::System(); }

    // Creates the screen under the canvas, switches it on and steps two frames, so a test reads it
    // after its first updates and not as the bare template.
    engine::SceneObject& Open(const char* templ) {
        auto& screen = root.world.Instantiate(templ, canvas);
        screen.SetActive(true);
        root.world.Step(2);
        return screen;
    }
    std::string TextAt(engine::SceneObject& r, const char* path) { return UiTestKit::ReadText(UiTestKit::Find(r, path)); }
    bool Shown(engine::SceneObject& r, const char* path) { return UiTestKit::Find(r, path).ActiveSelf(); }
};

}  // namespace

TEST(MissionScreenTexts, TheTimerReadsHoursMinutesSecondsAndNeverGoesBelowZero) {
    // The last case is a deadline already an hour past; it is held at zero and not printed with a
    // minus sign.
    struct Case {
        engine::TimeSpan left;
        const char* text;
    } cases[] = {
        {engine::TimeSpan(0, 5, 4, 3), "05:04:03"},
        {engine::TimeSpan(0, 23, 59, 59), "23:59:59"},
        {engine::TimeSpan(), "00:00:00"},
        {engine::TimeSpan(0, -1, 0, 0), "00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(vg::MissionScreen::TimerLabel(c.left), c.text) << c.text;
}

TEST_F(MissionScreens, TheFirstOpeningAssignsASetAndShowsItsCardsBarsRewardAndTimer) {
    // Shows that no set exists yet, so the one found below can only come from opening the screen.
    ASSERT_TRUE(System().NeverAssigned());
    auto& screen = Open("res:Gruvel/Screens/MissionsScreen");
    auto* ms = screen.GetComponent<vg::MissionScreen>();
    EXPECT_FALSE(System().NeverAssigned()) << "opening assigned the missions";
    EXPECT_EQ(ms->missions.size(), 3u);
    EXPECT_EQ(TextAt(screen, "Header/Info/Progress/Text"), "0/3");
    EXPECT_EQ(ms->BarCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(ms->BarLit(i)) << i;
    EXPECT_TRUE(Shown(screen, "Header/Info/Timer"));
    EXPECT_EQ(TextAt(screen, "Header/Info/Timer/Title"), "Time left") << "a reward is offered for the set";
    // The set lasts a day, so 24:00:00 - 05:04:03 leaves 18:55:57. The step afterwards gives the
    // screen a frame to write the new time.
    now = now + engine::TimeSpan(0, 5, 4, 3);
    root.world.Step();
    EXPECT_EQ(TextAt(screen, "Header/Info/Timer/Time"), "18:55:57");
    EXPECT_TRUE(Shown(screen, "Header/Rewards/Coins"));
    EXPECT_EQ(TextAt(screen, "Header/Rewards/Coins/Text"), "250 coins");
    EXPECT_FALSE(Shown(screen, "Header/Rewards/Miles")) << "a line of no distance is not shown";
}

TEST_F(MissionScreens, ADayLaterTheRestAreRenewedButNotAMinuteBefore) {
    System().RefreshActiveMissions(true);
    auto first = System().GetUser().set->assigned;
    // One minute short of a full day after the set was assigned, so opening the screen has to keep
    // it.
    now = now + engine::TimeSpan(0, 23, 59, 0);
    {
        auto& screen = Open("res:Gruvel/Screens/MissionsScreen");
        EXPECT_EQ(System().GetUser().set->assigned, first);
        // Destroyed and stepped away, so the next Open() is a new opening and not a second screen
        // beside this one.
        engine::SceneObject::Destroy(&screen);
        root.world.Step();
    }
    // 23:59:00 and one more minute make exactly 24:00:00, so a rule that asked for more than a day
    // would fail here.
    now = now + engine::TimeSpan(0, 0, 1, 0);
    auto& screen = Open("res:Gruvel/Screens/MissionsScreen");
    EXPECT_EQ(System().GetUser().set->lastAssignedMissions, now) << "a new set at exactly one day";
    EXPECT_EQ(screen.GetComponent<vg::MissionScreen>()->missions.size(), 3u);
}

TEST_F(MissionScreens, RewardsGrantedTogetherShowFirstThenLastThenTheOneBetween) {
    auto& screen = Open("res:Gruvel/Screens/MissionsScreen");
    auto* ms = screen.GetComponent<vg::MissionScreen>();
    // All three are raised without a frame between them, in the order 50 coins, 500 of distance,
    // 100 coins. The popups then read 50 coins, 100 coins, 500 m: the last one raised comes ahead
    // of the middle one.
    vg::GruvelMissions::onAddMissionCoins.Raise(50);
    vg::GruvelMissions::onAddMissionMiles.Raise(500);
    vg::GruvelMissions::onAddMissionCoins.Raise(100);
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(root.StepUntil([&] { return ms->RewardDialog()->Popup()->IsOpen(); }));
        shown.push_back(TextAt(screen, "MissionRewardPopup/Dialog/Content/Text"));
        EXPECT_EQ(TextAt(screen, "MissionRewardPopup/Dialog/Header/Title"), "You got");
        // Gives the opened dialog some time to settle before its button is tapped.
        root.Settle(25);
        kit.Tap(UiTestKit::Find(screen, "MissionRewardPopup/Dialog/Options/Option0"));
        // Waits for the popup to close, or the next turn could read the same reward a second time.
        ASSERT_TRUE(root.StepUntil([&] { return !ms->RewardDialog()->Popup()->IsOpen(); }));
        root.world.Step(2);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"50 coins", "100 coins", "500 m of distance"}));
    // Only coins are summed for the exit, 50 + 100 = 150; the distance is left out.
    EXPECT_EQ(ms->coinsToBlingOnExit, 150);
}

TEST_F(MissionScreens, TheButtonShowsNewThenTheCountThenThePrize) {
    auto& button = root.world.Create("MissionsButton", canvas);
    for (const char* part : {"Counter", "Prize", "New"}) root.world.Create(part, &button);
    // The label starts out empty, so the 3 read later must have been written by the button.
    auto& counterText = kit.CreateText("Label", *button.FindChild("Counter"), "", {40, 40});
    (void)counterText;
    // Added after the three badges and the label, so that they are all in place at its first
    // refresh.
    auto& mb = button.AddComponent<vg::MissionButton>();
    mb.Refresh();
    EXPECT_TRUE(button.FindChild("New")->ActiveSelf()) << "never assigned";
    System().RefreshActiveMissions(true);
    root.world.Step();
    EXPECT_TRUE(button.FindChild("Counter")->ActiveSelf());
    EXPECT_FALSE(button.FindChild("New")->ActiveSelf());
    EXPECT_EQ(UiTestKit::ReadText(*button.FindChild("Counter")->FindChild("Label")), "3");
    // Nothing assigns a new set here; the passing of a day is enough to bring the New badge back.
    now = now + engine::TimeSpan(1, 0, 0, 0);
    root.world.Step();
    EXPECT_TRUE(button.FindChild("New")->ActiveSelf()) << "a day later a new set waits";
}

// The start screen carries the button: its badges follow the set, a tap opens the missions screen.
TEST_F(MissionScreens, TheStartScreensButtonShowsTheSetAndOpensTheMissionsScreen) {
    auto& start = Open("res:Gruvel/Screens/StartScreen");
    engine::SceneObject& button = UiTestKit::Find(start, "GruvelLanding/Missions");
    ASSERT_TRUE(button.GetComponent<vg::MissionButton>());
    EXPECT_TRUE(Shown(button, "New"));
    EXPECT_FALSE(Shown(button, "Counter"));
    System().RefreshActiveMissions(true);
    root.world.Step();
    EXPECT_TRUE(Shown(button, "Counter"));
    EXPECT_EQ(TextAt(button, "Counter/Text"), "3");
    // The current screen is kept in static state. It is cleared before the tap, so that the tap
    // alone accounts for the result, and again at the end for the next test.
    vg::HUDManager::ResetForTests();
    kit.Tap(button);
    root.world.Step();
    EXPECT_EQ(vg::HUDManager::GetCurrentScreen(), vg::HUDManager::Missions);
    vg::HUDManager::ResetForTests();
}

TEST_F(MissionScreens, IntroCardsNeedAFinishedRunAndSlideInOnRealTime) {
    {
        auto& intro = Open("res:Gruvel/Screens/IntroScreen");
        // Long enough to be a fair trial: further down, all three cards are filled within 0.3 s of
        // opening.
        root.world.RunFor(1.0);
        EXPECT_EQ(intro.GetComponent<vg::IntroScreen>()->FilledCards(), 0) << "no run has ended yet";
        engine::SceneObject::Destroy(&intro);
        root.world.Step();
    }
    // A finished run is recognised by the rounds stat, which has to be applied before the screen
    // opens.
    System().IncrementStat("rounds", 1);
    System().ApplyStatMods();
    engine::Time::timeScale = 0;  // a stopped game clock changes nothing
    auto& intro = Open("res:Gruvel/Screens/IntroScreen");
    auto* is = intro.GetComponent<vg::IntroScreen>();
    // Reads where card i stands at this moment. The cast to a reference throws if the card has no
    // RectTransform, so a wrong layout cannot pass as a position.
    auto x = [&](int i) {
        auto* card = UiTestKit::Find(intro, ("Layout/Item_" + std::to_string(i)).c_str()).GetComponent<vg::MissionStub>();
        return dynamic_cast<engine::RectTransform&>(card->Owner().GetTransform()).AnchoredPosition().x;
    };
    root.world.RunFor(0.3);
    EXPECT_EQ(is->FilledCards(), 3);
    // At 0.3 s the cards have their content, but the first is still waiting off the right edge.
    EXPECT_FLOAT_EQ(x(0), vg::IntroScreen::kOffRight);
    root.world.RunFor(1.2);  // 1.5 s: every card has arrived
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(x(i), 0) << i;
    root.world.RunFor(4.5);  // 6 s: all gone to the left
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(x(i), vg::IntroScreen::kOffLeft) << i;
    // The time scale is global, so it is put back for the tests that follow.
    engine::Time::timeScale = 1;
}
