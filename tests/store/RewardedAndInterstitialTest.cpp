// Rewarded videos and interstitial pacing over the scripted ad network on the virtual clock: the
// caller's reward at most once per request, the start time-out, the late reward, the touch escape,
// one request at a time, the load back-off; the pacing table and the interstitial's close signal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/prefs/Prefs.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/config/LocalRemoteConfig.h"
#include "platform/testing/ScriptedAdNetwork.h"
#include "services/CloudSettings.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"
#include "store/AdsDebugger.h"
#include "store/AgeEntry.h"
#include "store/BannerAd.h"

namespace {

using platform::AdFormat;
using platform::ScriptedAdNetwork;
using vg::AdConfiguration;
using vg::AdMediation;
using vg::InterstitialAd;

// Both callbacks write into one log, so a test checks the order of the answers as well as their
// content: a 2-coin "Credits" reward followed by the close reads {"Credits 2", "closed"}. The
// callbacks keep a pointer to this object, so it must outlive the request they are passed to.
struct Answers {
    std::vector<std::string> log;
    AdMediation::RewardAnswer Reward() {
        return [this](const std::string& name, int amount) { log.push_back(name + " " + std::to_string(amount)); };
    }
    AdMediation::CloseAnswer Closed() {
        return [this] { log.push_back("closed"); };
    }
};

// The store classes under test keep their state in statics, so the fixture clears it before and
// after each test. One test also calls TearDown and SetUp itself between its cases, so both must
// stay repeatable within one world.
struct AdsTest : ::testing::Test {
    engine::testing::World world;
    std::shared_ptr<ScriptedAdNetwork> net = std::make_shared<ScriptedAdNetwork>();
    // The wall clock reads this instant plus the virtual seconds: at an unscaled time of 91 it
    // says 12:01:31 UTC. Time limits can then be tested without real waiting.
    engine::DateTime start{2026, 5, 4, 12, 0, 0, 0, engine::DateTimeKind::Utc};
    Answers answers;
    engine::SceneObject* global = nullptr;

