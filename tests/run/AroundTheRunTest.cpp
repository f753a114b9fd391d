// Around a run: day and night, the head start, the intro cutscene, the menu road loop, the app
// going to the background, muting around ads and the revive's record.
#include <gtest/gtest.h>

#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "data/ThemeInfo.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Layers.h"
#include "engine/app/Engine.h"
#include "engine/input/Input.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Light.h"
#include "engine/resources/Template.h"
#include "engine/scene/Transform.h"
#include "run/CameraManager.h"
#include "engine/prefs/Prefs.h"
#include "engine/time/WallClock.h"
#include "missions/GruvelMissions.h"
#include "replay/GruvelReplayManager.h"
#include "run/Autopilot.h"
#include "run/Cutscene.h"
#include "world/WorldSection.h"
#include "run/IntroController.h"
#include "run/TimeScaleController.h"
#include "store/AdConfiguration.h"
#include "RunFixture.h"

namespace {

// Applies the lighting each frame as the screen in front does, whatever screen shows.
struct LightingProbe {
    int toNight = 0, toDay = 0;
    engine::Subscription sub;
    LightingProbe() {
        sub = vg::GameManager::DayNightChanged.Subscribe([this](bool night) { ++(night ? toNight : toDay); });
    }
};

TEST(DayNight, ALongRunCrossesToNightAndBackAtTheTimersOnce) {
    runtest::RunWorld run(4);
    ASSERT_TRUE(run.Launch());
    vg::GameManager& m = run.Manager();
    ASSERT_TRUE(vg::ThemeInfo::current() && vg::ThemeInfo::current()->alternateTheme);
    // Start by day, timer at zero, whatever the scene drew.
    m.day = m.dayTarget = true;
    m.daynight = 0;
    m.dayNightVel = 0;
    m.timeSinceLastThemeLightingChange = 0;
    m.firstThemeLightingChange = true;
    LightingProbe probe;
    double firstFlip = -1, secondFlip = -1;
    const double t0 = engine::Time::time;
    bool lastTarget = true;
    // Step the lighting directly: the run may crash meanwhile, the clock goes on.
    for (int i = 0; i < 60 * 100; ++i) {
        run.world->Step();
        if (m.dayTarget != lastTarget) {
            (firstFlip < 0 ? firstFlip : secondFlip) = engine::Time::time - t0;
            lastTarget = m.dayTarget;
        }
        if (secondFlip >= 0 && m.daynight < 0.01f) break;
    }
    // The first toggle comes just after 30 s of game time, the next 45 s later.
    EXPECT_NEAR(firstFlip, 30, 0.1);
    EXPECT_NEAR(secondFlip - firstFlip, 45, 0.1);
    EXPECT_EQ(probe.toNight, 1);
    EXPECT_EQ(probe.toDay, 1);
    EXPECT_FALSE(m.firstThemeLightingChange);
}

// An inspection run asked for by night starts by night and keeps it past both timers, and the
// road it builds is the one the same seed builds without it (the run's own draw is still made).
TEST(DayNight, AHeldLightStartsTheRunInItAndNeverChanges) {
    std::vector<std::string> unheld, held;
    for (bool hold : {false, true}) {
        runtest::RunWorld run(4);
        if (hold) vg::GameManager::heldDaylight = false;
        ASSERT_TRUE(run.Launch());
        vg::GameManager& m = run.Manager();
        ASSERT_TRUE(vg::ThemeInfo::current() && vg::ThemeInfo::current()->alternateTheme);
        for (vg::WorldSection* s = m.worldBuilder->GetFirstSection(); s; s = s->next.Get())
            (hold ? held : unheld).push_back(s->Owner().Name());
        if (!hold) continue;
        EXPECT_FALSE(m.day);
        LightingProbe probe;
        for (int i = 0; i < 60 * 80; ++i) run.world->Step();
        EXPECT_FALSE(m.dayTarget);
        EXPECT_FALSE(m.day);
        EXPECT_NEAR(m.daynight, 1, 1e-3f);
        EXPECT_EQ(probe.toNight + probe.toDay, 0);
    }
    EXPECT_EQ(held, unheld);
}

TEST(DayNight, ABlendOfExactlyPointEightRaisesNothingAndAThemeWithoutNightStaysDay) {
    runtest::RunWorld run(4);
    ASSERT_TRUE(run.Launch());
    vg::GameManager& m = run.Manager();
    auto theme = vg::ThemeInfo::current();
    ASSERT_TRUE(theme && theme->alternateTheme);
    LightingProbe probe;
    m.day = true;
    m.daynight = 0.8f;
    m.dayTarget = false;
    m.DayNightChangeFadeTime = 1e9f;  // the blend stays where it is
    m.dayNightVel = 0;
    engine::Time::deltaTime = 0;
    m.ApplyThemeLighting(theme.get());
    EXPECT_EQ(probe.toNight, 0);
    EXPECT_TRUE(m.day);
    vg::ThemeInfo dayOnly;
    m.daynight = 0.9f;
    m.ApplyThemeLighting(&dayOnly);
    EXPECT_EQ(m.daynight, 0);
    EXPECT_EQ(probe.toNight, 0);
}

TEST(DayNight, TheNightLightIsTheAlternateThemesAndTheBlendSitsBetween) {
    runtest::RunWorld run(4);
    ASSERT_TRUE(run.Launch());
    vg::GameManager& m = run.Manager();
    auto theme = vg::ThemeInfo::current();
    ASSERT_TRUE(theme && theme->alternateTheme && theme->overrideLighting && theme->alternateTheme->overrideLighting);
    auto* light = m.mainLight->GetComponent<engine::render::Light>();
    ASSERT_NE(light, nullptr);
    m.DayNightChangeFadeTime = 1e9f;
    m.dayNightVel = 0;
    m.daynight = 1;
    m.ApplyThemeLighting(theme.get());
    EXPECT_FLOAT_EQ(light->intensity, theme->alternateTheme->lightIntensity);
    m.daynight = 0;
    m.ApplyThemeLighting(theme.get());
    EXPECT_FLOAT_EQ(light->intensity, theme->lightIntensity);
    m.daynight = 0.5f;
    m.ApplyThemeLighting(theme.get());
    EXPECT_NEAR(light->intensity, (theme->lightIntensity + theme->alternateTheme->lightIntensity) / 2, 1e-4f);
}

TEST(DayNight, ARevivedSceneContinuesTheDayAndTheTimers) {
    {
        runtest::RunWorld run(4);
        ASSERT_TRUE(run.Launch());
        vg::GameManager& m = run.Manager();
        m.day = false;
        m.timeSinceLastThemeLightingChange = 12.5f;
        m.firstThemeLightingChange = false;
        m.ScheduleRevive();
        ASSERT_TRUE(vg::GameManager::reviving());
        EXPECT_FALSE(vg::GameManager::revive->day);
        EXPECT_FLOAT_EQ(vg::GameManager::revive->timeSinceLastThemeLightingChange, 12.5f);
        EXPECT_FALSE(vg::GameManager::revive->firstThemeLightingChange);
    }
}

// ---- head start ----

class HeadStart : public ::testing::TestWithParam<int> {};

TEST_P(HeadStart, LandsOnTheRoadAtEveryFrameRateAndPassesTenMetresASecond) {
    const int fps = GetParam();
    runtest::RunWorld::Reset();
    auto run = std::make_unique<runtest::RunWorld>(6);
    // Scheduled before the scene starts: the scene was loaded by the fixture, so set up the
    // manager's phase as its start does.
    ASSERT_TRUE(run->Launch());
    vg::GameManager& m = run->Manager();
    run->world->Clock().SetFrameTime(1.0 / fps);
    m.HeadStartLength = 400;
    vg::GameManager::HeadStartNow = 1;
    int ons = 0, offs = 0;
    auto sub = vg::GameManager::OnToggleHeadstart.Subscribe([&](bool on) { ++(on ? ons : offs); });
    double maxY = -1e9;
    run->RunWhile(60, [&] {
        maxY = std::max<double>(maxY, run->Body().Position().y);
        return vg::GameManager::HeadStartNow > 0 && !run->Car().crashed;
    });
    ASSERT_EQ(vg::GameManager::HeadStartNow, 0) << "still flying at " << fps << " fps";
    EXPECT_EQ(ons, 1);
    EXPECT_EQ(offs, 1);
    EXPECT_GT(maxY, 20);  // it flew high over the road
    EXPECT_GT(vg::GameData::travelledDistance, 400);
    EXPECT_FALSE(run->Body().IsKinematic());
    // Within the crash-check delay the vehicle rolls on the road faster than 10 m/s.
    bool fast = false;
    run->RunWhile(3, [&] {
        fast = fast || run->Speed() > 10;
        return !run->Car().crashed;
    });
    EXPECT_TRUE(fast) << fps << " fps";
    EXPECT_FALSE(run->Car().crashed) << fps << " fps";
}

INSTANTIATE_TEST_SUITE_P(FrameRates, HeadStart, ::testing::Values(10, 20, 30, 60, 120));

// ---- cutscene ----

struct CutsceneWorld {
    engine::testing::World world;
    vg::Cutscene* cut = nullptr;
    int ended = 0;
    engine::Subscription sub;
    CutsceneWorld(int shots, float duration, bool skippable) {
        vg::Cutscene::ResetForTests();
        // The preferences live in the world's fresh data folder.
        if (skippable) engine::Prefs::SetInt(vg::Cutscene::kSkippableKey, 1);
        else engine::Prefs::DeleteKey(vg::Cutscene::kSkippableKey);
        auto& o = world.Create("Cutscene");
        o.SetActive(false);
        cut = &o.AddComponent<vg::Cutscene>();
        for (int i = 0; i < shots; ++i) {
            vg::CutsceneShot shot;
            auto& set = world.Create("Shot" + std::to_string(i), &o);
            set.SetActive(false);
            auto& cam = world.Create("Cam", &set);
            shot.set = &set;
            shot.cameraXForm = &cam.GetTransform();
            shot.duration = duration;
            cut->shots.push_back(shot);
        }
        o.SetActive(true);
        sub = vg::Cutscene::onCutSceneEnded.Subscribe([this] { ++ended; });
    }
};

TEST(Cutscene, PlaysThroughOnceThenBecomesSkippable) {
    CutsceneWorld w(3, 0.5f, false);
    vg::GameManager::onStartCutScene.Raise();
    ASSERT_TRUE(w.cut->Playing());
    w.world.Step(5);
    // First time on the device: a tap does not skip.
    engine::Input::FeedTouchBegan(0, {10, 10});
    w.world.Step(2);
    engine::Input::FeedTouchEnded(0, {10, 10});
    w.world.Step(2);
    EXPECT_EQ(w.ended, 0);
    w.world.RunFor(2);
    EXPECT_EQ(w.ended, 1);
    EXPECT_TRUE(engine::Prefs::HasKey(vg::Cutscene::kSkippableKey));
    w.world.RunFor(2);
    EXPECT_EQ(w.ended, 1);
    engine::Input::Reset();
}

TEST(Cutscene, ASkipEndsItOnceAndTheShotsStop) {
    CutsceneWorld w(3, 1.0f, true);
    vg::GameManager::onStartCutScene.Raise();
    w.world.Step(3);
    // Holding a finger does not skip; lifting it does.
    engine::Input::FeedTouchBegan(0, {10, 10});
    w.world.Step(3);
    EXPECT_EQ(w.ended, 0);
    engine::Input::FeedTouchEnded(0, {10, 10});
    w.world.Step(2);
    EXPECT_EQ(w.ended, 1);
    for (auto& s : w.cut->shots) EXPECT_FALSE(s.set->ActiveSelf());
    w.cut->Skip();
    w.cut->CutsceneOver();
    w.world.RunFor(5);  // the natural end never comes after a skip
    EXPECT_EQ(w.ended, 1);
    engine::Input::Reset();
}

TEST(Cutscene, TimedItemsDueAtTheStartPlayInTheFirstFrame) {
    CutsceneWorld w(1, 1.0f, true);
    w.cut->shots[0].sounds.resize(3);
    w.cut->shots[0].sounds[2].timeToPlay = 0.5f;
    vg::GameManager::onStartCutScene.Raise();
    EXPECT_TRUE(w.cut->shots[0].sounds[0].played);
    EXPECT_TRUE(w.cut->shots[0].sounds[1].played);
    EXPECT_FALSE(w.cut->shots[0].sounds[2].played);
    w.world.RunFor(0.6);
    EXPECT_TRUE(w.cut->shots[0].sounds[2].played);
}

TEST(Cutscene, TheRunLaunchesOnceWhenTheGameSceneHasACutscene) {
    runtest::RunWorld run(8);
    vg::GameManager::playIntroInSessions = true;
    run.world->Step();  // the game scene is loaded; its start comes next frame
    ASSERT_FALSE(vg::GameManager::gameStarted);
    engine::Prefs::SetInt(vg::Cutscene::kSkippableKey, 1);
    // A cutscene in the scene before the start: the launch waits for its end.
    auto& o = run.world->Create("Cutscene");
    o.SetActive(false);
    auto& cut = o.AddComponent<vg::Cutscene>();
    vg::CutsceneShot shot;
    shot.duration = 1;
    cut.shots.push_back(shot);
    o.SetActive(true);
    int starts = 0;
    auto sub = vg::GameManager::onGameStarted.Subscribe([&] { ++starts; });
    run.world->Step(3);
    EXPECT_FALSE(vg::GameManager::gameStarted);
    EXPECT_TRUE(cut.Playing());
    cut.Skip();
    EXPECT_TRUE(vg::GameManager::gameStarted);
    run.world->RunFor(3);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(vg::CameraManager::instance.Get() != nullptr, true);
}

// The intro's shot from the driver's side is framed for a left-hand seat; a right-hand seat takes
// the rig's mirrored pose when the shot first shows, and a left-hand seat keeps the framing.
TEST(Cutscene, TheDriverSideShotCrossesOverForARightHandSeat) {
    for (bool rightHand : {false, true}) {
        SCOPED_TRACE(rightHand ? "right-hand seat" : "left-hand seat");
        runtest::RunWorld run(8);
        run.world->Step();
        engine::SceneObject* cutscene = engine::SceneObject::FindByName("Cutscene");
        ASSERT_NE(cutscene, nullptr);
        engine::SceneObject* shot = cutscene->Find("Shot0");
        ASSERT_NE(shot, nullptr);
        ASSERT_NE(shot->GetComponent<vg::CutsceneDriveSideSwitcher>(), nullptr);
        engine::Transform& cam = shot->Find("Camera")->GetTransform();
        const engine::Transform& rh = shot->Find("rh_xform")->GetTransform();
        const glm::vec3 left = cam.LocalPosition();
        EXPECT_LT(left.x, 0);
        EXPECT_NEAR(rh.LocalPosition().x, -left.x, 1e-4f);
        vg::Cutscene::rightHandDrive = rightHand;
        shot->SetActive(true);
        run.world->Step();
        const glm::vec3 now = cam.LocalPosition();
        if (rightHand) {
            EXPECT_NEAR(now.x, rh.LocalPosition().x, 1e-4f);
            EXPECT_NEAR(glm::dot(cam.LocalRotation(), rh.LocalRotation()) * glm::dot(cam.LocalRotation(), rh.LocalRotation()), 1, 1e-5f);
        } else {
            EXPECT_NEAR(now.x, left.x, 1e-4f);
        }
        shot->SetActive(false);
        vg::Cutscene::rightHandDrive = false;
    }
}

// ---- the menu road loop ----

TEST(MenuRoadLoop, NoSectionsOrOneSectionNeverBreaksIt) {
    struct Case {
        float endZ;
        int sections;
    } cases[] = {{0.4f, 0}, {500, 0}, {300, 1}, {100, 4}};
    for (const Case& c : cases) {
        engine::testing::World world;
        std::string error;
        auto section = engine::Template::Parse(
            R"({"name": "IntroRoadSection", "components": [{"type": "BoxCollider"}],
                "children": [{"name": "EndPoint", "transform": {"position": [0, 0, )" + std::to_string(c.endZ) + "]}}]}",
            "test", "IntroRoadSection", error);
        ASSERT_TRUE(section) << error;
        auto& car = world.Create("Car");
        auto& vehicle = car.AddComponent<vg::Vehicle>();
        auto& o = world.Create("Loop");
        o.SetActive(false);
        auto& loop = o.AddComponent<vg::IntroController>();
        loop.thisRoadSection = section;
        loop.roadTranslateSpeed = 50;
        o.SetActive(true);
        loop.vehicle = &vehicle;
        world.RunFor(10);
        ASSERT_EQ(static_cast<int>(loop.sections.size()), c.sections) << c.endZ;
        for (auto& link : loop.sections) {
            EXPECT_NE(link.nextSection.Get(), nullptr);
            // The ring stays within the loop's length while it slides.
            float z = link.mySection->GetTransform().LocalPosition().z;
            EXPECT_GE(z, -loop.roadHalfLength - 1.0f) << c.endZ;
            EXPECT_LE(z, loop.roadHalfLength + c.endZ + 1.0f) << c.endZ;
            EXPECT_FALSE(link.mySection->GetComponent<engine::BoxCollider>()->Enabled());
        }
        // Switching the loop off gives the sections their colliders back.
        o.SetActive(false);
        for (auto& link : loop.sections) EXPECT_TRUE(link.mySection->GetComponent<engine::BoxCollider>()->Enabled());
    }
}

