// The end of a real headless run through the game-over screen: the results counted once for a
// driven run, the progress panel, the hub and the restart; a free revive that skips the results
// and restarts into the same run; the hub opened without a run counts no run.
#include "screens/run/GameOverScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Global.h"
#include "core/ReadAhead.h"
#include "core/Translation.h"
#include "engine/input/Screen.h"
#include "engine/render/Texture.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Resources.h"
#include "engine/render/RenderSystem.h"
#include "data/GameData.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "replay/GruvelReplayManager.h"
#include "run/RunFixture.h"
#include "screens/run/HUDManager.h"
#include "screens/hub/GiftScreen.h"
#include "engine/scene/SceneManager.h"
#include "screens/run/MapRewardPopups.h"
#include "screens/run/UIMapDiorama.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeMapDatabase.h"
#include "data/VehicleInfo.h"
#include "screens/run/ReviveScreen.h"
#include "screens/ScreenPictures.h"
#include "store/RewardedOffer.h"
#include "engine/anim/AnimatorSystem.h"
#include "missions/MissionsSystem.h"
#include "screens/run/CommonScreen.h"
#include "ui/DynamicDialog.h"
#include "ui/PopupDialog.h"
#include "ui/PropertyTweens.h"

namespace {

using vg::GameData;
using vg::GameOverScreen;
using vg::GameOverServices;
using vg::HUDManager;
using State = GameOverScreen::State;

// The fixture gives each test its own running world, and the tests share one path: SetUp launches
// and drives a run, EndTheRun crashes it into the game-over screen, and StepUntil advances frames
// until the screen reaches the state under test. The HUD, the services and the flags are static,
// so they outlive a world and are cleared both before and after a test.
struct GameOverTest : ::testing::Test {
    std::unique_ptr<runtest::RunWorld> run;
    // Counts calls of the restart hook. Being a count rather than a flag, it lets a test tell one
    // restart from two.
    int restarts = 0;
    // Holds the argument of the latest restart, so it means something only once restarts is above
    // zero.
    bool lastKeptTheme = false;

    // The order matters: the services are reset first, since a reset after the hook was assigned
    // would drop it, and the hook is in place before the world exists and could ask for a restart.
    // The ASSERT on Launch is fatal, so googletest skips the test body when the run does not
    // start.
    void SetUp() override {
        HUDManager::ResetForTests();
        GameOverServices::Reset();
        GameOverScreen::skipToHub = false;
        vg::GruvelReplayManager::revived = false;
        // The restart is recorded rather than reloading the scene, so the test sees the end.
        GameOverServices::restartScene = [this](bool keepTheme) {
            ++restarts;
            lastKeptTheme = keepTheme;
        };
        run = std::make_unique<runtest::RunWorld>(3, 0);
        run->world->Create("Global").AddComponent<vg::Global>();
        ASSERT_TRUE(run->Launch(40));
        // Two seconds of driving give the run a distance to count. The first test asserts that it
        // is above 5, and the map milestone test relies on the same margin.
        run->world->RunFor(2.0);
    }
    // The world is destroyed while the hooks are still set, and only then are they cleared. The
    // restart hook captures this fixture, so it must not stay in the static services once the
    // fixture is gone. The stored revive is cleared too, because the free revive test leaves one
    // behind.
    void TearDown() override {
        vg::RewardedOffer::ResetForTests();
        vg::GameManager::gameVersionLocked = false;
        run.reset();
        GameOverServices::Reset();
        HUDManager::ResetForTests();
        GameOverScreen::skipToHub = false;
        vg::GruvelReplayManager::revived = false;
        vg::GameManager::revive.reset();
    }
    // Crashes the car where it stands, with its own position and rotation, lets one frame see the
    // crash, then asks for the end screen and gives it three frames to come up. It returns while
    // the results are still ahead, so callers can change coins or flags before they wait for
    // Progress. The check is an EXPECT because ASSERT needs a function returning void.
    GameOverScreen& EndTheRun() {
        auto& t = run->Car().GetTransform();
        run->Car().Crash(t.Position(), t.Rotation(), true, false);
        run->world->Step();
        HUDManager::GoToEndScreen();
        run->world->Step(3);
        EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::GameOver);
        return *GameOverScreen::instance.Get();
    }
    // Tests the condition before the first step, so one that already holds costs no frame. The
    // limit is measured in unscaled time, which keeps counting when the game slows or stops its
    // own clock. Running out of time is not reported here: a caller that depends on the condition
    // asserts it again afterwards. The condition runs once per frame, and several tests use that
    // to decline the revive inside it.
    void StepUntil(const std::function<bool()>& done, double seconds = 10) {
        double end = engine::Time::unscaledTime + seconds;
        while (!done() && engine::Time::unscaledTime < end) run->world->Step();
    }
};

TEST_F(GameOverTest, ADrivenRunIsCountedOnceThenProgressHubAndARestartWithANewTheme) {
    unsigned runsBefore = GameData::GetTotalRuns();
    GameOverScreen& s = EndTheRun();
    // Taken as the end screen comes up, before the results are applied, so it can only be compared
    // with the panel's figure within a tolerance.
    float distance = GameData::travelledDistance;
    ASSERT_GT(distance, 5);
    StepUntil([&] { return s.state == State::Progress; });
    ASSERT_EQ(s.state, State::Progress);
    EXPECT_EQ(GameData::GetTotalRuns(), runsBefore + 1);
    EXPECT_TRUE(s.resultsApplied);
    // The thrown rider still moves a little after the crash: the panel shows where the run ended.
    EXPECT_NEAR(s.travelledDistanceLastRound, distance, 5.0f);
    // The label is compared with the distance cut to a whole number, not rounded: 57.9 would read
    // "57".
    EXPECT_EQ(s.distanceLabel.Get()->GetText(), std::to_string(static_cast<long long>(s.travelledDistanceLastRound)));
    EXPECT_TRUE(s.progressPanel.Get()->ActiveSelf());

    // Raising onClick runs the button's handlers directly, with no pointer or layout involved. The
    // same is done for the other buttons here, so these tests cover what a press leads to, not
    // whether the button can be hit.
    s.nextButton.Get()->onClick.Raise();
    StepUntil([&] { return s.hubPanel.Get()->ActiveSelf(); });
    EXPECT_TRUE(s.hubPanel.Get()->ActiveSelf());
    EXPECT_FALSE(s.progressPanel.Get()->ActiveSelf());
    // Next only opens the hub. The restart must wait for Play, so a count above zero here would
    // mean the hub had been passed over.
    EXPECT_EQ(restarts, 0);
    s.playButton.Get()->onClick.Raise();
    StepUntil([&] { return restarts > 0; });
    EXPECT_EQ(restarts, 1);
    // A restart from the hub asks for a new theme, unlike the revive and replay paths, which pass
    // true to stay in the same one.
    EXPECT_FALSE(lastKeptTheme);
    EXPECT_EQ(GameData::GetTotalRuns(), runsBefore + 1);  // counted once
}

