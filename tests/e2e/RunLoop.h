// The whole game in a test process: the app root, a fresh profile, the autopilot on a session
// object kept across loads, the real game scene and its restart path. The end-to-end tests of
// runs in a row build on it; each keeps its own frame loop and checks. Its runs repeat on every
// execution: the road, the rotation of worlds and (through the profile's creation date on the
// fixed calendar, or a session) the engine's generator are seeded.
#pragma once

#include <memory>
#include <optional>

#include "core/Global.h"
#include "core/StartScreen.h"
#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "data/SeasonsBase.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/DateTime.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/testing/ScriptedAdNetwork.h"
#include "replay/GruvelReplayManager.h"
#include "run/Autopilot.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/HUDManager.h"
#include "services/CloudSettings.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"
#include "world/WorldHooks.h"

namespace e2e {

class RunLoop {
public:
    struct Options {
        // The wall clock from this date on, moving with the virtual clock; the real one if unset.
        std::optional<engine::DateTime> date;
        bool scriptedAds = false;  // a scripted ad network (`ads`), the ad state fresh
        int roadSeed = 1;          // the road of every run (a session seeds its runs itself)
    };

    explicit RunLoop(const Options& options) {
        vg::WorldBuilder::ResetStatics();
        vg::WorldHooks::Reset();
        vg::GenerationRules::ClearRulesCache();
        vg::Global::ResetCaches();
        vg::GameManager::ResetForTests();
        vg::HUDManager::ResetForTests();
        vg::GameOverServices::Reset();
        vg::GruvelReplayManager::revived = false;
        vg::SeasonsBase::ResetForTests();  // no season an earlier start-up loaded (its present would be due)
        // The worlds of the next levels come in the same order on every execution.
        vg::GruvelThemeInfo::ResetRotation();
        vg::GruvelThemeInfo::rotationSeed = 7;
        vg::WorldBuilder::rngSeed = options.roadSeed;
        world = std::make_unique<engine::testing::World>();
        engine::anim::Install();  // popups open and close through their animators, as in the player
        if (options.date) {
            const engine::DateTime start = *options.date;
            engine::WallClock::SetOverride([start] { return start + engine::TimeSpan::FromSeconds(engine::Time::unscaledTime); });
        }
        if (options.scriptedAds) {
            ads = std::make_shared<platform::ScriptedAdNetwork>();
            platform::Services::Set<platform::AdNetwork>(ads);
            vg::CloudSettings::Reset();
            vg::AdMediation::ResetForTests();
            vg::AdConfiguration::ResetForTests();
        }
    }

    ~RunLoop() {
        vg::GameData::current.reset();
        vg::AdMediation::ResetForTests();
        vg::AdConfiguration::ResetForTests();
        vg::AdMediation::rewardedUnit.clear();
        vg::InterstitialAd::interstitialAdUnitId.clear();
        vg::CloudSettings::Reset();
        platform::Services::Reset();
        engine::WallClock::ClearOverride();
        vg::GameManager::ResetForTests();
        vg::HUDManager::ResetForTests();
        vg::GruvelReplayManager::revived = false;
        vg::GameManager::revive.reset();
        vg::GruvelThemeInfo::rotationSeed.reset();
        vg::GruvelThemeInfo::ResetRotation();
        vg::StartScreen::quickStart = false;  // the last run's hub Play asked for a run at once
        vg::StartScreen::quickRestart = false;
        world.reset();
    }

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The app root and a fresh profile.
    engine::SceneObject& MakeAppRoot() {
        global = &world->Create("Global");
        global->AddComponent<vg::Global>();
        vg::GameData::current = std::make_unique<vg::GameData>();
        return *global;
    }

    // The session object with the autopilot; runs launch at once, on the profile made above.
    engine::SceneObject& MakeSession() {
        vg::GameManager::gameLoaded = true;
        vg::GameManager::startRunsAtOnce = true;
        session = &world->Create("RunSession");
        engine::SceneObject::KeepAcrossLoads(session);
        session->AddComponent<vg::Autopilot>();
        return *session;
    }

    void LoadGameScene() {
        engine::SceneManager::LoadBuildTable();
        engine::SceneManager::LoadScene("Game");
    }

    // One frame as the headless player runs it: background reads finish first, so the runs
    // depend on the frame count only, never on how busy the machine is.
    void Frame() {
        engine::BackgroundJobs::Drain();
        world->Step();
    }

    static vg::Vehicle* Vehicle() {
        vg::GameManager* m = vg::GameManager::instance.Get();
        return m ? m->playerVehicle.Get() : nullptr;
    }

    // Crashes the vehicle where it is once it has driven past `metres` with the run's screen up
    // (a revived run: once its countdown is over).
    static void CrashPast(float metres) {
        vg::Vehicle* v = Vehicle();
        if (v && vg::GameManager::gameStarted && !v->crashed && vg::GameData::travelledDistance > metres &&
            vg::HUDManager::CurrentScreen() == vg::HUDManager::Game) {
            auto& t = v->GetTransform();
            v->Crash(t.Position(), t.Rotation(), true, false);
        }
    }

    std::unique_ptr<engine::testing::World> world;
    engine::SceneObject* global = nullptr;
    engine::SceneObject* session = nullptr;
    std::shared_ptr<platform::ScriptedAdNetwork> ads;
};

}  // namespace e2e
