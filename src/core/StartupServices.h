#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/routine/AsyncOperation.h"

namespace vg {

// Calls the start-up sequence and the app root make into online services and the world. The
// first call fills every empty slot with the real call named beside it (InstallDefaults), so the
// game runs on the real calls; a test fills the slots it fakes before. Main thread only.
struct StartupServices {
    using Operation = std::shared_ptr<engine::AsyncOperation>;  // nullptr: nothing to wait for

    // Crash reporting's start-up. Default: TavrelCrashReporting::InitSystem.
    static inline std::function<Operation()> initCrashReporting;
    // The game's root with all its services. Default: GruvelGlobal::Create.
    static inline std::function<void()> createGameRoot;
    // Default: SkyboxRenderer::LoadFromResources(theme, async, none) and SkyboxRenderer::asyncLoadInProgress.
    static inline std::function<void(int, bool)> loadSky;
    static inline std::function<bool()> skyLoadInProgress;
    // The game-analytics service's start. Default: GameAnalytics::Initialise (once).
    static inline std::function<void()> initGameAnalytics;
    // Deep links' start and resume. Default: DeepLinks::Start and DeepLinks::ResumeApplication.
    static inline std::function<void()> startDeepLinks;
    static inline std::function<void()> resumeDeepLinks;

    // Empties every slot (tests); the next call fills them with the real calls again.
    static void Reset();
    // Fills every empty slot with its real call.
    static void InstallDefaults();

    // The calls, through the slots.
    static Operation InitCrashReporting();
    static void CreateGameRoot();
    static void LoadSky(int theme, bool async);
    static bool SkyLoadInProgress();
    static void InitGameAnalytics();
    static void StartDeepLinks();
    static void ResumeDeepLinks();
};

}  // namespace vg
