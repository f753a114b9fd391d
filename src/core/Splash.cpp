#include "core/Splash.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/Global.h"
#include "core/ReadAhead.h"
#include "core/SplashMedia.h"
#include "core/StartupServices.h"
#include "core/TavrelExtensions.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/resources/Resources.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "missions/GruvelMissions.h"
#include "data/ThemeInfo.h"
#include "run/AudioManager.h"
#include "run/CrashEffect.h"
#include "run/GameManager.h"
#include "services/Analytics.h"
#include "store/AdMediation.h"
#include "store/AgeEntry.h"
#include "world/WorldBuilder.h"

namespace vg {

namespace {
using Clock = std::chrono::steady_clock;
std::optional<Clock::time_point> timerStart;
std::optional<Clock::time_point> timerStop;

std::unique_ptr<SplashMedia>& InstalledMedia() {
    static std::unique_ptr<SplashMedia> media;
    return media;
}

constexpr float kBarRate = 0.25f;        // fill per second of game time
constexpr double kSoundDelay = 1.5;      // seconds of game time from the sound's start to playing
}  // namespace

// The default media: the clip through the resources, played on the first audio source of the
// splash object or its descendants. The loading bar is the splash layout's "LoadingBar" image.
void SplashMedia::SetFill(engine::SceneObject& bar, float fill) {
    auto* image = bar.GetComponent<engine::ui::Image>();
    if (!image) return;
    // The image's kind cannot be written in scene data (its field name is taken by the component
    // type), so the bar makes itself a filled image here.
    if (image->GetType() != engine::ui::Image::Type::Filled) image->SetType(engine::ui::Image::Type::Filled);
    image->SetFillAmount(fill);
}

std::shared_ptr<engine::AsyncOperation> SplashMedia::LoadClip(const std::string& path) {
    if (!engine::Resources::Exists(path)) return nullptr;
    return engine::Resources::LoadAsync<engine::AudioClip>(path);
}

void SplashMedia::AttachClip(engine::SceneObject& splash, const std::shared_ptr<engine::AsyncOperation>& load) {
    auto request = std::dynamic_pointer_cast<engine::ResourceRequest<engine::AudioClip>>(load);
    auto* source = splash.GetComponentInChildren<engine::AudioSource>(true);
    if (source && request && request->Asset()) source->clip = request->Asset();
}

void SplashMedia::Play(engine::SceneObject& splash) {
    if (auto* source = splash.GetComponentInChildren<engine::AudioSource>(true)) source->Play();
}

SplashMedia& SplashMedia::Current() {
    auto& media = InstalledMedia();
    if (!media) media = std::make_unique<SplashMedia>();
    return *media;
}

void SplashMedia::Install(std::unique_ptr<SplashMedia> media) { InstalledMedia() = std::move(media); }

void Splash::Describe(engine::Fields<Splash>& f) {
    f.Field("nextScene", &Splash::nextScene);
    f.Field("animator", &Splash::animator);
    f.Operation("LoadNextScene", &Splash::LoadNextScene);
    f.Operation("StartAnimation", &Splash::StartAnimation);
}

ENGINE_REGISTER_COMPONENT(Splash, "Splash");

long long Splash::getTimer() {
    if (!timerStart) return 0;
    auto end = timerStop ? *timerStop : Clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - *timerStart).count();
}

void Splash::stopTimer() {
    if (timerStart && !timerStop) timerStop = Clock::now();
}

void Splash::Awake() {
    StartupServices::InitGameAnalytics();
    timerStart = Clock::now();
    timerStop.reset();
    if (auto* a = animator.Get()) a->SetEnabled(false);
    loadingBar = TavrelExtensions::FindChild(Owner(), "LoadingBar");
    if (auto* bar = loadingBar.Get()) SplashMedia::Current().SetFill(*bar, 0);
    engine::SceneObject::KeepAcrossLoads(&Owner());
    onSceneLoaded = engine::SceneManager::onSceneLoaded.Subscribe([this](engine::Scene& scene, engine::LoadSceneMode) {
        if (scene.BuildIndex() == 0) return;
        ReadAhead::Drop();  // the next scene is built and switched in: it holds what it took
        onSceneLoaded.Reset();
        engine::SceneObject::Destroy(&Owner());
    });
}

void Splash::Start() {
    Analytics::OpenScreen("Splash");
    StartRoutine(LoadSequence());
    StartRoutine(LoadingBar());
    StartRoutine(PrepareAhead());
}

engine::Routine Splash::PrepareAhead() {
    // The first two frames show the splash and its logo; the next ones are quiet.
    co_await engine::NextFrame{};
    co_await engine::NextFrame{};
    GruvelMissions::ParsePackagedAhead();
}

void Splash::OnDestroy() { onSceneLoaded.Reset(); }

void Splash::StartAnimation() {
    engine::Component* a = animator.Get();
    if (a && a->Enabled()) return;
    if (!a && soundStarted) return;  // no animator: the sound still starts once
    if (a) a->SetEnabled(true);
    soundStarted = true;
    StartRoutine(SplashSound());
}

