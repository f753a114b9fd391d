// The start screen's flows, driven through its real layout with the UI test kit: the first launch
// goes to the driver choice, later launches wait for the interstitial behind a black fader, the
// first two runs start from Play directly and later ones open the hub, the present countdown, the
// update lock, quick starts and BACK sending the app home.
#include "core/StartScreen.h"

#include "CoreFixtures.h"
#include "CoreTestSupport.h"

#include "core/Android.h"
#include "core/Translation.h"
#include "engine/input/Input.h"
#include "engine/render/Mesh.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Services.h"
#include "platform/android/AndroidBridge.h"
#include "run/GameManager.h"
#include "screens/run/HUDManager.h"
#include "ui/Fader.h"

#include <gtest/gtest.h>

namespace {

using engine::ui::UiTestKit;
using vg::StartScreen;
using S = vg::StartScreenServices;

// Gives the update lock a fixed store address, which the locked-version test expects to see
// opened.
struct StoreRoot : vg::Global {
    std::string GetStoreURL() override { return "https://store.example/details?id=dev.vornygruvel"; }
};

// Replaces the screen's services with lambdas that append to one list, so a test can compare both
// what was asked for and in which order. Answers come from fields read at the moment of the call,
// so a test may change them while the screen is running.
struct StartScreenTest : ::testing::Test {
    // Member order matters here: this is built before the world and destroyed after it, and the
    // root and the kit below need the world to exist already.
    vgtest::FreshProcess fresh;
    engine::testing::World world;
    StoreRoot* root = &world.Create("Global").AddComponent<StoreRoot>();
    UiTestKit kit{world};
    vgtest::ScriptedPlatform* platform = nullptr;

    // What the screen asked for, in order.
    std::vector<std::string> calls;
    int rounds = 0;
    bool identity = true;
    // Null means there is no ad to wait for, and the screen fades in at once. A test that wants
    // the wait puts an operation here before opening the screen and completes it by hand.
    std::shared_ptr<engine::ManualOperation> interstitial;
    // 100 minutes, which the countdown shows as "1h 40m".
    engine::TimeSpan toPresent = engine::TimeSpan::FromMinutes(100);
    bool back = false;

    void SetUp() override {
        auto scripted = std::make_unique<vgtest::ScriptedPlatform>();
        // The plain pointer is taken before the move; from then on the installed platform owns the
        // object.
        platform = scripted.get();
        vg::RootPlatform::Install(std::move(scripted));
        vg::Translation::ResetForTests();
        vg::Translation::systemLanguage = [] { return 10; };  // English
        vg::Fader::SetFadeLevel(0);
        StartScreen::quickStart = false;
        android::app::Activity::ResetForTests();
        // Must come before the assignments below, which it would otherwise undo.
        S::Reset();
        S::goToScreen = [this](int s) { calls.push_back("screen " + std::to_string(s)); };
        // Any other statistic reads as -1, so a screen that asked under a different name would not
        // see the test's round count.
        S::missionStat = [this](const std::string& stat) { return stat == "rounds" ? rounds : -1; };
        S::identitySelected = [this] { return identity; };
        S::showIdentitySelection = [this] { calls.push_back("driver choice"); };
        S::tryShowInterstitial = [this] {
            calls.push_back("interstitial");
            return interstitial;
        };
        S::timeToNextPresent = [this] { return toPresent; };
        S::startGameIntro = [this] { calls.push_back("intro"); };
        S::openHub = [this] { calls.push_back("hub"); };
        S::preloadPurchasePanel = [this] { calls.push_back("preload"); };
        S::playSelectSound = [this] { calls.push_back("sound"); };
        S::startNewRound = [this](int vehicle, int costume, const std::string& where) {
            calls.push_back("round " + std::to_string(vehicle) + " " + std::to_string(costume) + " " + where);
        };
        // Reading clears the flag, so setting it once is one press of BACK, however many frames
        // follow. It stays set for as long as the screen does not ask.
        S::backPressed = [this] { return std::exchange(back, false); };
    }
    void TearDown() override {
        // The lambdas hold a pointer to this fixture, so they have to be dropped before it is
        // destroyed.
        S::Reset();
        StartScreen::quickStart = false;
        vg::GameManager::gameVersionLocked = false;
        vg::Translation::ResetForTests();
        android::app::Activity::ResetForTests();
    }