// The hub and the shop cover the overlay's coin corner: the one counter moves into each one's
// header while it shows, still counting, and goes back to its corner for the run.
TEST_F(GameOverTest, TheCoinCounterShowsOnTheHubAndTheShopAndGoesBackToItsCorner) {
    vg::CommonScreen* overlay = vg::CommonScreen::instance.Get();
    ASSERT_NE(overlay, nullptr);
    engine::SceneObject* counter = overlay->Owner().Find("Margins/CoinRoot");
    ASSERT_NE(counter, nullptr);
    // The corner is remembered while the run still shows, because the counter's parent changes as
    // soon as the hub borrows it.
    engine::SceneObject* corner = counter->Parent();
    GameOverScreen& s = EndTheRun();
    StepUntil([&] { return s.state == State::Progress; });
    s.nextButton.Get()->onClick.Raise();
    StepUntil([&] { return s.hubPanel.Get()->ActiveSelf(); });
    ASSERT_TRUE(s.hubPanel.Get()->ActiveSelf());
    // Comparing the parent by address shows that the overlay's own counter was moved here. A
    // second counter drawn in the header would leave this object's parent unchanged.
    EXPECT_EQ(counter->Parent(), s.hubPanel.Get()->Find("Left/Header/Coins")) << "the hub shows the balance";
    EXPECT_TRUE(counter->ActiveInHierarchy());
    // Looks the label up again on each call, so it reads the text as it stands at that moment,
    // wherever the counter is parented.
    auto shown = [&] { return counter->Find("Coin/Text")->GetComponent<engine::ui::Text>()->GetText(); };
    EXPECT_EQ(shown(), std::to_string(GameData::GetTotalCoinCount()));

    HUDManager::GoToScreen(HUDManager::IAPShop);
    run->world->Step(2);
    engine::SceneObject* shop = HUDManager::GetScreen(HUDManager::IAPShop);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(counter->Parent(), shop->Find("Header/Coins")) << "the shop shows the balance";
    EXPECT_TRUE(counter->ActiveInHierarchy());

    HUDManager::GoToScreen(HUDManager::GameOver);
    run->world->Step(2);
    EXPECT_EQ(counter->Parent(), s.hubPanel.Get()->Find("Left/Header/Coins")) << "back on the hub";
    // The balance changes while the counter is lent to the hub. UpdateCoinDisplay must still reach
    // the label there, not just in the overlay's corner.
    GameData::AddPresentCoins(40);
    vg::CommonScreen::UpdateCoinDisplay();
    EXPECT_EQ(shown(), std::to_string(GameData::GetTotalCoinCount())) << "the lent counter still counts";

    HUDManager::GoToScreen(HUDManager::Game);
    run->world->Step(2);
    EXPECT_EQ(counter->Parent(), corner) << "the run has the counter in its corner again";
}

TEST_F(GameOverTest, AFreeReviveSkipsTheResultsAndRestartsIntoTheSameRun) {
    // Scheduled before the crash, so that the revive popup finds it and offers its free button in
    // place of the ordinary one.
    GameData::ScheduleFreeRevive(true);
    unsigned runsBefore = GameData::GetTotalRuns();
    float totalBefore = GameData::current->travelledDistanceTotal;
    GameOverScreen& s = EndTheRun();
    // The popup can be active before its free button is shown, so the wait covers both. The checks
    // run from left to right, and the first keeps the later ones from touching a popup that does
    // not exist yet.
    StepUntil([&] { return s.reviveScreen.Get() && s.reviveScreen.Get()->active && s.reviveScreen.Get()->freeButton.Get()->Owner().ActiveSelf(); });
    vg::ReviveScreen& popup = *s.reviveScreen.Get();
    ASSERT_TRUE(popup.active);
    EXPECT_FALSE(popup.okButton.Get()->Owner().ActiveSelf());
    popup.freeButton.Get()->onClick.Raise();
    popup.freeButton.Get()->onClick.Raise();  // a second tap reports nothing more
    StepUntil([&] { return restarts > 0; });
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(lastKeptTheme);
    // The revive has to outlive this screen: the static manager state tells the restarted scene to
    // carry on with the same run.
    EXPECT_TRUE(vg::GameManager::reviving());
    EXPECT_TRUE(vg::GruvelReplayManager::revived);
    // The results must stay unapplied, because the run is not over. Counting it here and again at
    // its real end would add one run twice.
    EXPECT_FALSE(s.resultsApplied);
    EXPECT_EQ(GameData::GetTotalRuns(), runsBefore);
    EXPECT_FLOAT_EQ(GameData::current->travelledDistanceTotal, totalBefore);  // nothing taken back
    // Accepting the offer uses up the scheduled revive, so the next crash does not find it again.
    EXPECT_FALSE(GameData::HasFreeRevive());
}