// ---- the app in the background ----

TEST(Background, ANewSessionOnlyAfterMoreThanThirtyMinutes) {
    runtest::RunWorld run(3);
    ASSERT_TRUE(run.Launch());
    engine::DateTime base = engine::WallClock::UtcNow();
    auto away = [&](double minutes) {
        engine::WallClock::SetOverride([base] { return base; });
        run.world->Step();
        vg::AdConfiguration::lastAdTime = base;
        engine::WallClock::SetOverride([base, minutes] { return base + engine::TimeSpan::FromMinutes(minutes); });
        int before = vg::GruvelMissions::GetStat("sessions");
        engine::Engine::NotifyPause(false);
        return vg::GruvelMissions::GetStat("sessions") - before;
    };
    EXPECT_EQ(away(29), 0);
    EXPECT_EQ(away(30), 0);
    EXPECT_EQ(away(31), 1);
    engine::WallClock::ClearOverride();
}

TEST(Background, GoingAwayPausesOnlyTheGameScreen) {
    runtest::RunWorld run(3);
    ASSERT_TRUE(run.Launch());
    vg::GameManager& m = run.Manager();
    vg::HUDManager::GoToScreen(vg::HUDManager::Game);
    run.world->Step();
    ASSERT_FALSE(m.paused);
    engine::Engine::NotifyPause(true);
    EXPECT_TRUE(m.paused);
    engine::Engine::NotifyPause(false);
    // On the pause screen going away leaves the pause on.
    vg::HUDManager::GoToScreen(vg::HUDManager::Pause);
    run.world->Step();
    engine::Engine::NotifyPause(true);
    EXPECT_TRUE(m.paused);
}

