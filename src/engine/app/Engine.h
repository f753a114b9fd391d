#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/app/EngineSystem.h"
#include "engine/event/Event.h"
#include "engine/time/Time.h"

namespace engine {

struct EngineOptions {
    std::vector<std::string> assetRoots;  // empty: the packaged and generated asset folders
    std::string dataDir;                  // empty: the user's data and cache folders
    bool headless = true;
    double frameTime = 1.0 / 60.0;  // of the virtual clock, headless
    float fixedDeltaTime = 0.02f;
    bool loadProjectSettings = true;  // layers and the scene build table
};

// The frame loop: one call of Frame() runs every phase of one frame in the engine's order.
class Engine {
public:
    static bool Init(const EngineOptions& options);
    static void Shutdown();
    static bool Initialised();
    static const EngineOptions& Options();

    static void Frame();

    static void SetClock(std::unique_ptr<FrameClock> clock);
    static FrameClock& Clock();

    static void AddSystem(std::shared_ptr<EngineSystem> system);
    template <class T>
    static T* GetSystem() {
        for (auto& s : Systems())
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    // Quitting: a window close, SIGTERM or the game asking.
    static void RequestQuit();
    static bool QuitRequested();

    // Platform notices, forwarded to every active component and to these events.
    static void NotifyPause(bool paused);
    static void NotifyFocus(bool focused);
    static void NotifyQuit();
    static void NotifyLowMemory();
    static inline Event<> onLowMemory;
    static inline Event<bool> onPause;
    static inline Event<> onQuit;

private:
    static std::vector<std::shared_ptr<EngineSystem>>& Systems();
};

}  // namespace engine