TEST_F(GameOverTest, DecliningTheReviveGoesOnToTheResults) {
    GameData::ScheduleFreeRevive(true);
    unsigned runsBefore = GameData::GetTotalRuns();
    GameOverScreen& s = EndTheRun();
    StepUntil([&] { return s.reviveScreen.Get() && s.reviveScreen.Get()->active; });
    // The popup is left up for a moment, so the decline comes from an offer already on show and
    // not on its first active frame.
    run->world->RunFor(0.6);
    s.reviveScreen.Get()->cancelButton.Get()->onClick.Raise();
    StepUntil([&] { return s.state == State::Progress; });
    EXPECT_EQ(s.state, State::Progress);
    // Declining leads to the same results path as a run without an offer, so the run is counted
    // exactly once.
    EXPECT_EQ(GameData::GetTotalRuns(), runsBefore + 1);
    EXPECT_FALSE(vg::GameManager::reviving());
}

// A scripted video that answers its reward twice, as some networks do, then closes.
void ScriptVideos(int* shows) {
    vg::RewardedOffer::available = [] { return true; };
    // The reward and the close both arrive inside the show call, so a test can check the balance
    // straight after the press without stepping. The counter is held by pointer, so the caller's
    // integer must live for as long as videos can be shown. The fixture's TearDown removes these
    // hooks.
    vg::RewardedOffer::show = [shows](const std::string&, const std::string& name, int amount,
                                      vg::RewardedOffer::OnReward onReward, std::function<void()> onClosed) {
        ++*shows;
        onReward(name, amount);
        onReward(name, amount);
        onClosed();
    };
}

TEST_F(GameOverTest, TheProgressPanelGrowsInTurnAndItsDoubleCoinsOfferPaysOnce) {
    int shows = 0;
    ScriptVideos(&shows);
    GameOverScreen& s = EndTheRun();
    // The revive is offered by video when the run is long enough; decline it when it comes.
    StepUntil([&] {
        // Cancels only while the popup is active and still waiting for an answer, so calling this
        // every frame does not answer the same offer twice.
        if (auto* p = s.reviveScreen.Get(); p && p->active && p->Pending()) p->Cancel();
        return s.state == State::Progress;
    });
    ASSERT_EQ(s.state, State::Progress);
    // Both the game's count and the screen's own copy are set to 37, after the results were
    // applied, so the size of the payout does not depend on what the car happened to pick up.
    GameData::coinsCollected = 37;
    s.coinsCollectedLastRound = 37;
    // The rows start small; each grows in turn.
    ASSERT_FALSE(s.locationScalers.empty());
    // The buttons grow after the rows, so the last button being at its end marks the end of the
    // whole sequence.
    vg::TweenScale* last = s.progressionButtons.empty() ? nullptr : s.progressionButtons.back().Get();
    StepUntil([&] { return last && last->IsAtEnd(); }, 6);
    // Rows that are hidden in this run are skipped; they are not required to have grown.
    for (const auto& t : s.locationScalers)
        if (t.Get()->Owner().ActiveSelf()) { EXPECT_TRUE(t.Get()->IsAtEnd()) << t.Get()->Owner().Name(); }
    EXPECT_TRUE(s.nextButton.Get()->Owner().ActiveSelf());
    EXPECT_FALSE(s.quickPlayButton.Get()->Owner().ActiveSelf());  // hidden by the entry animation

    // Read after the results have been applied, so the difference below comes from the offer
    // alone.
    int coinsBefore = GameData::GetTotalCoinCount();
    ASSERT_TRUE(s.doubleCoinsButton.Get());
    s.doubleCoinsButton.Get()->onClick.Raise();
    EXPECT_EQ(shows, 1);
    // Two rewards of 74 would give 148, so this fails if the second answer of the scripted video
    // is paid as well.
    EXPECT_EQ(GameData::GetTotalCoinCount(), coinsBefore + 74);  // twice the run's 37, paid once
    EXPECT_FALSE(s.doubleCoins.Get()->ActiveSelf());
}

// The score is the distance in thousandths with the rest cut off: 123.4567 gives 123456.7 and so
// 123456, where rounding would give 123457, and 0.0009 gives 0.9 and so 0.
TEST_F(GameOverTest, TheScoreKeepsThousandthsTruncatedTowardZero) {
    struct Case {
        float distance;
        int64_t score;
    } cases[] = {{0, 0}, {1.0f, 1000}, {123.4567f, 123456}, {0.0009f, 0}, {2500.25f, 2500250}};
    for (const auto& c : cases) EXPECT_EQ(GameOverScreen::LeaderboardScore(c.distance), c.score) << c.distance;
}

TEST_F(GameOverTest, ReplayOnTheProgressPanelSkipsTheHubIntoALockedRestart) {
    int ready = 0;
    // The subscription is kept in a local, so it listens until the test ends and would catch the
    // ready event at any point on the way to the restart.
    auto sub = GameOverScreen::onScreenReady.Subscribe([&] { ++ready; });
    GameOverScreen& s = EndTheRun();
    StepUntil([&] {
        if (auto* p = s.reviveScreen.Get(); p && p->active && p->Pending()) p->Cancel();
        return s.state == State::Progress;
    });
    ASSERT_EQ(s.state, State::Progress);
    // The buttons show only after a run that recorded, raced or watched a replay.
    ASSERT_TRUE(s.watchReplayButton.Get());
    EXPECT_EQ(s.watchReplayButton.Get()->Owner().ActiveSelf(), s.wasRecordingReplay || s.wasChallengingReplay);
    // Shown by force, so the press is tested whether or not this run had a replay.
    s.watchReplayButton.Get()->Owner().SetActive(true);
    s.watchReplayButton.Get()->onClick.Raise();
    StepUntil([&] { return restarts > 0; });
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(lastKeptTheme);
    EXPECT_FALSE(s.hubPanel.Get()->ActiveSelf());
    // The ready event stays silent when the hub is skipped, so listeners must not count on it
    // after every game over.
    EXPECT_EQ(ready, 0);
}

