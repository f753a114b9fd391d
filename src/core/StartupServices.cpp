#include "core/StartupServices.h"

#include "core/Global.h"
#include "engine/scene/SceneObject.h"

namespace vg {

void StartupServices::Reset() {
    initCrashReporting = nullptr;
    createGameRoot = nullptr;
    loadSky = nullptr;
    skyLoadInProgress = nullptr;
    initGameAnalytics = nullptr;
    startDeepLinks = nullptr;
    resumeDeepLinks = nullptr;
    anyTouch = nullptr;
    clearUiSelection = nullptr;
}

StartupServices::Operation StartupServices::InitCrashReporting() {
    return initCrashReporting ? initCrashReporting() : nullptr;
}

void StartupServices::CreateGameRoot() {
    if (createGameRoot) {
        createGameRoot();
        return;
    }
    if (Global::instance) return;
    engine::SceneObject::Create("Global")->AddComponent<Global>();
}

void StartupServices::LoadSky(int theme, bool async) {
    if (loadSky) loadSky(theme, async);
}

bool StartupServices::SkyLoadInProgress() { return skyLoadInProgress && skyLoadInProgress(); }
void StartupServices::InitGameAnalytics() {
    if (initGameAnalytics) initGameAnalytics();
}
void StartupServices::StartDeepLinks() {
    if (startDeepLinks) startDeepLinks();
}
void StartupServices::ResumeDeepLinks() {
    if (resumeDeepLinks) resumeDeepLinks();
}
bool StartupServices::AnyTouch() { return anyTouch && anyTouch(); }
void StartupServices::ClearUiSelection() {
    if (clearUiSelection) clearUiSelection();
}

}  // namespace vg