    // Instantiates the whole HUD but returns its Start child, after one frame. A test that must
    // look before the first frame builds the HUD itself, and one that removes the screen has to go
    // through Root().
    engine::SceneObject& Open() {
        engine::SceneObject& hud = world.Instantiate("res:Gruvel/Screens/HUD");
        world.Step();  // the first frame
        return UiTestKit::Find(hud, "Start");
    }
    static bool Shown(engine::SceneObject& screen, const char* path) {
        return UiTestKit::Find(screen, path).ActiveInHierarchy();
    }
    platform::LocalAndroidBridge& Bridge() {
        // Casting to a reference throws if some other kind of bridge is installed, so a wrong
        // setup fails at once instead of counting nothing.
        return dynamic_cast<platform::LocalAndroidBridge&>(platform::Services::Get<platform::AndroidBridge>());
    }
};

TEST_F(StartScreenTest, TheFirstLaunchOpensTheDriverChoiceAndShowsNoScreen) {
    identity = false;
    engine::SceneObject& screen = Open();
    // No interstitial is asked for on this path, which is why the fader stays clear, and the
    // choice is opened before the screen number is set to -1.
    EXPECT_EQ(calls, (std::vector<std::string>{"driver choice", "screen -1"}));
    EXPECT_FLOAT_EQ(vg::Fader::Level(), 0);
    EXPECT_TRUE(Shown(screen, "Splash"));
    EXPECT_TRUE(Shown(screen, "GruvelLanding"));
    EXPECT_FALSE(Shown(screen, "Splash/TapIcon"));
    EXPECT_FALSE(Shown(screen, "UpdateLock"));
    EXPECT_FALSE(Shown(screen, "WayfellPopup"));
    ASSERT_NE(screen.GetComponent<StartScreen>()->ParentCanvas(), nullptr);
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(screen, "ButtonRow/Start/Play/Label")), "PLAY");
}

TEST_F(StartScreenTest, LaterLaunchesWaitForTheInterstitialBehindABlackFader) {
    interstitial = std::make_shared<engine::ManualOperation>();
    Open();
    EXPECT_EQ(calls, std::vector<std::string>{"interstitial"});
    EXPECT_FLOAT_EQ(vg::Fader::Level(), 1);
    world.RunFor(1);
    EXPECT_FLOAT_EQ(vg::Fader::Level(), 1);  // the ad is still up
    interstitial->Complete();
    // The extra 0.1 s absorbs the frame in which the finished ad is noticed and rounding in the
    // fade.
    world.RunFor(StartScreen::kFadeInSeconds + 0.1);
    EXPECT_FLOAT_EQ(vg::Fader::Level(), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"interstitial"});  // no quick start: no run yet
}

// Behind the interstitial's black fader the start screen drops what the scene before it left on its
// own first frame, slow anyway: a restart launches its run at the next, and that frame has the
// road to build. Only the driver choice, which has no scene before it to clear, drops nothing.
TEST_F(StartScreenTest, ALaterLaunchDropsWhatTheSceneBeforeLeftOnItsFirstFrame) {
    struct Case {
        const char* name;
        bool identity;
        bool dropped;
    } cases[] = {{"a later launch", true, true}, {"the driver choice", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        identity = c.identity;
        // The shared pointer that Load returns dies at the end of this statement, leaving the
        // resource cache as the sole owner. The weak pointer then tells whether the cache let the
        // mesh go without keeping it alive itself.
        std::weak_ptr<engine::render::Mesh> left = engine::Resources::Load<engine::render::Mesh>("Common/Meshes/Props/Barrel");
        ASSERT_FALSE(left.expired()) << "held by the cache alone";
        engine::SceneObject& hud = world.Instantiate("res:Gruvel/Screens/HUD");
        world.Step();  // the first frame
        EXPECT_EQ(left.expired(), c.dropped);
        // This destroy takes effect in the step that follows, so the second case starts without
        // the first one's screen.
        engine::SceneObject::Destroy(&hud);
        world.Step();
    }
}

TEST_F(StartScreenTest, TheFirstTwoRunsStartFromPlayAndLaterOnesOpenTheHub) {
    struct Case {
        int rounds;
        bool present;
        std::vector<std::string> expected;
    } cases[] = {
        {0, false, {"sound", "round 0 0 Start Screen", "preload", "screen 5", "intro"}},
        {1, true, {"sound", "round 0 0 Start Screen", "preload", "screen 5", "intro"}},
        {2, true, {"sound", "hub", "screen 8"}},
    };
    // The switch lies at two rounds: 0 and 1 start a run from Play, 2 opens the hub. The present
    // has its own limit and shows from one round on. In the run cases the round is started before
    // the screen changes to 5 and the intro plays.
    for (const auto& c : cases) {
        rounds = c.rounds;
        engine::SceneObject& screen = Open();
        world.RunFor(0.5);  // faded in
        EXPECT_EQ(screen.GetComponent<StartScreen>()->FirstRuns(), c.rounds < 2);
        EXPECT_EQ(Shown(screen, "Splash/Present"), c.present) << c.rounds;
        // Opening the screen has already logged the interstitial, so the list is emptied to leave
        // just what the tap causes.
        calls.clear();
        kit.Tap(UiTestKit::Find(screen, "ButtonRow/Start/Play"));
        world.RunFor(StartScreen::kPlayFadeOutSeconds + 0.1);
        EXPECT_EQ(calls, c.expected) << c.rounds;
        if (c.rounds < 2) {
            EXPECT_FLOAT_EQ(vg::Fader::Level(), 1);
        }
        // Open returned a child, so the whole HUD is removed through its root. The fader outlives
        // it, still black after a run start, and has to be cleared separately.
        engine::SceneObject::DestroyImmediate(screen.Root());
        vg::Fader::SetFadeLevel(0);
        calls.clear();
    }
}

TEST_F(StartScreenTest, ThePresentCountdownShowsHoursAndMinutesAndHidesAtZero) {
    // With no rounds played the present is hidden and there would be no countdown to read.
    rounds = 1;
    engine::SceneObject& screen = Open();
    auto& text = UiTestKit::Find(screen, "Splash/Present/Text");
    world.Step();
    EXPECT_EQ(UiTestKit::ReadText(text), "1h 40m");
    // Seconds are cut off, so half a minute reads "0h 0m" and yet stays visible; the present
    // disappears only when no time is left.
    toPresent = engine::TimeSpan::FromSeconds(30);
    world.Step();
    EXPECT_EQ(UiTestKit::ReadText(text), "0h 0m");
    // 1565 minutes are 26 hours and 5 minutes: the hours run past 24 and do not turn into days.
    toPresent = engine::TimeSpan::FromMinutes(26 * 60 + 5);
    world.Step();
    EXPECT_EQ(UiTestKit::ReadText(text), "26h 5m");
    toPresent = engine::TimeSpan();
    world.Step();
    EXPECT_FALSE(Shown(screen, "Splash/Present"));
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(screen, "Splash/Present/Label")), "Free present in");
}