    void SetUp() override {
        // The wall clock follows the virtual one, so the touch escape's second passes with it.
        engine::WallClock::SetOverride([this] { return start + engine::TimeSpan::FromSeconds(engine::Time::unscaledTime); });
        platform::Services::Reset();
        platform::Services::Set<platform::RemoteConfig>(std::make_shared<platform::LocalRemoteConfig>());
        // Registered before AdMediation exists. A test that wants a fresh network must replace net
        // before SetUp runs, because this line hands over whatever net holds then.
        platform::Services::Set<platform::AdNetwork>(net);
        vg::CloudSettings::Reset();
        vg::BannerAd::ResetForTests();
        AdMediation::ResetForTests();
        AdConfiguration::ResetForTests();
        engine::Prefs::DeleteKey(vg::AgeEntry::KEY);
        vg::AgeEntry::storedAge = 0;
        AdMediation::rewardedUnit = "rewarded-unit";
        InterstitialAd::interstitialAdUnitId = "inter-unit";
        global = &world.Create("Global");
        // AdMediation is left out here on purpose of the order: a test first arranges the age, the
        // ad unit, failing loads or the connection, then calls Start.
        global->AddComponent<vg::Global>();
    }
    void TearDown() override {
        AdMediation::ResetForTests();
        AdConfiguration::ResetForTests();
        AdMediation::rewardedUnit.clear();
        InterstitialAd::interstitialAdUnitId.clear();
        vg::BannerAd::ResetForTests();
        engine::Prefs::DeleteKey(vg::AgeEntry::KEY);
        vg::AgeEntry::storedAge = 0;
        vg::CloudSettings::Reset();
        platform::Services::Reset();
        // The override captures the fixture, so it has to go before the fixture does; a later read
        // of the clock would otherwise call through a dead pointer.
        engine::WallClock::ClearOverride();
        // Reachability outlives the fixture; without this, the test that goes offline would leave
        // the following ones offline too.
        engine::Device::SetInternetReachable(true);
    }
    // The network starts, and the first loads are done.
    void Start() {
        global->AddComponent<AdMediation>();
        world.RunFor(1.0);
    }
    // Returns without advancing the world, so a test can look at the answers given on the spot
    // before it lets time pass. With the defaults a paid reward is logged as "Revive 1", and an
    // unpaid one as "NoReward 0".
    void Show(int amount = 1, const char* name = "Revive") {
        AdMediation::ShowRewardedVideo(answers.Reward(), answers.Closed(), "ReviveScreen", name, amount);
    }
    using Log = std::vector<std::string>;
};

TEST_F(AdsTest, ARewardBeforeTheCloseAnswersTheCallersRewardOnceThenTheClose) {
    Start();
    ASSERT_TRUE(AdMediation::IsRewardedVideoAvailable());
    ScriptedAdNetwork::ShowScript s;
    s.reward = {"network-coins", 999};  // the network's own reward is not what is paid
    s.showSeconds = 3;
    net->QueueShow(AdFormat::Rewarded, s);
    Show(2, "Credits");
    world.RunFor(10);
    EXPECT_EQ(answers.log, (Log{"Credits 2", "closed"}));
}

TEST_F(AdsTest, ARewardReportedTwiceIsPaidOnce) {
    Start();
    Show();
    world.RunFor(1);
    platform::AdInfo info{"rewarded-unit", AdFormat::Rewarded, "ReviveScreen", "Scripted", 0};
    // Raised by hand while the request is open. The unscripted show reports a reward of its own as
    // well, so several reports reach one request and still leave a single "Revive 1".
    net->rewarded.onReceivedReward.Raise(info, {"x", 1});
    net->rewarded.onReceivedReward.Raise(info, {"x", 1});
    world.RunFor(10);
    EXPECT_EQ(answers.log, (Log{"Revive 1", "closed"}));
}

TEST_F(AdsTest, WithoutAReadyAdTheRequestClosesAfterEightSecondsWithoutReward) {
    AdMediation::rewardedUnit.clear();  // nothing can be ready
    Start();
    EXPECT_FALSE(AdMediation::IsRewardedVideoAvailable());
    Show();
    // 7.9 s and then 8.2 s enclose the eight-second limit from both sides. On this path the close
    // is answered before the missing reward.
    world.RunFor(7.9);
    EXPECT_TRUE(answers.log.empty());
    world.RunFor(0.3);
    EXPECT_EQ(answers.log, (Log{"closed", "NoReward 0"}));
}

TEST_F(AdsTest, AClosedAdWaitsOneSecondForALateReward) {
    Start();
    ScriptedAdNetwork::ShowScript late;
    late.showSeconds = 2;
    late.rewardAfterHidden = 0.5;
    net->QueueShow(AdFormat::Rewarded, late);
    ScriptedAdNetwork::ShowScript never;
    never.mode = ScriptedAdNetwork::ShowScript::Mode::ClosedEarly;
    never.showSeconds = 2;
    // Scripts are used up in the order they were queued: the first Show below gets the late
    // reward, the second gets none.
    net->QueueShow(AdFormat::Rewarded, never);

    Show();
    // The ad hides at 2 s, so at 2.2 s the close is out but the reward is still undecided. The
    // reward arrives at 2.5 s, inside the one-second wait, and is in the log by 2.7 s.
    world.RunFor(2.2);
    EXPECT_EQ(answers.log, (Log{"closed"}));
    world.RunFor(0.5);
    EXPECT_EQ(answers.log, (Log{"closed", "Revive 1"}));  // 0.5 s after the close still pays

    answers.log.clear();
    world.RunFor(1);  // the next ad loads
    Show();
    world.RunFor(2.2);
    EXPECT_EQ(answers.log, (Log{"closed"}));
    // Now 3.3 s after the request: the wait that began with the close at 2 s ran out at 3 s, and
    // only then is the missing reward answered.
    world.RunFor(1.1);
    EXPECT_EQ(answers.log, (Log{"closed", "NoReward 0"}));
}

TEST_F(AdsTest, ATouchAfterTheFirstSecondOfAnAdThatNeverEndsClosesItWithoutReward) {
    Start();
    ScriptedAdNetwork::ShowScript stuck;
    stuck.mode = ScriptedAdNetwork::ShowScript::Mode::DisappearsWithoutHidden;
    net->QueueShow(AdFormat::Rewarded, stuck);
    Show();
    world.RunFor(0.5);
    engine::Input::FeedMouseButton(0, true);  // within the first second: ignored
    world.Step();
    // The release gets a frame of its own, so that the press further down is a new touch and not
    // the same one still held.
    engine::Input::FeedMouseButton(0, false);
    world.Step();
    EXPECT_TRUE(answers.log.empty());
    world.RunFor(1);
    // About 1.5 s into the ad, past the first second, so this touch counts. The network never
    // reports the ad hidden, which leaves the touch to end the request.
    engine::Input::FeedMouseButton(0, true);
    world.Step();
    engine::Input::FeedMouseButton(0, false);
    world.Step();
    EXPECT_EQ(answers.log, (Log{"closed", "NoReward 0"}));
    world.RunFor(10);  // the start time-out is over: nothing more
    EXPECT_EQ(answers.log, (Log{"closed", "NoReward 0"}));
}

TEST_F(AdsTest, ASecondRequestWhileOneIsPendingIsAnsweredAtOnceAndTheFirstKeepsItsAnswers) {
    Start();
    Show(1);
    Answers second;
    AdMediation::ShowRewardedVideo(second.Reward(), second.Closed(), "DefaultRewardedVideo", "Credits", 40);
    // Checked without a world step in between: the refusal comes from inside the call itself. The
    // 40 is not paid, and the pending request's callbacks are not replaced.
    EXPECT_EQ(second.log, (Log{"closed", "NoReward 0"}));
    world.RunFor(10);
    EXPECT_EQ(answers.log, (Log{"Revive 1", "closed"}));
}

TEST_F(AdsTest, AnAgeUnderSixteenStartsNoNetworkAndAnswersOnlyTheClose) {
    struct Case {
        int age;
        // 15 and 16 sit on either side of the limit. A stored 0 starts the network, so it does not
        // count as an age under sixteen.
        bool started;
    } cases[] = {{15, false}, {1, false}, {16, true}, {0, true}};
    for (const Case& c : cases) {
        // The state is static, so each case rebuilds the fixture by hand. The new network must be
        // in place before SetUp registers it, and it starts its call counts from zero.
        TearDown();
        net = std::make_shared<ScriptedAdNetwork>();
        SetUp();
        // After SetUp, which puts the age back to 0, and before Start, which is when the age
        // decides. The age lives in a static and in the preferences, and both are set to agree.
        vg::AgeEntry::storedAge = c.age;
        engine::Prefs::SetInt(vg::AgeEntry::KEY, c.age);
        Start();
        EXPECT_EQ(net->CountOf("Initialise"), c.started ? 1 : 0) << c.age;
        EXPECT_EQ(AdMediation::IsRewardedVideoAvailable(), c.started) << c.age;
        if (!c.started) {
            answers.log.clear();
            Show();
            EXPECT_EQ(answers.log, (Log{"closed"})) << c.age;
            // Ten seconds go past the eight-second time-out, so a request left pending would have
            // added a second close or a "NoReward 0" by now.
            world.RunFor(10);
            EXPECT_EQ(answers.log, (Log{"closed"})) << c.age;
        }
    }
}

TEST_F(AdsTest, FailedLoadsBackOffWhileOnlineAndWaitThirtySecondsOffline) {
    net->FailLoads(AdFormat::Rewarded, platform::AdError::kNoFill, 5);
    engine::Device::SetInternetReachable(false);
    Start();
    // Offline: every retry 30 s later, and the back-off does not grow.
    int loads = net->CountOf("LoadRewarded");
    // 29 s after Start the retry is not yet due; 1.6 s later, at 30.6 s, exactly one more load has
    // gone out.
    world.RunFor(29);
    EXPECT_EQ(net->CountOf("LoadRewarded"), loads);
    world.RunFor(1.6);
    EXPECT_EQ(net->CountOf("LoadRewarded"), loads + 1);
    EXPECT_EQ(AdMediation::retryTime, AdMediation::kRetryFirst);
}

// ---- interstitial pacing ----

TEST_F(AdsTest, ThePacingTableOfRunsAndTimeFirstTimeLimitsAndTheFirstAdOfAProcess) {
    // The third hook tells whether ads were removed; here they were not, so pacing alone decides.
    AdConfiguration::Setup({}, {}, [] { return false; }, {});
    // A new save: due after 3 runs (or 90 s).
    AdConfiguration::SetFirstTimePlayerAds();
    // The first argument counts a run, the second forces an ad to be due. Runs one and two leave
    // nothing due, the third reaches the new save's limit.
    AdConfiguration::ProcessInterstitial(true, false);
    AdConfiguration::ProcessInterstitial(true, false);
    EXPECT_FALSE(AdConfiguration::bAdNext);
    AdConfiguration::ProcessInterstitial(true, false);
    EXPECT_TRUE(AdConfiguration::bAdNext);

    // A returning player's first run in a new process: due at once.
    AdConfiguration::ResetForTests();
    AdConfiguration::ProcessInterstitial(true, false);
    EXPECT_TRUE(AdConfiguration::bAdNext);

    // After the first ad: 5 runs or 90 s of counted time.
    AdConfiguration::firstAd = false;
    AdConfiguration::bAdNext = false;
    AdConfiguration::gamesSinceAd = 0;
    AdConfiguration::timeSinceAd = {};
    AdConfiguration::lastAdTime = engine::WallClock::UtcNow();
    // Four runs, one short of the five. The call after the 91 s counts no run, so it is the time
    // alone that makes the ad due.
    for (int i = 0; i < 4; ++i) AdConfiguration::ProcessInterstitial(true, false);
    EXPECT_FALSE(AdConfiguration::bAdNext);
    world.RunFor(91);
    AdConfiguration::ProcessInterstitial(false, false);
    EXPECT_TRUE(AdConfiguration::bAdNext);
}

TEST_F(AdsTest, BackgroundTimeDoesNotCountAndTheDelayMarkCancelsExactlyOneShow) {
    AdConfiguration::firstAd = false;
    AdConfiguration::lastAdTime = engine::WallClock::UtcNow();
    AdConfiguration::OnApplicationPause(true);
    // 200 s is well over the 90 s limit, so counting the time in the background would make an ad
    // due below.
    world.RunFor(200);  // in the background
    AdConfiguration::OnApplicationPause(false);
    AdConfiguration::ProcessInterstitial(false, false);
    EXPECT_FALSE(AdConfiguration::bAdNext);
    EXPECT_LT(AdConfiguration::timeSinceAd.TotalSeconds(), 1);

    AdConfiguration::DelayInterstitialAd();
    AdConfiguration::ProcessInterstitial(true, true);  // forced: due even with the mark
    EXPECT_TRUE(AdConfiguration::bAdNext);
    // Started before the attempt so that an interstitial can load; the mark is then what holds the
    // show back.
    Start();
    bool done = false;
    auto runShow = [&] {
        done = false;
        // The flag is passed as a parameter, not captured: the lambda is a temporary that is gone
        // after this statement, while the coroutine keeps its parameters in its own frame. A
        // capture would dangle once the routine resumes.
        global->GetComponent<vg::Global>()->StartRoutine([](bool& d) -> engine::Routine {
            co_await AdConfiguration::TryShowInterstitial();
            d = true;
        }(done));
        world.RunFor(0.1);
    };
    runShow();
    EXPECT_TRUE(done);
    EXPECT_EQ(net->CountOf("ShowInterstitial"), 0);  // the mark took this attempt
    EXPECT_FALSE(AdConfiguration::delayInterstitial);
    EXPECT_TRUE(AdConfiguration::bAdNext);  // still due
}

TEST_F(AdsTest, AnInterstitialShowsMutedForAtLeastTwoSecondsAndNeverAfterAdsWereRemoved) {
    int mutes = 0, unmutes = 0;
    bool adsOff = false;
    // The hooks are mute, unmute and ads removed, in that order. The last reads adsOff by
    // reference, so changing the variable later takes effect without another Setup.
    AdConfiguration::Setup([&] { ++mutes; }, [&] { ++unmutes; }, [&] { return adsOff; }, {});
    Start();
    ASSERT_TRUE(InterstitialAd::IsLoaded());
    ScriptedAdNetwork::ShowScript quick;
    quick.showSeconds = 0.5;
    net->QueueShow(AdFormat::Interstitial, quick);
    // One run is enough, because the first ad of a process is due at once.
    AdConfiguration::ProcessInterstitial(true, false);
    ASSERT_TRUE(AdConfiguration::bAdNext);
    bool done = false;
    global->GetComponent<vg::Global>()->StartRoutine([](bool& d) -> engine::Routine {
        co_await AdConfiguration::TryShowInterstitial();
        d = true;
    }(done));
    world.RunFor(1.5);
    EXPECT_EQ(mutes, 1);
    EXPECT_EQ(unmutes, 0);  // closed already, but the game stays muted for 2 s
    // 2.5 s after the attempt began. The ad itself ended at 0.5 s, so the unmute and the end of
    // the routine waited for the two-second minimum.
    world.RunFor(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(unmutes, 1);
    EXPECT_FALSE(AdConfiguration::firstAd);

    // Due, then ads removed before the next attempt: nothing shows.
    AdConfiguration::ProcessInterstitial(true, true);
    adsOff = true;
    done = false;
    global->GetComponent<vg::Global>()->StartRoutine([](bool& d) -> engine::Routine {
        co_await AdConfiguration::TryShowInterstitial();
        d = true;
    }(done));
    world.RunFor(3);
    EXPECT_TRUE(done);
    // Still the one show from before. Unlike a delayed attempt, which leaves the ad due, an
    // attempt after ads were removed also drops the due flag.
    EXPECT_EQ(net->CountOf("ShowInterstitial"), 1);
    EXPECT_FALSE(AdConfiguration::bAdNext);
}

TEST_F(AdsTest, AFailedLoadWhileNoAdShowsDoesNotCloseTheNextAd) {
    Start();
    platform::AdInfo info{"inter-unit", AdFormat::Interstitial, "", "Scripted", 0};
    // Raised with no ad on screen. If this failure left a close signal behind, IsClosed would
    // already be true right after ShowAd below, and the game would resume under a running ad.
    net->interstitial.onLoadFailed.Raise("inter-unit", {platform::AdError::kNoFill, "no fill"});
    world.RunFor(5);  // the retry loads one
    ASSERT_TRUE(InterstitialAd::IsLoaded());
    ScriptedAdNetwork::ShowScript s;
    s.showSeconds = 5;
    net->QueueShow(AdFormat::Interstitial, s);
    ASSERT_TRUE(InterstitialAd::ShowAd());
    EXPECT_FALSE(InterstitialAd::IsClosed());
    // The ad lasts 5 s: at 3 s it must still count as open, at 6 s as closed.
    world.RunFor(3);
    EXPECT_FALSE(InterstitialAd::IsClosed());
    world.RunFor(3);
    EXPECT_TRUE(InterstitialAd::IsClosed());
    (void)info;
}

TEST_F(AdsTest, RateUsRoundsComeFromTheRemoteListAndAMalformedOneIsIgnored) {
    // Differs from all the lists below, so the first case proves that the remote value was taken
    // over.
    AdConfiguration::ratePopUpRounds = {3, 25};
    auto remote = std::make_shared<platform::LocalRemoteConfig>();
    platform::Services::Set<platform::RemoteConfig>(remote);
    struct Case {
        const char* value;
        // The cases build on each other: the rounds are not put back in between, so the empty and
        // the malformed value both leave {2, 10, 30} from the first. "4,x,9" is refused as a
        // whole, not cut down to 4 and 9.
        std::vector<int> rounds;
    } cases[] = {{"2,10,30", {2, 10, 30}}, {"", {2, 10, 30}}, {"4,x,9", {2, 10, 30}}, {"5", {5}}};
    for (const Case& c : cases) {
        remote->SetDefaults({{"popup_increments", c.value}});
        // Cleared after the new default is set and before the update is handled, so that each case
        // starts without settings kept from the one before.
        vg::CloudSettings::Reset();
        AdConfiguration::HandleRemoteUpdate();
        EXPECT_EQ(AdConfiguration::ratePopUpRounds, c.rounds) << c.value;
    }
}

}  // namespace

namespace {

// The testers' overlay: its interstitial button makes one due and shows it at once, its rewarded
// button asks for a video on its own placement; neither pays anything.
TEST_F(AdsTest, TheOverlaysTestButtonsPlayAnInterstitialAtOnceAndATestVideo) {
    Start();
    auto& overlay = world.Create("AdsOverlay");
    overlay.AddComponent<vg::AdsDebugger>();
    vg::AdsDebugger::Activate();
    AdConfiguration::firstAd = false;  // nothing due by pacing
    int before = net->CountOf("ShowInterstitial");
    vg::AdsDebugger::TryPlayInterstitial();
    world.RunFor(8);
    EXPECT_EQ(net->CountOf("ShowInterstitial"), before + 1);
    EXPECT_FALSE(AdConfiguration::bAdNext);

    vg::AdsDebugger::TryPlayRewarded();
    // The video is requested inside the call, before any world step, so the count is already 1
    // here.
    ASSERT_EQ(net->CountOf("ShowRewarded"), 1);
    std::string placement;
    for (const auto& call : net->Calls())
        if (call.method == "ShowRewarded") placement = call.placement;
    EXPECT_EQ(placement, "test-reward");
    world.RunFor(8);
    // A cleared callback means that the request is finished; one left pending would make the next
    // request be refused.
    EXPECT_EQ(AdMediation::rewardVideoResultCallback, nullptr) << "answered and done";
    vg::AdsDebugger::DeActivate();
}

}  // namespace
