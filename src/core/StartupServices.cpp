#include "core/StartupServices.h"

#include "core/Global.h"
#include "engine/scene/SceneObject.h"
#include "platform/Services.h"
#include "platform/crash/CrashReporting.h"
#include "ui/Gamepad.h"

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

namespace {
// Done once a condition holds, tested once per frame.
class ConditionOperation : public engine::AsyncOperation {
public:
    explicit ConditionOperation(std::function<bool()> condition) : condition(std::move(condition)) {}
    bool Poll() override {
        if (!done && condition()) Finish();
        return done;
    }

private:
    std::function<bool()> condition;
};
}  // namespace

StartupServices::Operation StartupServices::InitCrashReporting() {
    if (initCrashReporting) return initCrashReporting();
    // Until the game's crash-reporting service is built: the platform's own, started here.
    auto& crash = platform::Services::Get<platform::CrashReporting>();
    if (crash.IsReady()) return nullptr;
    crash.Start();
    auto op = std::make_shared<ConditionOperation>([] { return platform::Services::Get<platform::CrashReporting>().IsReady(); });
    engine::AsyncOperation::Track(op);
    return op;
}

void StartupServices::CreateGameRoot() {
    if (createGameRoot) {
        createGameRoot();
        return;
    }
    if (Global::instance) return;
    engine::SceneObject::Create("Global")->AddComponent<Global>();
    Gamepad::Create();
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

}  // namespace vg