TEST_F(GameOverTest, MissionUpdatesArrivingWhileTheDialogIsOpenShowNewestFirstWithoutStaleRewardLines) {
    engine::anim::Install();  // the dialog opens and closes through its animator, as in the game
    GameOverScreen& s = EndTheRun();
    ASSERT_TRUE(s.missionSystemDialog);
    // Builds a mission record with one coin reward per amount, so the number of amounts is also
    // the number of reward lines the dialog should show.
    auto record = [](const std::string& desc, std::vector<int> amounts) {
        vg::missions::CompletionRecord r;
        r.desc = desc;
        for (int a : amounts) r.rewards.push_back({"coins", a});
        return r;
    };
    // The first record finds no dialog and opens it at once. The next two arrive while it is open
    // and wait in the queue, hence a queue of two and not three.
    s.MissionCompleted(record("first", {50, 10, 5}));
    ASSERT_TRUE(s.MissionDialogOpen());
    s.MissionCompleted(record("second", {}));
    s.MissionCompleted(record("third", {20}));
    EXPECT_EQ(s.missionUpdateQueue.size(), 2u);
    engine::SceneObject& popup = *s.missionPopup.Get();
    auto message = [&] { return popup.Find("Dialog/Content/Text")->GetComponent<engine::ui::Text>()->GetText(); };
    // Counts only the children named "Text", so other children of the reward do not add to the
    // number. A hidden reward counts as none, even if lines from an earlier message are still
    // under it.
    auto rewardLines = [&] {
        int n = 0;
        engine::SceneObject* reward = popup.Find("Dialog/Options/Option0/Reward");
        if (!reward->ActiveSelf()) return 0;
        for (size_t i = 0; i < reward->ChildCount(); ++i) n += reward->Child(i)->Name() == "Text";
        return n;
    };
    EXPECT_EQ(message(), "first");
    EXPECT_EQ(rewardLines(), 3);
    std::vector<std::string> shown;
    for (int i = 0; i < 2; ++i) {
        run->world->Step(5);  // the dialog has opened
        popup.Find("Dialog/Options/Option0")->GetComponent<engine::ui::Button>()->Press();  // OK
        // Waits for the dialog to be open with a message other than the one just closed. The first
        // pass leaves "first" and finds "third" with one line; the second leaves "third" and finds
        // "second" with none. The three lines of "first" would show up in these counts if they
        // were left behind.
        StepUntil([&] { return s.MissionDialogOpen() && message() != (shown.empty() ? "first" : shown.back()); }, 5);
        shown.push_back(message());
        EXPECT_EQ(rewardLines(), shown.back() == "third" ? 1 : 0) << shown.back();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"third", "second"}));
}

TEST_F(GameOverTest, ALockedVersionShowsTheUpdateOverlayWithTheVersion) {
    // Set before the run ends, so the game-over screen already finds the version locked when it
    // comes up. TearDown unlocks it for the next test.
    vg::GameManager::gameVersionLocked = true;
    GameOverScreen& s = EndTheRun();
    run->world->Step(2);
    ASSERT_TRUE(s.updateLock.Get());
    EXPECT_TRUE(s.updateLock.Get()->ActiveSelf());
    auto* version = s.updateLock.Get()->Find("Panel/version")->GetComponent<engine::ui::Text>();
    // Only the number is looked for, so the wording around it may change or be translated.
    EXPECT_NE(version->GetText().find("1.0.0"), std::string::npos) << version->GetText();
}

TEST_F(GameOverTest, ASeasonPresentDueHandsTheNormalRestartToTheGiftScreen) {
    int gifts = 0;
    // Returning true from openGiftScreen tells the game-over screen that the gift screen has taken
    // over, so it must not restart the scene itself.
    GameOverServices::presentDue = [] { return true; };
    GameOverServices::openGiftScreen = [&] {
        ++gifts;
        return true;
    };
    GameOverScreen& s = EndTheRun();
    StepUntil([&] {
        if (auto* p = s.reviveScreen.Get(); p && p->active && p->Pending()) p->Cancel();
        return s.state == State::Progress;
    });
    s.nextButton.Get()->onClick.Raise();
    StepUntil([&] { return s.hubPanel.Get()->ActiveSelf(); });
    s.playButton.Get()->onClick.Raise();
    StepUntil([&] { return gifts > 0; });
    // A few more frames give a late restart or a second opening the chance to show up in the
    // counts.
    run->world->Step(5);
    EXPECT_EQ(gifts, 1);
    EXPECT_EQ(restarts, 0);
}

// The season present in the game as it runs: opened from the HUD, its coins are granted when it
// opens, and Back leaves through the run manager to a new run of the game scene.
TEST_F(GameOverTest, TheDailyPresentsBackLeavesThroughTheRunManagerToANewRun) {
    engine::anim::Install();  // the present opens by its animation, as in the player
    ASSERT_TRUE(vg::GiftScreen::OpenDailyGift());
    run->world->Step(2);
    auto* gift = HUDManager::GetScreen(HUDManager::GiftCollect)->GetComponent<vg::GiftScreen>();
    ASSERT_TRUE(gift);
    // Read once the screen is open but before the gift is collected, so the 200 below is what
    // CollectGift brings.
    int coins = GameData::GetTotalCoinCount();
    gift->CollectGift();
    StepUntil([&] { return gift->collected; });
    ASSERT_TRUE(gift->collected);
    EXPECT_EQ(gift->giftType, vg::GiftScreen::GiftType::Coins);
    EXPECT_EQ(GameData::GetTotalCoinCount(), coins + 200);
    std::vector<std::string> loaded;
    // Declared after the list it fills, so it is destroyed first and cannot write to a list that
    // is gone.
    engine::Subscription loads = engine::SceneManager::onSceneLoaded.Subscribe(
        [&](engine::Scene& scene, engine::LoadSceneMode) { loaded.push_back(scene.Name()); });
    gift->OnBackPressed();
    // Looks at the latest scene rather than the first, so another scene may load on the way to the
    // game.
    StepUntil([&] { return !loaded.empty() && loaded.back() == "Game"; });
    ASSERT_FALSE(loaded.empty()) << "no scene was loaded";
    EXPECT_EQ(loaded.back(), "Game") << "a new run";
}