void Splash::NoteWait(double since, bool& warned) const {
    if (warned || engine::Time::realtimeSinceStartup - since < stallWarningSeconds) return;
    warned = true;
    engine::LogWarning("start-up: step " + std::to_string(step) + " has waited more than " +
                       std::to_string(static_cast<int>(stallWarningSeconds)) + " s");
}

engine::Routine Splash::WaitWhile(std::function<bool()> busy) {
    // Waits without a limit, as every step does, but says so once when it takes long.
    double since = engine::Time::realtimeSinceStartup;
    bool warned = false;
    while (busy()) {
        NoteWait(since, warned);
        co_await engine::NextFrame{};
    }
}

namespace {
std::function<bool()> Pending(std::shared_ptr<engine::AsyncOperation> op) {
    return [op = std::move(op)] { return op && !op->IsDone(); };
}
}  // namespace

engine::Routine Splash::LoadSequence() {
    // 0: crash reporting first, so that a failure further on is reported.
    step = 0;
    engine::SceneManager::backgroundLoadingPriority = engine::LoadPriority::High;
    co_await WaitWhile(Pending(StartupServices::InitCrashReporting()));
    SetTarget(0.15f);
    co_await engine::NextFrame{};

    step = 1;
    Global::RequestStoragePermissions();
    SetTarget(0.15f);
    co_await engine::NextFrame{};

    step = 2;  // once per process
    GameManager::LoadSaveGame();
    SetTarget(0.25f);
    co_await engine::NextFrame{};

    step = 3;  // once per process
    StartupServices::CreateGameRoot();
    SetTarget(0.25f);
    co_await engine::NextFrame{};

    step = 4;
    if (!AgeEntry::TryToShow()) StartAnimation();
    ThemeInfo::SetThemePreference(-1);
    GameManager::ConfigureNextScene(true);
    SetTarget(0.3f);
    co_await engine::NextFrame{};

    step = 5;  // the road builder's section templates
    SetTarget(0.4f);
    // What the next scene names is read in the background from here on, while the splash shows.
    ReadAhead::Scene(nextScene);
    for (int e = CrashEffect::HamsterBall; e < CrashEffect::kEffectCount; ++e)
        ReadAhead::Template(CrashEffect::TemplatePath(static_cast<CrashEffect::Effect>(e)));
    {
        engine::RoutineHandle preload = StartRoutine(WorldBuilder::PreloadAsync(true));
        co_await WaitWhile([&preload] { return preload.IsRunning(); });
    }
    co_await engine::NextFrame{};

    step = 6;  // and its props
    SetTarget(0.6f);
    {
        engine::RoutineHandle preload = StartRoutine(WorldBuilder::PreloadPropsAsync(true));
        co_await WaitWhile([&preload] { return preload.IsRunning(); });
    }
    co_await engine::NextFrame{};

    // 7 to 10 follow in the same frame unless something holds them.
    step = 7;
    SetTarget(0.65f);
    StartupServices::LoadSky(-1, true);
    AudioManager::PreloadMusic();  // the run's tracks, read while the splash shows

    step = 8;
    co_await WaitWhile([] { return StartupServices::SkyLoadInProgress(); });
    SetTarget(0.7f);
    sceneLoad = engine::SceneManager::LoadSceneAsync(nextScene);
    sceneLoad->allowSceneActivation = false;

    step = 9;
    co_await WaitWhile([] { return AgeEntry::CurrentlyShowing(); });
    if (Global::instance && !Global::instance->GetComponent<AdMediation>()) {
        Global::instance->Owner().AddComponent<AdMediation>();
    }
    StartAnimation();

    step = 10;
    double since = engine::Time::realtimeSinceStartup;
    bool warned = false;
    while (!sceneLoad->IsDone()) {
        SetTarget(0.7f + 0.4f * sceneLoad->Progress());
        if (animComplete && !sceneLoad->allowSceneActivation) {
            engine::SceneManager::backgroundLoadingPriority = engine::LoadPriority::Normal;
            sceneLoad->allowSceneActivation = true;
        }
        NoteWait(since, warned);
        co_await engine::NextFrame{};
    }
    if (!sceneLoad->Error().empty()) engine::LogError("start-up: " + sceneLoad->Error());
    SetTarget(1);
}

engine::Routine Splash::LoadingBar() {
    while (fill < 1) {
        fill = std::min(fill + kBarRate * engine::Time::deltaTime, std::min(fillTarget, 1.0f));
        if (auto* bar = loadingBar.Get()) SplashMedia::Current().SetFill(*bar, fill);
        if (fill >= 1) break;
        co_await engine::NextFrame{};
    }
}

engine::Routine Splash::SplashSound() {
    double started = engine::Time::time;
    SplashMedia& media = SplashMedia::Current();
    auto root = Global::ResourceRoot();
    auto load = media.LoadClip(root.value_or("") + "/SplashAudio");
    while (load && !load->IsDone()) co_await engine::NextFrame{};
    media.AttachClip(Owner(), load);
    double took = engine::Time::time - started;
    if (took < kSoundDelay) co_await engine::Seconds{static_cast<float>(kSoundDelay - took)};
    media.Play(Owner());
}

}  // namespace vg
