#pragma once

#include <string>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"

namespace engine::ui {
class Text;
}

namespace vg {

// Chooses one of five graphics levels, applies the renderer's quality settings for it, measures
// the frame rate in windows of 5 s and steps one level down when a window's average falls below
// the level's threshold. The level is kept per app version in the preference "QUALITY"; a new
// launch of the same version starts one level above it. The start-up creates it, measuring, for
// a game on a screen; headless sessions keep the packaged settings unless the debugger's
// frame-rate switch creates it.
//
// Renderer mapping: LOD bias, MSAA samples (of the offscreen frame), bones per vertex, shadow mode
// and resolution, anisotropic filtering, the target frame rate and the fixed physics step. The
// renderer keeps the shadow, bone and anisotropy knobs for back ends that use them.
class QualityManager : public engine::Component {
public:
    enum class Level { Poor = 0, Low = 1, Medium = 2, High = 3, Ultra = 4, Invalid = 5 };

    static constexpr const char* kPreference = "QUALITY";
    static constexpr float kWindowSeconds = 5;
    static constexpr float kMaxFrameSeconds = 0.2f;

    static inline QualityManager* instance = nullptr;
    static inline engine::Event<> onRefresh;     // after the settings were applied
    static inline engine::Event<> onRefreshFPS;  // after each completed window

    // Adds the manager to the app root's object (nothing without a root), publishes it and runs Init.
    static QualityManager* Create();
    void Init();

    Level level = Level::Ultra;
    Level levelLastProcessed = Level::Invalid;
    bool processFramerate = false;
    int fpsSampledFrames = 0;
    float fpsSampledTime = 0;
    int averageFramerate = 0;
    int lastAverageFramerate = 0;
    float cameraDrawDistance = 1;

    int GetLastFrameRate() const { return lastAverageFramerate; }
    int GetTargetAverageFPS() const;
    void ResetFPS();

    static const char* LevelName(Level level);
    // Average frames per second below which the level drops by one (0: never).
    static int StepDownThreshold(Level level);
    // The level a launch starts at from the stored preference.
    static Level LoadLevel();

    // One frame's work with the frame's unscaled time (the update calls it).
    void Step(float unscaledDeltaTime);

protected:
    void Update() override;
    void OnDestroy() override;

private:
    void Measure(float dt);
    void StepDown();
    void Apply();
};

// A small overlay with the graphics level and the measured frame rate (child "Text").
class QualityDebugger : public engine::Component {
public:
    static inline QualityDebugger* instance = nullptr;
    static constexpr const char* kTemplate = "Common/Debug/QualityDebugger";
    static inline bool debugMode = false;

    static void Activate();
    static void DeActivate();
    void Refresh();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::ui::Text* text = nullptr;
    engine::Subscription refresh, refreshFps;
};

}  // namespace vg