TEST_F(GameOverTest, TheHubOpenedWithoutARunCountsNoRun) {
    unsigned runsBefore = GameData::GetTotalRuns();
    // No run ends here, so the test does by hand what the end of a run would lead to: it sets the
    // flag, opens the screen, then starts its state machine. The flag must be set before the
    // machine starts, since that is where the hub route is chosen.
    GameOverScreen::skipToHub = true;
    HUDManager::GoToScreen(HUDManager::GameOver);
    GameOverScreen::StartStateMachine();
    GameOverScreen& s = *GameOverScreen::instance.Get();
    StepUntil([&] { return s.hubPanel.Get()->ActiveSelf(); });
    EXPECT_TRUE(s.hubPanel.Get()->ActiveSelf());
    EXPECT_FALSE(s.resultsApplied);
    EXPECT_EQ(GameData::GetTotalRuns(), runsBefore);
    // The flag works once. Left on, it would make the next real game over skip its results.
    EXPECT_FALSE(GameOverScreen::skipToHub);
}


// Progress left unshown on the map (an earlier game over ended before it) and this run together
// pass the 500 m milestone and open the meadow: once the panel has grown the milestone's popup
// shows its coins, already paid and saved with the map's progress, then the place's postcard;
// the next game over shows and pays neither again.
TEST_F(GameOverTest, TheMapsMilestoneAndNewPlaceShowOnceTheirRewardsPaidOnce) {
    engine::anim::Install();  // the popups open and close through their animators, as in the game
    // A missing object or label gives "(none)", so a changed layout fails as a readable text
    // mismatch and not as a crash.
    auto text = [](engine::SceneObject* root, const char* path) {
        engine::SceneObject* o = root ? root->Find(path) : nullptr;
        auto* t = o ? o->GetComponent<engine::ui::Text>() : nullptr;
        return t ? t->GetText() : std::string("(none)");
    };
    // The ASSERT leaves only this lambda, not the test, so a missing button is reported with its
    // path and the later checks still run.
    auto press = [](engine::SceneObject* root, const char* path) {
        engine::SceneObject* o = root ? root->Find(path) : nullptr;
        auto* b = o ? o->GetComponent<engine::ui::Button>() : nullptr;
        ASSERT_TRUE(b) << path;
        b->onClick.Raise();
    };
    // The map has shown progress up to 490 while the total stands at 995, so the milestone at 500
    // is still owed. The run adds more than the 5 that are lacking to reach 1000, where the meadow
    // opens. AddAppliedTravelDistance takes a difference, so the current value is subtracted to
    // land on exactly 490.
    GameData::current->travelledDistanceTotal = 995;
    GameData::AddAppliedTravelDistance(490 - GameData::GetAppliedTravelDistance());
    const int milestoneCoins = GameData::current->coinsFromMilestones;
    GameOverScreen& s = EndTheRun();
    auto decline = [&] {
        if (auto* p = s.reviveScreen.Get(); p && p->active && p->Pending()) p->Cancel();
    };
    // The limit is 20 seconds, because the revive may have to be declined and the panel has to
    // grow before the popup opens.
    StepUntil([&] {
        decline();
        return s.milestonePopup->Open();
    }, 20);
    ASSERT_TRUE(s.milestonePopup->Open());
    engine::SceneObject* milestone = s.milestonePopup->Root();
    EXPECT_EQ(text(milestone, "Panel/Name"), vg::Translation::Format("map.milestone.coins", 250));
    EXPECT_EQ(text(milestone, "Panel/Distance"), vg::Translation::Format("map.milestone.distance", "500"));
    EXPECT_FALSE(s.milestonePopup->equipBtnObj.Get()->ActiveSelf()) << "coins are not equipped";
    EXPECT_TRUE(s.milestonePopup->image.Get()->Owner().ActiveSelf());
    // Paid when shown, and the map's progress marked as shown in the same step.
    EXPECT_EQ(GameData::current->coinsFromMilestones, milestoneCoins + 250);
    // With the shown progress level with the total, no stretch of the map is left to reward. This
    // is what keeps a later game over from paying again.
    EXPECT_FLOAT_EQ(GameData::GetAppliedTravelDistance(), GameData::GetBaseTravelledDistanceTotal());
    EXPECT_FALSE(s.postcardPopup->Open()) << "one popup at a time";

    press(milestone, "Panel/Options/Done");
    StepUntil([&] { return s.postcardPopup->Open(); }, 5);
    ASSERT_TRUE(s.postcardPopup->Open());
    EXPECT_FALSE(s.milestonePopup->Open());
    auto db = vg::ThemeMapDatabase::instance();
    ASSERT_TRUE(db);
    const vg::MapLocation* meadow = db->At(db->GetMapIndex("themename.meadow"));
    ASSERT_TRUE(meadow);
    engine::SceneObject* postcard = s.postcardPopup->Root();
    EXPECT_EQ(text(postcard, "Panel/Name/Value"), meadow->name());
    EXPECT_EQ(text(postcard, "Panel/Name/Note"), vg::Translation::Format("map.postcard.note", "1000"));
    engine::SceneObject* photo = postcard->Find("Panel/Photo/Picture/Shot");
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->ActiveSelf());
    ASSERT_TRUE(photo->GetComponent<engine::ui::Image>()->GetSprite()) << "the place's photo";
    // The width tells the two pictures apart: a non-null sprite alone could still be the icon.
    EXPECT_EQ(photo->GetComponent<engine::ui::Image>()->GetSprite()->Size().x, 352.0f) << "a photo, not the stand-in icon";
    EXPECT_FALSE(postcard->Find("Panel/Photo/Icon")->ActiveSelf()) << "the stand-in icon gives way to the photo";
    press(postcard, "Panel/Close");
    // Waits for the popup to be closed, the screen to be back in Progress and no other dialog to
    // be active, so that the press on Next below is not made under a popup.
    StepUntil([&] { return !s.postcardPopup->Open() && s.state == State::Progress && !vg::PopupDialog::AnInstanceIsActive(); }, 5);
    EXPECT_FALSE(s.postcardPopup->Open());
    EXPECT_EQ(GameData::current->coinsFromMilestones, milestoneCoins + 250) << "Done pays nothing more";

    // The next game over has nothing new to show.
    s.nextButton.Get()->onClick.Raise();
    StepUntil([&] { return restarts == 0 && s.hubPanel.Get() && s.hubPanel.Get()->ActiveSelf(); }, 5);
    // Asks for the rewards directly, without driving a second run. The result is empty because the
    // shown progress has already caught up with the total.
    std::vector<vg::MapReward> again = vg::GrantMapRewards();
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(GameData::current->coinsFromMilestones, milestoneCoins + 250);
}