TEST(Mute, ASecondMuteKeepsWhatTheFirstRememberedAndAPausedGameStaysPaused) {
    runtest::RunWorld run(3);
    ASSERT_TRUE(run.Launch());
    engine::Time::targetFrameRate = 60;
    vg::GameManager::MuteGame();
    EXPECT_EQ(engine::Time::targetFrameRate, 10);
    engine::Time::targetFrameRate = 25;
    vg::GameManager::MuteGame();
    vg::GameManager::UnmuteGame();
    EXPECT_EQ(engine::Time::targetFrameRate, 60);
    vg::TimeScaleController* t = vg::TimeScaleController::instance.Get();
    ASSERT_NE(t, nullptr);
    t->Pause();
    vg::GameManager::MuteGame();
    vg::GameManager::UnmuteGame();
    EXPECT_TRUE(t->isPaused());
}

TEST(SceneChange, ASecondChangeDuringTheFadeIsIgnored) {
    runtest::RunWorld run(3);
    ASSERT_TRUE(run.Launch());
    vg::GameManager& m = run.Manager();
    m.GoToScene(vg::GameManager::SELECTION_SCENE);
    EXPECT_TRUE(m.SceneChangePending());
    m.GoToScene(vg::GameManager::SHOP_SCENE);  // ignored
    EXPECT_TRUE(m.SceneChangePending());
}

}  // namespace

