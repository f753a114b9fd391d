/*
 * Turns a graphics level into renderer, timing and draw-distance settings, and lowers the level
 * when the measured frame rate is too low for it. Each update runs measure, step down, apply in
 * that order, sharing the level and the sample counters; applying does work only when the level
 * has changed. The level reached is stored and decides where the next launch starts. A debug
 * overlay listens to the two events raised on the way and shows the level and the last completed
 * average.
 */
#include "core/QualityManager.h"

#include "core/Global.h"
#include "engine/device/Device.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Format.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(QualityManager, "QualityManager");
ENGINE_REGISTER_COMPONENT(QualityDebugger, "QualityDebugger");

namespace {

// SettingsFor fills this by position, so the field order must match the rows there.
struct LevelSettings {
    float lodBias;
    int antiAliasing;
    int bones;
    engine::render::ShadowMode shadows;
    engine::render::ShadowResolution shadowResolution;
    int targetFrameRate;
    float fixedStep;
    float drawDistance;
    engine::render::AnisotropicFiltering anisotropic;
};

LevelSettings SettingsFor(QualityManager::Level level) {
    using engine::render::AnisotropicFiltering;
    using engine::render::ShadowMode;
    using engine::render::ShadowResolution;
    switch (level) {
        case QualityManager::Level::Poor:
            return {0.1f, 0, 1, ShadowMode::None, ShadowResolution::Low, 30, 1.0f / 30, 0.35f, AnisotropicFiltering::Disabled};
        case QualityManager::Level::Low:
            return {0.3f, 0, 2, ShadowMode::Hard, ShadowResolution::Low, 30, 1.0f / 30, 0.45f, AnisotropicFiltering::Disabled};
        case QualityManager::Level::Medium:
            return {0.7f, 0, 2, ShadowMode::Hard, ShadowResolution::Medium, 60, 1.0f / 30, 0.65f, AnisotropicFiltering::Disabled};
        case QualityManager::Level::High:
            return {0.9f, 0, 4, ShadowMode::Hard, ShadowResolution::High, 60, 1.0f / 60, 0.85f, AnisotropicFiltering::AsIs};
        default:  // Ultra and above
            return {1.0f, 2, 4, ShadowMode::HardAndSoft, ShadowResolution::High, 60, 1.0f / 60, 1.0f, AnisotropicFiltering::AsIs};
    }
}

}  // namespace

const char* QualityManager::LevelName(Level level) {
    switch (level) {
        case Level::Poor: return "Poor";
        case Level::Low: return "Low";
        case Level::Medium: return "Medium";
        case Level::High: return "High";
        case Level::Ultra: return "Ultra";
        default: return "Invalid";
    }
}

// Each non-zero threshold lies one below the target average of its level, for example 39 against
// 40 for High. The comparison is strict: an average of 39 keeps High and 38 drops it to Medium.
int QualityManager::StepDownThreshold(Level level) {
    switch (level) {
        case Level::Low: return 19;
        case Level::Medium: return 39;
        case Level::High: return 39;
        case Level::Ultra: return 49;
        default: return 0;
    }
}

int QualityManager::GetTargetAverageFPS() const {
    switch (level) {
        case Level::Poor:
        case Level::Low: return 20;
        case Level::Medium:
        case Level::High: return 40;
        case Level::Ultra: return 50;
        default: return 0;
    }
}

QualityManager* QualityManager::Create() {
    if (!Global::instance) return nullptr;
    if (instance) return instance;
    auto& manager = Global::instance->Owner().AddComponent<QualityManager>();
    // Published before Init, because Init raises onRefresh and the overlay's handler looks the
    // manager up through `instance`.
    instance = &manager;
    manager.Init();
    return instance;
}

QualityManager::Level QualityManager::LoadLevel() {
    std::string stored = engine::Prefs::GetString(kPreference);
    size_t dollar = stored.find('$');
    // The stored form is version, "$", level name. A missing value, a missing "$" or another
    // version's prefix starts at Ultra.
    if (stored.empty() || dollar == std::string::npos || stored.compare(0, dollar, engine::Device::AppVersion()) != 0) {
        return Level::Ultra;
    }
    // One level above the stored one gives a device another chance. With "Low" stored, the launch
    // starts at Medium and Apply stores "Medium"; if no window falls short, the following launch
    // starts at High.
    std::string name = stored.substr(dollar + 1);
    if (name == "Poor") return Level::Low;
    if (name == "Low") return Level::Medium;
    if (name == "Medium") return Level::High;
    return Level::Ultra;
}

void QualityManager::Init() {
    level = LoadLevel();
    ResetFPS();
    // The average is zero after the reset, so the frame-rate rule cannot fire here; what remains
    // is the low-memory rule, which forces Poor before the first Apply.
    StepDown();
    Apply();
}

void QualityManager::ResetFPS() {
    fpsSampledFrames = 0;
    fpsSampledTime = 0;
    averageFramerate = 0;
}

void QualityManager::Update() { Step(engine::Time::unscaledDeltaTime); }

void QualityManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void QualityManager::Step(float unscaledDeltaTime) {
    Measure(unscaledDeltaTime);
    StepDown();
    Apply();
}