// The map view on a portrait screen: in the band under the progress panel and inside the safe
// area, never over the panel; over the panel when the band under it is too thin.
TEST(MapDioramaPlacement, APortraitScreenPutsTheViewUnderThePanelOrElseOverIt) {
    // The rectangles are in pixels with y growing upward, so a panel's y is its lower edge, and
    // "under" means a smaller y.
    struct Case {
        const char* what;
        engine::Rect panel, safe;
        bool under;
    };
    const glm::vec2 screen{720, 1280};
    // The notched phone has a band from 60 to 305 under the panel, 245 high, which is enough. With
    // the panel low, the band is only 60 to 120, so the view goes above it, between the panel's
    // top at 790 and the safe area's top at 1210.
    const Case cases[] = {
        {"phone with a notch and a bar", {60, 305, 600, 670}, {0, 60, 720, 1150}, true},
        {"whole screen safe", {60, 305, 600, 670}, {0, 0, 0, 0}, true},
        {"panel low on the screen", {60, 120, 600, 670}, {0, 60, 720, 1150}, false},
    };
    for (const Case& c : cases) {
        glm::vec4 v = vg::UIMapDiorama::PortraitViewport(c.panel, screen, c.safe);
        // A safe area of zero width stands for no limit, and the whole screen is used in its
        // place.
        engine::Rect safe = c.safe.width > 0 ? c.safe : engine::Rect{0, 0, screen.x, screen.y};
        // The viewport comes back as fractions of the screen, so it is scaled to pixels before
        // being compared with the panel and the safe area.
        float x = v.x * screen.x, y = v.y * screen.y, w = v.z * screen.x, h = v.w * screen.y;
        EXPECT_GT(w, 100) << c.what;
        EXPECT_GT(h, 100) << c.what;
        EXPECT_GE(x, safe.x) << c.what;
        EXPECT_LE(x + w, safe.x + safe.width + 0.01f) << c.what;
        EXPECT_GE(y, safe.y) << c.what;
        EXPECT_LE(y + h, safe.y + safe.height + 0.01f) << c.what;
        EXPECT_NEAR(x + w / 2, safe.x + safe.width / 2, 0.5f) << c.what << ": centred";
        if (c.under) EXPECT_LE(y + h, c.panel.y) << c.what << ": under the panel";
        else EXPECT_GE(y, c.panel.y + c.panel.height) << c.what << ": over the panel";
    }
}

// An item milestone offers Equip: pressing it puts the item on; Done leaves the garage as it was.
TEST_F(GameOverTest, AnItemMilestoneIsEquippedOnlyByEquip) {
    engine::anim::Install();
    GameOverScreen& s = EndTheRun();
    ASSERT_TRUE(s.milestonePopup && s.milestonePopup->Root());
    vg::MapMilestone car;
    car.type = vg::MapMilestone::Type::Vehicle;
    car.value = "car.sports";
    auto vehicles = vg::VehicleInfoSet::Instance();
    ASSERT_TRUE(vehicles);
    int index = vehicles->GetIndex(car.value);
    ASSERT_GE(index, 0);
    // The car is unlocked first, as a granted milestone would leave it, so Equip only has to put
    // it on.
    GameData::SetVehicleUnlocked(index);
    const int before = GameData::GetVehicle();
    // If the car were already in use, Equip and Done would end alike and the test would show
    // nothing.
    ASSERT_NE(before, index);
    // Done goes first, while the old car is still on. After Equip the garage has changed, and the
    // comparison with the earlier car would no longer hold.
    for (bool equip : {false, true}) {
        s.milestonePopup->Show(car);
        run->world->RunFor(0.5);
        ASSERT_TRUE(s.milestonePopup->Open());
        ASSERT_TRUE(s.milestonePopup->equipBtnObj.Get()->ActiveSelf());
        if (equip) s.milestonePopup->OnEquipPressed();
        else s.milestonePopup->OnDonePressed();
        run->world->RunFor(1.0);
        EXPECT_FALSE(s.milestonePopup->Open());
        EXPECT_EQ(GameData::GetVehicle(), equip ? index : before) << (equip ? "Equip" : "Done");
    }
}
}  // namespace

