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


StartupServices::Operation StartupServices::InitCrashReporting() {
    if (initCrashReporting) return initCrashReporting();
    if (TavrelCrashReporting::bInited()) return nullptr;
    return TavrelCrashReporting::InitSystem();
}

void StartupServices::CreateGameRoot() {
    if (createGameRoot) {
        createGameRoot();
        return;
    }
    GruvelGlobal::Create();
}

void StartupServices::LoadSky(int theme, bool async) {
    if (loadSky) {
        loadSky(theme, async);
        return;
    }
    SkyboxRenderer::LoadFromResources(theme, async);
}

bool StartupServices::SkyLoadInProgress() {
    return skyLoadInProgress ? skyLoadInProgress() : SkyboxRenderer::asyncLoadInProgress;
}
void StartupServices::InitGameAnalytics() {
    if (initGameAnalytics) {
        initGameAnalytics();
        return;
    }
    auto& gameAnalytics = platform::Services::Get<platform::GameAnalytics>();
    if (!gameAnalytics.IsInitialised()) gameAnalytics.Initialise();
}
void StartupServices::StartDeepLinks() {
    if (startDeepLinks) {
        startDeepLinks();
    } else {
        DeepLinks::Start();
    }
}
void StartupServices::ResumeDeepLinks() {
    if (resumeDeepLinks) {
        resumeDeepLinks();
    } else {
        DeepLinks::ResumeApplication();
    }
}

}  // namespace vg
