#include "core/Global.h"

#include "engine/app/Engine.h"
#include "engine/device/Device.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"

namespace vg {

namespace {
std::optional<std::string> resourceRoot;
int usingAndroidTV = -1;
int sdkInt = -1;
std::optional<std::array<float, 4>> safeMargins;
int lastOrientation = -1;

constexpr int kDefaultLowMemoryThreshold = 2048;
}  // namespace

void Global::ResetCaches() {
    resourceRoot.reset();
    usingAndroidTV = -1;
    sdkInt = -1;
    safeMargins.reset();
    lastOrientation = -1;
    dimmerCounter = 0;
    activityIndicatorCounter = 0;
}

// ---- life cycle ----

void Global::Initialise() {
    instance = this;
    engine::SceneObject::KeepAcrossLoads(&Owner());
    lowMemorySubscription = engine::Engine::onLowMemory.Subscribe([] {
        if (lowMemory.HasListeners()) lowMemory.Raise();
    });
}

void Global::Shutdown() {
    if (instance == this) instance = nullptr;
    lowMemorySubscription.Reset();
}

void Global::Tick() {}

void Global::OnApplicationPause(bool) {}
void Global::OnApplicationQuit() {}

void Global::OnNewIntent(const std::string&) {}
void Global::AndroidQuit() {}

// ---- hooks ----

void Global::MuteGame(const std::string&) {}
void Global::UnmuteGame(const std::string&) {}
std::optional<std::vector<std::string>> Global::GetAdditionalCommonTranslationFiles() { return std::nullopt; }
std::optional<std::vector<std::string>> Global::GetAdditionalTranslationFiles() { return std::nullopt; }
int Global::lowMemoryThreshold_() { return 0; }
std::string Global::GetStoreURL() { return ""; }

// ---- waiters ----

Global::Waiter Global::CreateWaiter(std::function<void()> callback, engine::RoutineHandle* routine) {
    auto waiter = std::make_shared<engine::Semaphore>(0, 1);
    if (!instance) return waiter;
    auto handle = instance->StartRoutine(WaitOnHandle(waiter, std::move(callback)));
    if (routine) *routine = handle;
    return waiter;
}

void Global::ReleaseWaiter(const Waiter& waiter) {
    if (waiter) waiter->Release();
}

engine::Routine Global::WaitOnHandle(Waiter waiter, std::function<void()> callback) {
    while (!waiter->TryWait()) co_await engine::NextFrame{};
    // The first test runs inside CreateWaiter, where a release cannot have happened yet unless the
    // worker was faster: even then the callback waits for a frame, never running inside the call.
    callback();
}

// ---- facts ----

std::optional<std::string> Global::ResourceRoot() {
    if (!resourceRoot) {
        if (auto text = engine::Resources::Load<engine::TextAsset>("ResourceRoot")) resourceRoot = text->Text();
    }
    return resourceRoot;
}

bool Global::UsingAndroidTV() {
    if (usingAndroidTV < 0) usingAndroidTV = 0;
    return usingAndroidTV == 1;
}

int Global::GetSDKInt() {
    if (sdkInt < 0) sdkInt = 30;
    return sdkInt;
}

const std::array<float, 4>& Global::GetSafeMargins() {
    static const std::array<float, 4> none{0, 0, 0, 0};
    if (!safeMargins) safeMargins = none;
    return *safeMargins;
}

int Global::SystemMemorySize() { return engine::Device::TotalMemoryMB(); }

int Global::LowMemoryThreshold() {
    if (!instance) return kDefaultLowMemoryThreshold;
    int value = instance->lowMemoryThreshold_();
    return value > 0 ? value : kDefaultLowMemoryThreshold;
}

bool Global::LowMemoryDevice() {
    int size = SystemMemorySize();
    return size > 0 && size <= LowMemoryThreshold();
}

// ---- platform requests ----

void Global::Share(const std::string&, const std::string&, const std::string&, const std::string&) {}

void Global::GoToStore(const std::string& extra) {
    if (!instance) return;
    std::string url = instance->GetStoreURL();
    if (url.empty()) return;
    if (!extra.empty()) url += extra;
}

void Global::RequestStoragePermissions() {}

void Global::DisableScreenDimmer() { ++dimmerCounter; }

void Global::EnableScreenDimmer() {
    if (dimmerCounter > 0) --dimmerCounter;
}

void Global::EnableActivityIndicator() { ++activityIndicatorCounter; }

void Global::DisableActivityIndicator() {
    if (activityIndicatorCounter > 0) --activityIndicatorCounter;
}

engine::Routine Global::FadeInElement(engine::SceneObject*, float) { co_return; }
engine::Routine Global::FadeOutElement(engine::SceneObject*, float) { co_return; }

}  // namespace vg