namespace {

// With VG_HUD_PICTURES set to a folder: the revive popup, the progress panel (growing, then at rest)
// and the hub over the real run, offscreen, at 1280x720 and at 720x1280 with a notch, for looking at.
TEST(GameOverPictures, TheRevivePopupTheProgressPanelAndTheHubInBothOrientations) {
    const char* folder = screentest::PicturesFolder();
    if (!folder) GTEST_SKIP() << "set VG_HUD_PICTURES to a folder to draw the pictures";
    // These tests do without the fixture, so each picture shape sets up its own statics, world and
    // renderer.
    for (const screentest::PictureShape& shape : screentest::kPictureShapes) {
        HUDManager::ResetForTests();
        vg::Translation::ResetForTests();
        // The language is pinned, so the pictures do not depend on the settings of the machine.
        vg::Translation::systemLanguage = [] { return 10; };
        GameOverServices::Reset();
        GameOverServices::restartScene = [](bool) {};
        auto run = std::make_unique<runtest::RunWorld>(3, 0);
        run->world->Create("Global").AddComponent<vg::Global>();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Offscreen;
        o.width = shape.w;
        o.height = shape.h;
        // Without this, a machine with no offscreen OpenGL could get a renderer that draws
        // nothing. A null result lets the test skip instead.
        o.fallBackToNull = false;
        std::string error;
        engine::render::RenderSystem* rs = engine::render::Install(o, &error);
        if (!rs) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
        rs->SetScreenSize(shape.w, shape.h);
        // The size and the shape's safe area are set before Launch, so the screens are laid out
        // for this shape from the start.
        screentest::ApplyShape(shape);
        ASSERT_TRUE(run->Launch(40));
        run->world->RunFor(4.0);
        auto shot = [&](const std::string& name) {
            std::string file = screentest::PicturePath(folder, name, shape);
            EXPECT_TRUE(rs->WriteScreenshot(file, error)) << file << ": " << error;
        };
        // A free revive makes sure the popup appears, however short the run was.
        GameData::ScheduleFreeRevive(true);
        auto& t = run->Car().GetTransform();
        run->Car().Crash(t.Position(), t.Rotation(), true, false);
        run->world->RunFor(1.0);
        HUDManager::GoToEndScreen();
        run->world->RunFor(1.2);
        GameOverScreen& s = *GameOverScreen::instance.Get();
        shot("Revive");
        s.reviveScreen.Get()->cancelButton.Get()->onClick.Raise();
        // One second after declining, the rows are still growing. The three seconds that follow
        // bring the panel to rest for the next picture.
        run->world->RunFor(1.0);
        shot("GameOver");  // the rows growing in turn
        run->world->RunFor(3.0);
        shot("GameOverAtRest");
        s.nextButton.Get()->onClick.Raise();
        run->world->RunFor(1.0);
        shot("Hub");
        // The world goes before the screen settings are reset, so nothing in it is laid out again
        // with the default shape.
        run.reset();
        engine::Screen::Reset();
    }
    vg::Translation::ResetForTests();
    GameOverServices::Reset();
    HUDManager::ResetForTests();
    vg::GameManager::revive.reset();
}

// With VG_HUD_PICTURES set: the milestone popup and the new-place postcard over the progress
// panel, at 1280x720 and at 720x1280 with a notch.
TEST(GameOverPictures, TheMapPopupsInBothOrientations) {
    const char* folder = screentest::PicturesFolder();
    if (!folder) GTEST_SKIP() << "set VG_HUD_PICTURES to a folder to draw the pictures";
    for (const screentest::PictureShape& shape : screentest::kPictureShapes) {
        HUDManager::ResetForTests();
        vg::Translation::ResetForTests();
        vg::Translation::systemLanguage = [] { return 10; };
        GameOverServices::Reset();
        GameOverServices::restartScene = [](bool) {};
        auto run = std::make_unique<runtest::RunWorld>(3, 0);
        run->world->Create("Global").AddComponent<vg::Global>();
        engine::anim::Install();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Offscreen;
        o.width = shape.w;
        o.height = shape.h;
        o.fallBackToNull = false;
        std::string error;
        engine::render::RenderSystem* rs = engine::render::Install(o, &error);
        if (!rs) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
        rs->SetScreenSize(shape.w, shape.h);
        screentest::ApplyShape(shape);
        ASSERT_TRUE(run->Launch(40));
        run->world->RunFor(4.0);
        auto shot = [&](const std::string& name) {
            std::string file = screentest::PicturePath(folder, name, shape);
            EXPECT_TRUE(rs->WriteScreenshot(file, error)) << file << ": " << error;
        };
        // The same figures as in the milestone test: 490 shown and 995 travelled make this short
        // run pass both 500 and 1000, so one game over brings up both popups.
        GameData::current->travelledDistanceTotal = 995;
        GameData::AddAppliedTravelDistance(490 - GameData::GetAppliedTravelDistance());
        auto& t = run->Car().GetTransform();
        run->Car().Crash(t.Position(), t.Rotation(), true, false);
        run->world->RunFor(1.0);
        HUDManager::GoToEndScreen();
        GameOverScreen* s = nullptr;
        // Steps by hand for at most 1200 frames. The screen's instance is fetched anew on each
        // frame, because it may not exist during the first ones.
        for (int i = 0; i < 60 * 20; ++i) {
            run->world->Step();
            s = GameOverScreen::instance.Get();
            if (!s) continue;
            if (auto* p = s->reviveScreen.Get(); p && p->active && p->Pending()) p->Cancel();
            if (s->milestonePopup && s->milestonePopup->Open()) break;
        }
        ASSERT_TRUE(s && s->milestonePopup->Open());
        run->world->RunFor(1.0);
        shot("MilestonePopup");
        s->milestonePopup->OnDonePressed();
        // The postcard follows only once the milestone popup has closed, so it gets up to 300
        // frames to open before its picture is taken.
        for (int i = 0; i < 60 * 5 && !s->postcardPopup->Open(); ++i) run->world->Step();
        run->world->RunFor(1.0);
        shot("PostcardPopup");
        s->postcardPopup->Hide();
        run->world->RunFor(1.5);
        shot("GameOverWithMap");
        run.reset();
        engine::Screen::Reset();
    }
    vg::Translation::ResetForTests();
    GameOverServices::Reset();
    HUDManager::ResetForTests();
    vg::GameManager::revive.reset();
}

}  // namespace