void QualityManager::Measure(float dt) {
    // While measuring is off the average is held at zero, which StepDown takes as no measurement.
    // The last completed average stays readable.
    if (!processFramerate) {
        ResetFPS();
        return;
    }
    if (fpsSampledTime < kWindowSeconds) {
        // A long frame counts as at most 0.2 s, so a 3 s stall still adds one frame but only 0.2 s
        // to the window and cannot drag the average down on its own.
        fpsSampledTime += std::min(dt, kMaxFrameSeconds);
        ++fpsSampledFrames;
    }
    if (fpsSampledTime >= kWindowSeconds) {
        // The cast cuts the fraction off: 194 frames in 5 s are 38.8 and become 38, which is below
        // the threshold of High, while 195 frames give exactly 39 and are not.
        averageFramerate = static_cast<int>(static_cast<float>(fpsSampledFrames) / fpsSampledTime);
        lastAverageFramerate = averageFramerate;
        onRefreshFPS();
        // The counters restart but the average stays. Zero frames together with a positive average
        // tell StepDown, called next in the same step, that a window has just closed.
        fpsSampledFrames = 0;
        fpsSampledTime = 0;
    }
}

void QualityManager::StepDown() {
    // Checked on every step, so a level set from outside returns to Poor on such a device.
    if (Global::LowMemoryDevice()) {
        level = Level::Poor;
        return;
    }
    if (level >= Level::Low && level <= Level::Ultra && fpsSampledFrames == 0 && averageFramerate > 0 &&
        averageFramerate < StepDownThreshold(level)) {
        level = static_cast<Level>(static_cast<int>(level) - 1);
        // Clears the average too, so one slow window costs one level and the new level is judged
        // on a full window of its own.
        ResetFPS();
    }
}

void QualityManager::Apply() {
    // Runs every frame, so unchanged levels leave here. The Invalid start value lets the first
    // call through.
    if (level == levelLastProcessed) return;
    LevelSettings s = SettingsFor(level);
    if (auto* render = engine::render::RenderSystem::Instance()) {
        engine::render::QualitySettings& q = render->quality;
        q.lodBias = s.lodBias;
        q.msaaSamples = std::max(1, s.antiAliasing);  // 1: one sample, no multisampling
        q.maxBonesPerVertex = s.bones;
        q.shadows = s.shadows;
        q.shadowResolution = s.shadowResolution;
        // AsIs leaves the filtering the renderer already holds, as set by the packaged settings or
        // an earlier level.
        if (s.anisotropic != engine::render::AnisotropicFiltering::AsIs) q.anisotropic = s.anisotropic;
    }
    engine::Time::targetFrameRate = s.targetFrameRate;
    engine::Time::fixedDeltaTime = s.fixedStep;
    cameraDrawDistance = s.drawDistance;
    onRefresh();
    levelLastProcessed = level;
    engine::Prefs::SetString(kPreference, engine::Device::AppVersion() + "$" + LevelName(level));
}

// ---- the overlay ----

void QualityDebugger::Activate() {
    // Set before the object is activated, since OnEnable switches the object off again while the
    // flag is false.
    debugMode = true;
    if (!instance) return;
    instance->Owner().SetActive(true);
    if (auto* canvas = instance->GetComponent<engine::ui::Canvas>()) canvas->sortingOrder = 5;
    instance->Refresh();
}

void QualityDebugger::DeActivate() {
    debugMode = false;
    if (!instance) return;
    instance->refresh.Reset();
    instance->refreshFps.Reset();
    instance->Owner().SetActive(false);
}

void QualityDebugger::Awake() {
    instance = this;
    // Only an object without a parent is registered to outlive scene loads; a child is left to its
    // parent.
    if (!Owner().Parent()) engine::SceneObject::KeepAcrossLoads(&Owner());
}

void QualityDebugger::OnEnable() {
    if (!debugMode) {
        Owner().SetActive(false);
        return;
    }
    if (auto* t = Owner().Find("Text")) t->SetActive(true);
    // The handlers capture `this`, so the subscriptions are held only while the overlay is enabled
    // and are released on disable and on destruction.
    refresh = QualityManager::onRefresh.Subscribe([this] { Refresh(); });
    refreshFps = QualityManager::onRefreshFPS.Subscribe([this] { Refresh(); });
    Refresh();
}

void QualityDebugger::OnDisable() {
    refresh.Reset();
    refreshFps.Reset();
}

void QualityDebugger::OnDestroy() {
    refresh.Reset();
    refreshFps.Reset();
    if (instance == this) instance = nullptr;
}

void QualityDebugger::Refresh() {
    QualityManager* manager = QualityManager::instance;
    if (!manager) return;
    // Looked up once and then cached; until the child is found, each refresh tries again.
    if (!text) {
        if (auto* child = Owner().Find("Text")) text = child->GetComponent<engine::ui::Text>();
    }
    if (!text) return;
    text->SetText(engine::Format("Graphics = {0}\nFPS = {1}", QualityManager::LevelName(manager->level),
                                 manager->GetLastFrameRate()));
}

}  // namespace vg