TEST_F(StartScreenTest, ALockedVersionShowsTheUpdatePanelOverAClearFaderAndOpensTheStore) {
    vg::GameManager::gameVersionLocked = true;
    // Starts black, so a clear fader afterwards can only be the screen's doing.
    vg::Fader::SetFadeLevel(1);
    // Open is not used because it runs a frame, and the fader has to be clear before the first
    // one.
    engine::SceneObject& hud = world.Instantiate("res:Gruvel/Screens/HUD");
    engine::SceneObject& screen = UiTestKit::Find(hud, "Start");
    EXPECT_FLOAT_EQ(vg::Fader::Level(), 0);  // cleared when the screen is created
    EXPECT_TRUE(Shown(screen, "UpdateLock"));
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(screen, "UpdateLock/version")), "Version 1.0.0");
    // Long enough for the usual launch fade to have shown itself; with the lock up, nothing may
    // cover the panel.
    world.RunFor(0.5);
    EXPECT_FLOAT_EQ(vg::Fader::Level(), 0);
    kit.Tap(UiTestKit::Find(screen, "UpdateLock"));
    EXPECT_EQ(platform->calls, std::vector<std::string>{"open https://store.example/details?id=dev.vornygruvel"});
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(screen, "UpdateLock/Dialog/Title")), "Update required");
}

TEST_F(StartScreenTest, AQuickStartGoesIntoTheRunBeforeFadingInAndHoldsTheFrameWorkUntilThen) {
    StartScreen::quickStart = true;
    rounds = 1;
    interstitial = std::make_shared<engine::ManualOperation>();
    engine::SceneObject& screen = Open();
    auto& text = UiTestKit::Find(screen, "Splash/Present/Text");
    // The press stays pending, since the flag is cleared only when the screen reads it. It would
    // send the app home in any of the next frames if BACK were handled while the ad is up.
    back = true;
    world.Step(3);
    EXPECT_EQ(UiTestKit::ReadText(text), "0h 0m");  // the layout's text: no countdown yet
    EXPECT_EQ(Bridge().TimesSentHome(), 0);          // nor BACK
    EXPECT_EQ(calls, std::vector<std::string>{"interstitial"});
    interstitial->Complete();
    world.Step(2);
    // Unlike a tap on Play, this logs no sound, round or preload: a quick start goes straight to
    // screen 5 and the intro.
    EXPECT_EQ(calls, (std::vector<std::string>{"interstitial", "screen 5", "intro"}));
    // The flag is used up, so the next time the screen opens it behaves normally.
    EXPECT_FALSE(StartScreen::quickStart);
    world.Step();
    EXPECT_EQ(UiTestKit::ReadText(text), "1h 40m");
}

TEST_F(StartScreenTest, BackSendsTheAppHomeAndAFailureIsIgnored) {
    engine::SceneObject& screen = Open();
    back = true;
    world.Step();
    EXPECT_EQ(Bridge().TimesSentHome(), 1);

    // Without an activity the call fails; the frame goes on.
    struct NoActivity : platform::LocalAndroidBridge {
        std::string CurrentActivity() const override { throw std::runtime_error("no activity"); }
    };
    // Installed only now, after the first press has been counted on the ordinary bridge.
    platform::Services::Set<platform::AndroidBridge>(std::make_shared<NoActivity>());
    android::app::Activity::ResetForTests();
    int lighting = 0;
    S::updateThemeLighting = [&] { ++lighting; };
    back = true;
    world.Step();
    // The hook was set after the screen opened, so the one call comes from this frame. It shows
    // that the exception from the bridge did not cut the frame short.
    EXPECT_EQ(lighting, 1);
    EXPECT_TRUE(screen.ActiveInHierarchy());
}

}  // namespace