// The postcards of the places a run passed have their pictures decoded while the progress grows:
// the postcard then shows the very pictures decoded ahead, the same as decoded when it opens; a
// place whose pictures are missing reads nothing ahead and shows the stand-in icon as before.
TEST_F(GameOverTest, APostcardsPicturesDecodedAheadAreTheOnesItShows) {
    GameOverScreen& s = EndTheRun();
    auto db = vg::ThemeMapDatabase::instance();
    ASSERT_TRUE(db);
    // A reference into the database, not a copy, because the photo the place holds has to be
    // cleared below.
    vg::MapLocation& meadow = db->content[static_cast<size_t>(db->GetMapIndex("themename.meadow"))];
    ASSERT_TRUE(meadow.theme);
    const std::string photoPath = "Common/Map/Photos/" + meadow.iconStr;
    // A theme icon may carry the prefix "res:"; its four characters are cut off to get the path
    // that Resources loads by.
    const std::string iconPath = meadow.theme->themeIcon.rfind("res:", 0) == 0 ? meadow.theme->themeIcon.substr(4)
                                                                                : meadow.theme->themeIcon;
    // This pointer keeps the first decoded photo alive when the cache is cleared, so it can be
    // compared with the one read ahead.
    auto decodedWhenShown = engine::Resources::Load<engine::render::Sprite>(photoPath);
    ASSERT_TRUE(decodedWhenShown);
    ASSERT_TRUE(engine::Resources::Load<engine::render::Sprite>(iconPath));

    // The order matters: the cache and the place's own photo are both emptied, then the reads
    // already under way are finished, and only then is the cache counted. Counting earlier would
    // let unrelated pictures into the difference.
    engine::Resources::ClearCache();
    meadow.photoSprite.reset();
    engine::BackgroundJobs::DrainUnwaited();  // whatever else was reading ahead
    const size_t before = engine::Resources::CachedCount();
    vg::PostcardPopup::ReadPicturesAhead(meadow);
    EXPECT_EQ(engine::Resources::CachedCount(), before) << "decoded in the background, not in the call";
    engine::BackgroundJobs::DrainUnwaited();
    EXPECT_EQ(engine::Resources::CachedCount(), before + 2) << "the place's picture and its photo wait decoded";
    auto decodedAhead = engine::Resources::Load<engine::render::Sprite>(photoPath);
    ASSERT_TRUE(decodedAhead);
    EXPECT_EQ(engine::Resources::CachedCount(), before + 2) << "the postcard's load finds it";
    // A different object proves that the photo was decoded again after the cache was cleared, so
    // the pixel comparison is not of one picture with itself.
    ASSERT_NE(decodedAhead, decodedWhenShown);
    const auto& a = *decodedAhead->texture;
    const auto& b = *decodedWhenShown->texture;
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    int differing = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) differing += a.GetPixel(x, y) == b.GetPixel(x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0) << "the same picture";

    s.postcardPopup->Show(meadow);
    engine::SceneObject* shot = s.postcardPopup->Root()->Find("Panel/Photo/Picture/Shot");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(shot->ActiveSelf());
    ASSERT_TRUE(meadow.photoSprite);
    EXPECT_EQ(meadow.photoSprite->Size().x, static_cast<float>(a.Width()));
    // The same sprite object, not merely an equal picture: the postcard uses the photo kept with
    // the place.
    EXPECT_EQ(shot->GetComponent<engine::ui::Image>()->GetSprite(), meadow.photoSprite);
    s.postcardPopup->Hide();

    // A copy, so the meadow in the database keeps its theme and photo. Without a theme there is no
    // icon path to read, and the made-up name leads to no photo.
    vg::MapLocation nowhere = meadow;
    nowhere.theme = nullptr;
    nowhere.iconStr = "NoSuchPin";
    nowhere.photoSprite.reset();
    const size_t cached = engine::Resources::CachedCount();
    vg::PostcardPopup::ReadPicturesAhead(nowhere);
    engine::BackgroundJobs::DrainUnwaited();
    EXPECT_EQ(engine::Resources::CachedCount(), cached) << "nothing to read";
    s.postcardPopup->Show(nowhere);
    // The postcard is reused, so this is the object that showed the meadow's photo a moment ago.
    // It must be hidden, or the old photo would stay on the new place.
    EXPECT_FALSE(shot->ActiveSelf()) << "no photo";
    EXPECT_TRUE(s.postcardPopup->Root()->Find("Panel/Photo/Icon")->ActiveSelf()) << "the stand-in icon, as before";
    s.postcardPopup->Hide();
}

// The results read the current place's diorama ahead on the background reader as they open, a
// few frames before the progress shows it; the one shown is the one read.
TEST_F(GameOverTest, TheResultsReadTheCurrentPlacesDioramaAheadAsTheyOpen) {
    // Emptied and checked to be zero, so whatever is kept later was read because the results
    // opened.
    vg::ReadAhead::Drop();
    engine::BackgroundJobs::DrainUnwaited();
    ASSERT_EQ(vg::ReadAhead::Kept(), 0u);
    GameOverScreen& s = EndTheRun();
    // Finishes the background read while the screen is only a few frames old, before the test
    // waits for Progress. The template therefore cannot come from the map view having loaded it
    // itself.
    engine::BackgroundJobs::DrainUnwaited();
    EXPECT_GE(vg::ReadAhead::Kept(), 1u) << "the diorama's template waits parsed";
    auto db = vg::ThemeMapDatabase::instance();
    const vg::MapLocation* location = db ? db->GetCurrentLocation() : nullptr;
    ASSERT_TRUE(location);
    // The diorama appears only with the progress panel, so the wait declines the revive and asks
    // for both the state and the view.
    StepUntil([&] {
        if (auto* p = s.reviveScreen.Get(); p && p->active && p->Pending()) p->Cancel();
        return s.state == State::Progress && vg::UIMapDiorama::sceneDiorama.Get();
    }, 20);
    ASSERT_TRUE(vg::UIMapDiorama::sceneDiorama.Get());
    run->world->Step();
    engine::SceneObject* shown = vg::UIMapDiorama::sceneDiorama.Get()->diorama.Get();
    ASSERT_TRUE(shown);
    // An instance carries its template's name with "(Clone)" added, so the name shows which
    // place's diorama was put on the map.
    EXPECT_EQ(shown->Name(), location->dioramaPrefabName + "(Clone)");
}
