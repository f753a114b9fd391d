#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/threads/Semaphore.h"

#include "core/RootPlatform.h"

namespace engine {
class SceneObject;
}  // namespace engine

namespace vg {

// The app root: one per process, on the persistent object "Global". Code that is not a component
// runs its frame-spanning routines here, and worker threads hand results back through its waiters.
class Global : public engine::Component {
public:
    static inline Global* instance = nullptr;

    // Raised on the platform's low-memory notice.
    static inline engine::Event<> lowMemory;
    static inline bool autoDeselectWhenNotTouching = true;

    // ---- delayed callbacks ----
    // Waits once, then calls back. Never calls back inside the call.
    template <class Wait>
    static engine::RoutineHandle After(Wait wait, std::function<void()> callback) {
        if (!instance) return {};
        return instance->StartRoutine(AfterRoutine(std::move(wait), std::move(callback)));
    }

    // ---- waiters: results of worker threads back on the main thread ----
    using Waiter = std::shared_ptr<engine::Semaphore>;
    static Waiter CreateWaiter(std::function<void()> callback, engine::RoutineHandle* routine = nullptr);
    static void ReleaseWaiter(const Waiter& waiter);  // any thread

    // ---- facts ----
    // The game's resource folder, from the text resource "ResourceRoot"; empty while missing.
    static std::optional<std::string> ResourceRoot();
    // Asked once through the Android bridge; a failing call throws and caches nothing.
    static bool UsingAndroidTV();
    static int GetSDKInt();
    // Unsafe margins in pixels: left, right, bottom, top; recomputed only after a rotation. The
    // cached array itself: read it, never change it.
    static const std::array<float, 4>& GetSafeMargins();
    static int SystemMemorySize();
    static int LowMemoryThreshold();
    static bool LowMemoryDevice();

    // ---- platform requests ----
    // Empty parts are left out of the sheet; `origin` is not used.
    static void Share(const std::string& origin, const std::string& subject, const std::string& text,
                      const std::string& imageFilePath);
    static ShareRequest Share() { return {}; }
    // Opens the root's store address with `extra` appended; nothing when the address is empty.
    static void GoToStore(const std::string& extra);
    static void RequestStoragePermissions();
    static void DisableScreenDimmer();
    static void EnableScreenDimmer();
    static void EnableActivityIndicator();
    static void DisableActivityIndicator();
    static int DimmerCounter() { return dimmerCounter; }
    static int ActivityIndicatorCounter() { return activityIndicatorCounter; }

    // Fades of the canvas group on the element itself, in unscaled time; the caller starts the
    // routine. An element without a canvas group is left alone.
    static engine::Routine FadeInElement(engine::SceneObject* element, float seconds);
    static engine::Routine FadeOutElement(engine::SceneObject* element, float seconds);

    // ---- messages the platform side sends to "Global" ----
    void OnNewIntent(const std::string& action);
    void AndroidQuit();

    // ---- hooks the game's root overrides, in their slot order ----
protected:
    // Creation, destruction and the per-frame step; a subclass runs the base part first.
    virtual void Initialise();
    virtual void Shutdown();
    virtual void Tick();

public:
    virtual void MuteGame(const std::string& reason);
    virtual void UnmuteGame(const std::string& reason);
    virtual std::optional<std::vector<std::string>> GetAdditionalCommonTranslationFiles();
    virtual std::optional<std::vector<std::string>> GetAdditionalTranslationFiles();
    virtual int lowMemoryThreshold_();
    virtual std::string GetStoreURL();

    // Clears the cached facts (tests).
    static void ResetCaches();

protected:
    void Awake() override { Initialise(); }
    void OnDestroy() override { Shutdown(); }
    void Update() override { Tick(); }
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    template <class Wait>
    static engine::Routine AfterRoutine(Wait wait, std::function<void()> callback) {
        co_await std::move(wait);
        callback();
    }
    static engine::Routine WaitOnHandle(Waiter waiter, std::function<void()> callback);
    static engine::Routine Fade(engine::SceneObject* element, float seconds, bool in);

    static inline int dimmerCounter = 0;
    static inline int activityIndicatorCounter = 0;
    engine::Subscription lowMemorySubscription;
};

}  // namespace vg
