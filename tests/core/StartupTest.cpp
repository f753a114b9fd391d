/*
 * Plays a launch from the splash scene to the game scene with the real scenes, animators and a
 * silent audio device. Loading scene 0 sets off a numbered sequence of startup steps, and the
 * tests move it on frame by frame, holding single steps with operations they complete by hand. The
 * game scene is loaded in the background and activated once both the steps and the splash
 * animation are through, with the age gate able to delay the animation. Each scene that loads is
 * noted in order, so the route taken can be compared as a list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoreFixtures.h"
#include "core/BridgeScene.h"
#include "core/Global.h"
#include "core/Splash.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "services/Analytics.h"
#include "engine/core/Log.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"

namespace {

// Audio that loads by hand and notes when it played.
struct ScriptedMedia : vg::SplashMedia {
    // Handed out by every LoadClip call and completed by the test, which thereby decides how long
    // the clip takes to load.
    std::shared_ptr<engine::ManualOperation> load = std::make_shared<engine::ManualOperation>();
    std::string requested;
    // Game time of the last Play, or -1 if there was none.
    double playedAt = -1;
    int attached = 0;
    std::shared_ptr<engine::AsyncOperation> LoadClip(const std::string& path) override {
        requested = path;
        return load;
    }
    void AttachClip(engine::SceneObject&, const std::shared_ptr<engine::AsyncOperation>&) override { ++attached; }
    void Play(engine::SceneObject&) override { playedAt = engine::Time::time; }
};

// The subscription is declared after the list its callback writes to, so it is destroyed first.
// The world comes after the process reset and is gone before it.
struct Startup : ::testing::Test {
    vgtest::FreshProcess fresh;
    vgtest::ScriptedPlatform* platform = nullptr;
    engine::testing::World world;
    std::vector<std::string> loaded;
    engine::Subscription onLoaded;

    void SetUp() override {
        // As the player does: animators evaluate, and sounds play on the null device.
        engine::anim::Install();
        engine::audio::Install({.device = engine::audio::DeviceChoice::Null});
        auto p = std::make_unique<vgtest::ScriptedPlatform>();
        platform = p.get();
        vg::RootPlatform::Install(std::move(p));
        // A player who answered the age gate before: the splash scene's gate stays closed unless
        // a test clears the age.
        vg::AgeEntry::storedAge = 30;
        // Notes build index and name, as in "0 Splash", so the tests can tell the route as well as
        // the count.
        onLoaded = engine::SceneManager::onSceneLoaded.Subscribe(
            [this](engine::Scene& s, engine::LoadSceneMode) { loaded.push_back(std::to_string(s.BuildIndex()) + " " + s.Name()); });
    }

    // Background reads finish before each frame, so the frame counts do not depend on threads.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            engine::BackgroundJobs::Drain();
            world.Step();
        }
    }
    void RunFor(double seconds) {
        // Measured in unscaled time, so a changed time scale does not alter how long this runs.
        // The small margin in the loop keeps a sum that falls a hair short from costing an extra
        // frame.
        double until = engine::Time::unscaledTime + seconds;
        while (engine::Time::unscaledTime + 1e-9 < until) Step();
    }
    // Looked up afresh on every call and null once the splash is gone, because it removes itself
    // after the game scene has loaded.
    static vg::Splash* SplashNow() {
        auto* o = engine::SceneObject::FindByName("Splash");
        return o ? o->GetComponent<vg::Splash>() : nullptr;
    }
    static engine::Animator* Animation() {
        auto* o = engine::SceneObject::FindByName("Splash");
        return o ? o->GetComponent<engine::Animator>() : nullptr;
    }
    static std::string ActiveScene() {
        auto* s = engine::SceneManager::GetActiveScene();
        return s ? s->Name() : "";
    }
    // Starts the splash scene and runs its first frame.
    vg::Splash& StartSplash() {
        engine::SceneManager::LoadScene(0);
        Step();
        vg::Splash* s = SplashNow();
        // Throws because the function returns a reference: GoogleTest's fatal assertions work only
        // in functions that return void.
        if (!s) throw std::runtime_error("the splash scene has no splash");
        return *s;
    }
};

}  // namespace

// Covers the order of the steps, the frames where they wait and the fill target at each. Crash
// reporting and the sky are held by the test; the remaining steps do their real work.
TEST_F(Startup, StepsRunInOrderOneFrameEachAndWaitWhereTheyMust) {
    auto crash = std::make_shared<engine::ManualOperation>();
    bool skyLoading = false;
    std::vector<std::string> calls;
    vg::StartupServices::initCrashReporting = [&] { calls.push_back("crash reporting"); return crash; };
    vg::StartupServices::loadSky = [&](int t, bool) {
        calls.push_back("sky " + std::to_string(t));
        skyLoading = true;
    };
    vg::StartupServices::skyLoadInProgress = [&] { return skyLoading; };
    // A preference that must not survive: step 4 clears it, so the sky is later asked for with -1
    // and not 5.
    vg::ThemeInfo::SetThemePreference(5);

    vg::Splash& splash = StartSplash();
    EXPECT_EQ(engine::SceneManager::backgroundLoadingPriority, engine::LoadPriority::High);

    // Crash reporting holds step 0 until it is up; then one step per frame.
    struct Frame {
        bool releaseCrash;
        int step;
        float target;
    } frames[] = {
        {false, 0, 0}, {false, 0, 0}, {true, 0, 0.15f}, {false, 1, 0.15f}, {false, 2, 0.25f},
        {false, 3, 0.25f}, {false, 4, 0.3f}, {false, 5, 0.4f},
    };
    EXPECT_EQ(splash.Step(), 0);
    // The first row describes the frame StartSplash has already run, so no step is taken for it.
    // In the third, completing the operation raises the target to 0.15 while the step still reads
    // 0; the number moves on one frame later.
    for (const auto& f : frames) {
        if (f.releaseCrash) crash->Complete();
        if (&f != frames) Step();
        EXPECT_EQ(splash.Step(), f.step) << "frame " << (&f - frames);
        EXPECT_NEAR(splash.FillTarget(), f.target, 1e-4) << "frame " << (&f - frames);
        if (splash.Step() >= 2) {
            EXPECT_TRUE(vg::GameManager::gameLoaded) << "save loaded at step 2";
        }
        if (splash.Step() >= 4) {
            EXPECT_NE(vg::Global::instance, nullptr) << "root made at step 3";
        }
    }
    EXPECT_EQ(platform->calls.size() >= 2 && platform->calls[0] == "request android.permission.READ_EXTERNAL_STORAGE",
              true);

    // The road builder's preloads take the frames they need; the sky holds step 8.
    std::vector<int> seen{splash.Step()};
    // The limit of 600 frames turns a preload that never finishes into a failed check below
    // instead of an endless loop.
    for (int frame = 0; frame < 600 && splash.Step() != 8; ++frame) {
        Step();
        if (seen.back() != splash.Step()) seen.push_back(splash.Step());
    }
    // Only changes are recorded, as they stand at the end of a frame. Step 7 is missing because it
    // is passed within the same frame as a neighbour.
    EXPECT_EQ(seen, (std::vector<int>{5, 6, 8}));
    EXPECT_NEAR(splash.FillTarget(), 0.65f, 1e-4);
    EXPECT_EQ(splash.SceneLoad(), nullptr) << "no scene load while the sky loads";
    Step(3);
    EXPECT_EQ(splash.Step(), 8);
    skyLoading = false;
    Step();
    EXPECT_EQ(splash.Step(), 10) << "8, 9 and 10 in one frame";
    // The target is 0.7 plus 0.4 times the progress of the scene load, which has only just begun;
    // the tolerance allows a progress of up to 0.125.
    EXPECT_NEAR(splash.FillTarget(), 0.7f, 0.05f);

    EXPECT_EQ(calls, (std::vector<std::string>{"crash reporting", "sky -1"}));
    EXPECT_EQ(vg::ThemeInfo::GetThemePreference(), -1) << "the preferred theme is cleared at step 4";
    EXPECT_EQ(vg::Analytics::CurrentScreen(), std::optional<std::string>("Splash"));
    EXPECT_TRUE(vg::GameData::IsLoaded());
    ASSERT_NE(splash.SceneLoad(), nullptr);
    EXPECT_FALSE(splash.SceneLoad()->allowSceneActivation);
    EXPECT_EQ(vg::AdMediation::started, 1);
    EXPECT_EQ(vg::Global::instance->Owner().Name(), "Global");
    EXPECT_TRUE(Animation()->Enabled()) << "no age gate: the animation started at step 4";
}

TEST_F(Startup, TheGameSceneStaysHeldUntilTheAnimationEnds) {
    vg::Splash& splash = StartSplash();
    Animation()->speed = 0;  // the end event comes when the test says
    // Far longer than the 2.5 s animation, so only the missing end event can be holding the scene
    // back.
    RunFor(8);
    ASSERT_EQ(splash.Step(), 10);
    ASSERT_NE(splash.SceneLoad(), nullptr);
    // A load that may not activate stops at 0.9 and does not report itself done.
    EXPECT_NEAR(splash.SceneLoad()->Progress(), 0.9f, 1e-5) << "built and held";
    EXPECT_FALSE(splash.SceneLoad()->IsDone());
    EXPECT_EQ(ActiveScene(), "Splash");
    EXPECT_NEAR(splash.FillTarget(), 1.06f, 1e-4) << "0.7 + 0.4 x 0.9";
    // The target may exceed 1, here 0.7 + 0.36 = 1.06, but the fill shown is capped.
    EXPECT_LE(splash.Fill(), 1.0f);
    EXPECT_EQ(engine::SceneManager::backgroundLoadingPriority, engine::LoadPriority::High);

    vg::Global* root = vg::Global::instance;
    splash.Owner().SendMessage("LoadNextScene");  // the clip's end event
    Step();
    EXPECT_TRUE(splash.SceneLoad()->allowSceneActivation) << "allowed at the first step 10 after the event";
    EXPECT_EQ(engine::SceneManager::backgroundLoadingPriority, engine::LoadPriority::Normal);
    // Allowing activation does not switch scenes on the spot; the change needs further frames.
    Step(2);
    EXPECT_EQ(ActiveScene(), "Game");
    EXPECT_EQ(SplashNow(), nullptr) << "the splash removes itself once the game scene has loaded";
    EXPECT_EQ(vg::Global::instance, root) << "the root survives";
    EXPECT_EQ(loaded, (std::vector<std::string>{"0 Splash", "1 Game"}));
}

TEST_F(Startup, TheAnimationEndsItselfAndTheGameSceneFollows) {
    StartSplash();
    ASSERT_NE(Animation(), nullptr);
    // Falls between the sound's start at 1.5 s and the animation's end at 2.5 s, so the sound is
    // playing and the game scene is not there yet.
    RunFor(2.2);
    auto* sound = engine::SceneObject::FindByName("Sound")->GetComponent<engine::AudioSource>();
    ASSERT_NE(sound, nullptr);
    EXPECT_NE(sound->clip, nullptr) << "the packaged splash sound";
    EXPECT_TRUE(sound->IsPlaying()) << "1.5 s after the animation started";
    EXPECT_EQ(loaded, (std::vector<std::string>{"0 Splash"})) << "the animation lasts 2.5 s";
    auto* bar = engine::SceneObject::FindByName("LoadingBar")->GetComponent<engine::ui::Image>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetType(), engine::ui::Image::Type::Filled);
    EXPECT_NEAR(bar->FillAmount(), SplashNow()->Fill(), 1e-6);
    // 0.25 x 2.2 gives 0.55, below the target by then, so it is the fill speed that shows here.
    // The tolerance of 0.03 stands for 0.12 s of start delay.
    EXPECT_NEAR(bar->FillAmount(), 0.25f * 2.2f, 0.03f) << "a quarter per second of game time";
    RunFor(1.5);
    EXPECT_EQ(loaded, (std::vector<std::string>{"0 Splash", "1 Game"}));
    EXPECT_NE(engine::SceneObject::FindByName("GameManager"), nullptr);
}

TEST_F(Startup, WithTheAgeGateShownTheAnimationAndAdsWaitForThePopup) {
    vg::AgeEntry::storedAge = 0;  // a first start
    vg::Splash& splash = StartSplash();
    // Longer than the whole animation, so it would have ended by now had it not been waiting for
    // the gate.
    RunFor(3);
    ASSERT_TRUE(vg::AgeEntry::CurrentlyShowing()) << "no stored age: the splash scene's gate shows";
    engine::SceneObject& gate = vg::AgeEntry::instance->Owner();
    // The sequence stops at 9, before the step that adds the scene load's share to the bar, which
    // is why target and fill stay at or below 0.7.
    EXPECT_EQ(splash.Step(), 9);
    EXPECT_LE(splash.FillTarget(), 0.7f);
    EXPECT_LE(splash.Fill(), 0.7f);
    EXPECT_FALSE(Animation()->Enabled());
    EXPECT_EQ(vg::AdMediation::started, 0);
    EXPECT_FALSE(gate.Find("Dialog/Options/0")->ActiveSelf()) << "no age chosen: nothing to confirm";

    auto* slider = gate.Find("Dialog/Content/Slider")->GetComponent<engine::ui::Slider>();
    // 15.9 must not round up to 16; 27.4 below then checks that the label follows the slider as
    // well.
    slider->SetValue(15.9f);
    EXPECT_EQ(vg::AgeEntry::instance->age, 15) << "whole years, toward zero";
    slider->SetValue(27.4f);
    EXPECT_EQ(gate.Find("Dialog/Content/Text")->GetComponent<engine::ui::Text>()->GetText(), "27");
    gate.Find("Dialog/Options/0")->GetComponent<engine::ui::Button>()->Press();  // the player answered
    RunFor(0.5);
    EXPECT_FALSE(vg::AgeEntry::CurrentlyShowing());
    EXPECT_EQ(vg::AgeEntry::GetPlayerAge(), 27);
    EXPECT_EQ(vg::AdMediation::started, 1);
    EXPECT_TRUE(Animation()->Enabled());
    EXPECT_GE(splash.Step(), 10);
    // The animation starts only after the answer, so its full length has to pass again before the
    // game scene appears.
    RunFor(3);
    EXPECT_EQ(ActiveScene(), "Game");
}

TEST_F(Startup, AStoredAgeOrAskingOffShowsNoPopup) {
    struct Case {
        bool ask;
        int age;
    } cases[] = {{true, 31}, {false, 0}};
    // The first case has an answer already; the second has none, which would open the gate if
    // asking were on. The gate is built by hand with its popup inactive, so an inactive popup
    // afterwards means TryToShow left it alone.
    for (auto c : cases) {
        vg::AgeEntry::askForAge = c.ask;
        vg::AgeEntry::storedAge = c.age;
        auto& gate = *engine::SceneObject::Create("AgeGate");
        auto* popup = engine::SceneObject::Create("Popup", &gate);
        popup->SetActive(false);
        gate.AddComponent<vg::AgeEntry>().popup = popup;
        EXPECT_FALSE(vg::AgeEntry::TryToShow()) << "ask " << c.ask << " age " << c.age;
        EXPECT_FALSE(popup->ActiveSelf());
        // Immediate, so no entry is left over for the next case or for the last check, which needs
        // there to be none.
        engine::SceneObject::DestroyImmediate(&gate);
    }
    EXPECT_FALSE(vg::AgeEntry::TryToShow()) << "no age entry at all";
}

TEST_F(Startup, TheSplashSoundPlaysOneAndAHalfSecondsAfterItStarted) {
    struct Case {
        double loadSeconds;
        double playsAfterStart;
    } cases[] = {{0.4, 1.5}, {2.0, 2.0}};
    // The sound starts at 1.5 s or when the clip has loaded, whichever is later: a load of 0.4 s
    // waits until 1.5, a load of 2.0 s plays at 2.0.
    for (auto c : cases) {
        auto media = std::make_unique<ScriptedMedia>();
        ScriptedMedia* m = media.get();
        vg::SplashMedia::Install(std::move(media));
        auto& object = *engine::SceneObject::Create("SoundSplash");
        auto& splash = object.AddComponent<vg::Splash>();  // no animator: the sound starts once
        double started = engine::Time::time;
        splash.StartAnimation();
        // The repeated call must change nothing: one clip is attached, and the time still counts
        // from the first call.
        splash.StartAnimation();
        EXPECT_EQ(m->requested, "Gruvel/SplashAudio");
        RunFor(c.loadSeconds);
        m->load->Complete();
        RunFor(3);
        EXPECT_EQ(m->attached, 1);
        EXPECT_NEAR(m->playedAt - started, c.playsAfterStart, 0.05) << "load of " << c.loadSeconds << " s";
        engine::SceneObject::DestroyImmediate(&object);
    }
}

TEST_F(Startup, AStepThatWaitsLongIsReportedOnceAndKeepsWaiting) {
    std::vector<std::string> warnings;
    // The sink writes to a local list, so it has to be removed before the test returns.
    engine::SetLogSink([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Warning) warnings.emplace_back(text);
    });
    auto never = std::make_shared<engine::ManualOperation>();
    vg::StartupServices::initCrashReporting = [&] { return never; };
    // The two seconds run below are four times this limit, so a warning repeated at each interval
    // would be seen more than once.
    vg::Splash::stallWarningSeconds = 0.5;
    vg::Splash& splash = StartSplash();
    RunFor(2);
    // The limit and the sink are put back before the assertions, because a failing ASSERT_EQ
    // leaves the test at once and would skip them.
    vg::Splash::stallWarningSeconds = 30;
    engine::SetLogSink(nullptr);
    EXPECT_EQ(splash.Step(), 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("step 0"), std::string::npos) << warnings[0];
    never->Complete();
    // Two frames: the first notices the finished operation while still at step 0, the second moves
    // on to step 1.
    Step(2);
    EXPECT_EQ(splash.Step(), 1);
}

TEST_F(Startup, LaterSceneChangesGoThroughTheBridge) {
    StartSplash();
    // Enough for the steps and the 2.5 s animation, so the launch is over before the route is
    // recorded anew.
    RunFor(4);
    ASSERT_EQ(ActiveScene(), "Game");
    loaded.clear();
    vg::BridgeScene::LoadNext(1);
    EXPECT_EQ(vg::BridgeScene::nextScene, 1);
    RunFor(1);
    EXPECT_EQ(loaded, (std::vector<std::string>{"2 Bridge", "1 Game"}));
    EXPECT_EQ(engine::SceneManager::backgroundLoadingPriority, engine::LoadPriority::Normal);

    // The run manager fades out first.
    loaded.clear();
    ASSERT_NE(vg::GameManager::instance, nullptr);
    // Takes the same way through the bridge, but only after a fade, so one frame later no scene
    // may have loaded.
    vg::GameManager::instance->GoToScene(1);
    Step();
    EXPECT_TRUE(loaded.empty()) << "still fading";
    RunFor(1);
    EXPECT_EQ(loaded, (std::vector<std::string>{"2 Bridge", "1 Game"}));
}

TEST_F(Startup, ASecondSplashRunFindsTheSaveAndTheRootInPlace) {
    StartSplash();
    RunFor(4);
    // Remembered to show that a second pass through the splash keeps the existing root and does
    // not replace it with a new object.
    vg::Global* root = vg::Global::instance;
    ASSERT_NE(root, nullptr);
    StartSplash();
    RunFor(4);
    EXPECT_EQ(vg::Global::instance, root);
    EXPECT_EQ(vg::AdMediation::started, 1) << "mediation starts once per process";
    // The second pass still runs the full route, even though the save and the root are already
    // there.
    EXPECT_EQ(loaded, (std::vector<std::string>{"0 Splash", "1 Game", "0 Splash", "1 Game"}));
}

TEST_F(Startup, AGameSceneWithoutASaveGoesBackThroughTheSplash) {
    // Enters the game scene directly, with no splash to load the save. The scene then sends the
    // player to scene 0 by itself, and the ordinary launch brings up the game a second time, now
    // with a save.
    engine::SceneManager::LoadScene(1);
    RunFor(5);
    EXPECT_EQ(loaded, (std::vector<std::string>{"1 Game", "0 Splash", "1 Game"}));
}
