// One launch of the whole game in a test process, as a player starts it: the process-wide state
// put back as a new process has it, the splash scene loaded from the build table, then the game
// root and the game scene as the start-up brings them. Tests tap it with the UI test kit.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/CoreFixtures.h"
#include "core/StartScreen.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/UiTestKit.h"
#include "screens/menu/FirstRunScreens.h"

namespace e2e {

struct GameLaunch {
    engine::testing::World world;
    engine::ui::UiTestKit kit{world};

    // `beforeStart` sets what this launch's test fixes (calendars, seeds) once the process-wide
    // state is fresh and before the splash scene loads.
    explicit GameLaunch(const std::string& dataDir, const std::function<void()>& beforeStart = {})
        : world(engine::testing::WorldOptions{.dataDir = dataDir}) {
        // As the player does: animators evaluate, and sounds play on the null device.
        engine::anim::Install();
        engine::audio::Install({.device = engine::audio::DeviceChoice::Null});
        vgtest::FreshProcess::Reset();
        vg::StartScreenServices::Reset();
        if (beforeStart) beforeStart();
        vg::RootPlatform::Install(std::make_unique<vgtest::ScriptedPlatform>());
        engine::SceneManager::LoadBuildTable();
        engine::SceneManager::LoadScene(0);
        Step();
    }
    void Step() {
        engine::BackgroundJobs::Drain();
        world.Step();
    }
    // Runs frames until `done` holds, at most `seconds` of unscaled time; false when it never did.
    bool RunUntil(double seconds, const std::function<bool()>& done) {
        double until = engine::Time::unscaledTime + seconds;
        while (!done()) {
            if (engine::Time::unscaledTime > until) return false;
            Step();
        }
        return true;
    }
    static std::string ActiveScene() {
        auto* s = engine::SceneManager::GetActiveScene();
        return s ? s->Name() : "";
    }
    static bool ChoosingDriver() {
        auto* s = vg::IdentitySelectionScreen::Instance.Get();
        return s && s->Showing();
    }
};

}  // namespace e2e