namespace {

// ---- revive ----

struct CrashSite {
    std::string name;
    int seed = 0;
    float distance = 0;
};

CrashSite SectionUnder(runtest::RunWorld& run) {
    CrashSite c;
    vg::WorldSection* s = vg::WorldBuilder::instance->GetSectionAtWorldZ(run.Body().Position().z);
    if (s) {
        c.name = s->BaseName();
        c.seed = s->generatedSeed;
    }
    c.distance = vg::GameData::travelledDistance;
    return c;
}

// The revived scene makes its vehicle at the start of the road like any other, builds the road
// out to the crash and puts the vehicle back on it; after the countdown it drives on from there.
TEST(Revive, PutsTheVehicleBackOnTheSectionOfTheCrashAlsoAfterWorldShifts) {
    // The road starts near z = -2000: a shift distance of 100 shifts the world every 100 m after
    // the first 2.1 km.
    for (float shiftAt : {0.0f, 100.0f}) {
        const float driveTo = shiftAt > 0 ? 2400.0f : 900.0f;
        // The first seed from 21 on whose road the autopilot drives that far.
        bool tested = false;
        for (int seed = 21; seed < 41 && !tested; ++seed) {
            runtest::RunWorld run(seed);
            vg::WorldBuilder::maxZDistance = shiftAt;  // 0: the packaged 25,000
            auto& session = run.world->Create("RunSession");
            session.AddComponent<vg::Autopilot>();
            ASSERT_TRUE(run.Launch());
            int shifts = 0;
            auto onShift = vg::WorldBuilder::OnZeroSections.Subscribe([&](float) { ++shifts; });
            run.RunWhile(150,
                         [&] { return vg::GameData::travelledDistance < driveTo && !run.Car().crashed; });
            if (run.Car().crashed) continue;
            tested = true;
            SCOPED_TRACE("seed " + std::to_string(seed));
            CrashSite before = SectionUnder(run);
            ASSERT_FALSE(before.name.empty());
            if (shiftAt > 0) { EXPECT_GE(shifts, 2); }
            // The game over's revive: keep the light, reload the scene.
            run.Manager().ScheduleRevive();
            vg::GruvelReplayManager::NotifyOnGameEnd();
            vg::GruvelReplayManager::DisableRecordingNextRun();
            const float distance = vg::GameData::travelledDistance;
            engine::SceneManager::LoadScene("Game");
            bool reloaded = false;  // the new scene's manager starts with no run
            run.RunWhile(5, [&] {
                reloaded = reloaded || !vg::GameManager::gameStarted;
                return !(reloaded && vg::GameManager::gameStarted);
            });
            ASSERT_TRUE(vg::GameManager::gameStarted);
            EXPECT_FALSE(vg::GameManager::reviving());
            EXPECT_EQ(vg::HUDManager::CurrentScreen(), vg::HUDManager::ReviveStart);
            EXPECT_NEAR(vg::GameData::travelledDistance, distance, 1.0f);
            // The respawn point stands at most a section behind the crash: it is the same section or
            // the one before it; look a little ahead of the vehicle for the crash's own section.
            bool found = false;
            for (float ahead = 0; ahead <= 160 && !found; ahead += 4) {
                vg::WorldSection* s =
                    vg::WorldBuilder::instance->GetSectionAtWorldZ(run.Body().Position().z + ahead);
                found = s && s->BaseName() == before.name && s->generatedSeed == before.seed;
            }
            if (!found) {
                std::string near;
                for (float ahead = -200; ahead <= 200; ahead += 20) {
                    vg::WorldSection* s =
                        vg::WorldBuilder::instance->GetSectionAtWorldZ(run.Body().Position().z + ahead);
                    near +=
                        (s ? s->BaseName() + ":" + std::to_string(s->generatedSeed) : std::string("-")) + " ";
                }
                ADD_FAILURE() << "body z " << run.Body().Position().z << " seed " << vg::WorldBuilder::rngSeed
                              << " near: " << near;
            }
            EXPECT_TRUE(found) << "shift at " << shiftAt << ": " << before.name << " seed " << before.seed;
            // The countdown, then on along the road: the distance grows from the crash's on.
            run.RunWhile(6, [&] { return vg::HUDManager::CurrentScreen() == vg::HUDManager::ReviveStart; });
            EXPECT_EQ(vg::HUDManager::CurrentScreen(), vg::HUDManager::Game);
            run.RunWhile(2, [&] { return !run.Car().crashed; });
            engine::RaycastHit below;
            EXPECT_TRUE(engine::Physics::Raycast(run.Body().Position() + glm::vec3(0, 1, 0), {0, -1, 0},
                                                 &below, 10, 1u << engine::Layers::NameToLayer("Ground"),
                                                 engine::QueryTriggerInteraction::Ignore))
                << "on the road, not beside it";
            EXPECT_GT(vg::GameData::travelledDistance, distance + 20);
        }
        vg::WorldBuilder::maxZDistance = 0;
        EXPECT_TRUE(tested) << "no seed from 21 to 40 drove " << driveTo << " m";
    }
}

}  // namespace
