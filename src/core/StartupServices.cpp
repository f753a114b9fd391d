/*
 * Sends start-up work through replaceable function slots, so a caller reaches whatever its slot
 * holds at that moment. The forwarding methods run InstallDefaults first, which fills only slots
 * that are still empty; a replacement therefore survives, and no forwarding method calls an empty
 * std::function, which would throw. The slots are static, shared by the whole process and not
 * locked.
 */
#include "core/StartupServices.h"

#include "core/Global.h"
#include "engine/scene/SceneObject.h"
#include "platform/Services.h"
#include "platform/analytics/GameAnalytics.h"
#include "services/DeepLinks.h"
#include "services/GruvelGlobal.h"
#include "services/TavrelCrashReporting.h"
#include "ui/Gamepad.h"
#include "world/look/SkyboxRenderer.h"

namespace vg {

void StartupServices::Reset() {
    initCrashReporting = nullptr;
    createGameRoot = nullptr;
    loadSky = nullptr;
    skyLoadInProgress = nullptr;
    initGameAnalytics = nullptr;
    startDeepLinks = nullptr;
    resumeDeepLinks = nullptr;
}

void StartupServices::InstallDefaults() {
    if (!initCrashReporting) {
        initCrashReporting = []() -> Operation {
            // Once crash reporting is up, a repeated call starts nothing and hands back a null
            // operation.
            if (TavrelCrashReporting::bInited()) return nullptr;
            return TavrelCrashReporting::InitSystem();
        };
    }
    if (!createGameRoot) createGameRoot = [] { GruvelGlobal::Create(); };
    if (!loadSky) loadSky = [](int theme, bool async) { SkyboxRenderer::LoadFromResources(theme, async); };
    // The flag is read at each call, not copied when the slot is filled, so polling sees it
    // change.
    if (!skyLoadInProgress) skyLoadInProgress = [] { return SkyboxRenderer::asyncLoadInProgress; };
    if (!initGameAnalytics) {
        initGameAnalytics = [] {
            // The service is looked up when the slot runs, so filling the slots does not need it
            // yet.
            auto& gameAnalytics = platform::Services::Get<platform::GameAnalytics>();
            if (!gameAnalytics.IsInitialised()) gameAnalytics.Initialise();
        };
    }
    if (!startDeepLinks) startDeepLinks = [] { DeepLinks::Start(); };
    if (!resumeDeepLinks) resumeDeepLinks = [] { DeepLinks::ResumeApplication(); };
}

StartupServices::Operation StartupServices::InitCrashReporting() {
    InstallDefaults();
    return initCrashReporting();
}

void StartupServices::CreateGameRoot() {
    InstallDefaults();
    createGameRoot();
}

void StartupServices::LoadSky(int theme, bool async) {
    InstallDefaults();
    loadSky(theme, async);
}

bool StartupServices::SkyLoadInProgress() {
    InstallDefaults();
    return skyLoadInProgress();
}

void StartupServices::InitGameAnalytics() {
    InstallDefaults();
    initGameAnalytics();
}

void StartupServices::StartDeepLinks() {
    InstallDefaults();
    startDeepLinks();
}

void StartupServices::ResumeDeepLinks() {
    InstallDefaults();
    resumeDeepLinks();
}

}  // namespace vg
