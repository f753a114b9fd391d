/*
 * Answers platform questions for the rest of the game, keeps the answers that are costly to ask
 * for, and runs the app root's life cycle. Calls to the device go through whatever
 * RootPlatform::Current() returns, so installing another platform redirects them all at once. The
 * cached facts live in file-level variables that fill on first use and are emptied by ResetCaches.
 * Worker results come back through a semaphore that a routine on the root tests once a frame,
 * which needs Initialise to have set the instance first. Screen dimming and the activity indicator
 * are counted, so overlapping requests can nest.
 */
#include "core/Global.h"

#include <algorithm>

#include "core/StartupServices.h"
#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "platform/Services.h"
#include "platform/android/AndroidBridge.h"
#include "platform/review/UrlOpener.h"
#include "platform/share/ShareSheet.h"
#include "services/Analytics.h"
#include "services/CloudSettings.h"
#include "store/AdConfiguration.h"
#include "ui/Gamepad.h"

namespace vg {

namespace {
// Stays empty while the text resource is missing, so the next call looks for it again.
std::optional<std::string> resourceRoot;
int usingAndroidTV = -1;  // -1 not asked yet, 0 no, 1 yes
// Negative means not asked yet.
int sdkInt = -1;
// A flag of its own, because four zero margins are a valid answer on a screen without cut-outs.
bool haveSafeMargins = false;
std::array<float, 4> safeMargins{0, 0, 0, 0};
ScreenOrientation lastOrientation = ScreenOrientation::AutoRotation;

constexpr int kDefaultLowMemoryThreshold = 2048;
constexpr const char* kReadStorage = "android.permission.READ_EXTERNAL_STORAGE";
constexpr const char* kWriteStorage = "android.permission.WRITE_EXTERNAL_STORAGE";

// A local static is built on first use, so Install and Current work even if called while other
// statics are still being set up.
std::unique_ptr<RootPlatform>& InstalledPlatform() {
    static std::unique_ptr<RootPlatform> platform;
    return platform;
}
}  // namespace

// ---- the platform answers ----

int RootPlatform::CurrentModeType() {
    return platform::Services::Get<platform::AndroidBridge>().IsTelevision() ? kUiModeTypeTelevision : kUiModeTypeNormal;
}

// Everything but the three listed values is reported as LandscapeLeft, so callers get a definite
// orientation.
ScreenOrientation RootPlatform::Orientation() {
    switch (engine::Screen::Orientation()) {
        case engine::ScreenOrientation::Portrait: return ScreenOrientation::Portrait;
        case engine::ScreenOrientation::PortraitUpsideDown: return ScreenOrientation::PortraitUpsideDown;
        case engine::ScreenOrientation::LandscapeRight: return ScreenOrientation::LandscapeRight;
        default: return ScreenOrientation::LandscapeLeft;
    }
}

int RootPlatform::ScreenWidth() { return engine::Screen::Width(); }
int RootPlatform::ScreenHeight() { return engine::Screen::Height(); }

PixelRect RootPlatform::SafeArea() {
    engine::Rect r = engine::Screen::SafeArea();
    return {r.x, r.y, r.width, r.height};
}

int RootPlatform::SdkInt() { return platform::Services::Get<platform::AndroidBridge>().ApiLevel(); }

bool RootPlatform::HasPermission(const std::string& permission) {
    // The bridge knows one storage permission, which both storage permissions map to.
    if (permission.find("_EXTERNAL_STORAGE") == std::string::npos) return true;
    return platform::Services::Get<platform::AndroidBridge>().HasStoragePermission();
}

// The answer is dropped by the empty callback; a caller that needs it must ask HasPermission again
// later.
void RootPlatform::RequestPermission(const std::string& permission) {
    if (permission.find("_EXTERNAL_STORAGE") == std::string::npos) return;
    platform::Services::Get<platform::AndroidBridge>().RequestStoragePermission([](bool) {});
}

// The home intent is the one request with a counterpart here; others are logged and otherwise
// ignored.
void RootPlatform::StartIntent(const std::string& action, const std::string& category) {
    if (action == "android.intent.action.MAIN" && category == "android.intent.category.HOME") {
        platform::Services::Get<platform::AndroidBridge>().MoveTaskToBack();
    } else {
        engine::LogWarning("no desktop counterpart for the intent " + action);
    }
}

bool RootPlatform::OpenURL(const std::string& url) {
    // Addresses may come from server data: only the web and mail, never anything a program
    // could read as an option or a command, and no control characters.
    bool allowed = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("mailto:", 0) == 0;
    // The unsigned type matters: bytes of UTF-8 text above 0x7f would be negative in a signed char
    // and fail the first test. A space is 0x20 and is refused too.
    for (unsigned char c : url) allowed = allowed && c > 0x20 && c != 0x7f;
    if (!allowed) {
        engine::LogWarning("refused to open an address that is not http, https or mailto");
        return false;
    }
    platform::Services::Get<platform::UrlOpener>().Open(url);
    return true;
}

void RootPlatform::ShowShareSheet(const ShareRequest& request) {
    platform::Services::Get<platform::ShareSheet>().Show({request.imageFile, request.subject, request.text});
}

// Falls back to the plain RootPlatform when nothing was installed.
RootPlatform& RootPlatform::Current() {
    auto& platform = InstalledPlatform();
    if (!platform) platform = std::make_unique<RootPlatform>();
    return *platform;
}

// Destroys the previous platform, so a reference from Current() must not be kept across this call.
// Installing null brings the default back at the next Current().
void RootPlatform::Install(std::unique_ptr<RootPlatform> platform) { InstalledPlatform() = std::move(platform); }

// The two counters return to zero without a call to the platform, so a running spinner or a screen
// held awake keeps its state.
void Global::ResetCaches() {
    resourceRoot.reset();
    usingAndroidTV = -1;
    sdkInt = -1;
    haveSafeMargins = false;
    safeMargins = {0, 0, 0, 0};
    lastOrientation = ScreenOrientation::AutoRotation;
    dimmerCounter = 0;
    activityIndicatorCounter = 0;
}

// ---- life cycle ----

void Global::Initialise() {
    // From here on waiters, After and GoToStore have a root to work with.
    instance = this;
    // The root must outlive scene loads, or the routines running on it would be lost with the old
    // scene.
    engine::SceneObject::KeepAcrossLoads(&Owner());
    RootPlatform::Current().SetSpinnerStyleSmall();
    StartupServices::StartDeepLinks();
    // The handler captures nothing of this object; it passes the engine's notice on to the static
    // event. The subscription is kept so that Shutdown can end it.
    lowMemorySubscription = engine::Engine::onLowMemory.Subscribe([] {
        if (lowMemory.HasListeners()) lowMemory.Raise();
    });
}

void Global::Shutdown() {
    // A root that has already been replaced must not clear its successor's pointer.
    if (instance == this) instance = nullptr;
    lowMemorySubscription.Reset();
}

void Global::Tick() {
    CloudSettings::Refresh();
    AdConfiguration::Refresh();
    // A controller or the keyboard holds the selection it navigates; only touch screens lose it.
    if (autoDeselectWhenNotTouching && engine::Input::TouchCount() == 0 && !Gamepad::UsingGamepadOrKeyboard()) {
        if (auto* events = engine::ui::EventSystem::Current()) {
            if (events->CurrentSelectedGameObject()) events->SetSelectedGameObject(nullptr);
        }
    }
}

// Android may end a paused app without a quit message, so pending analytics are sent on here as
// well as in OnApplicationQuit.
void Global::OnApplicationPause(bool paused) {
    if (paused) {
        Analytics::Flush();
    } else {
        StartupServices::ResumeDeepLinks();
    }
}

void Global::OnApplicationQuit() { Analytics::Flush(); }

// The action text is not used; the same step runs here as on a return from pause.
void Global::OnNewIntent(const std::string&) { StartupServices::ResumeDeepLinks(); }

void Global::AndroidQuit() {
    // Sends the app to the home screen without ending it.
    RootPlatform::Current().StartIntent("android.intent.action.MAIN", "android.intent.category.HOME");
}

// ---- hooks ----

void Global::MuteGame(const std::string&) {}
void Global::UnmuteGame(const std::string&) {}
std::optional<std::vector<std::string>> Global::GetAdditionalCommonTranslationFiles() { return std::nullopt; }
std::optional<std::vector<std::string>> Global::GetAdditionalTranslationFiles() { return std::nullopt; }
// Zero stands for no value of its own, which LowMemoryThreshold turns into 2048.
int Global::lowMemoryThreshold_() { return 0; }
// An empty address turns GoToStore into a no-op.
std::string Global::GetStoreURL() { return ""; }

// ---- waiters ----

Global::Waiter Global::CreateWaiter(std::function<void()> callback, engine::RoutineHandle* routine) {
    // Starts at 0, so the routine's tests fail until ReleaseWaiter adds the single permit.
    auto waiter = std::make_shared<engine::Semaphore>(0, 1);
    // Without a root the semaphore can still be released, but the callback will not run.
    if (!instance) return waiter;
    auto handle = instance->StartRoutine(WaitOnHandle(waiter, std::move(callback)));
    if (routine) *routine = handle;
    return waiter;
}

void Global::ReleaseWaiter(const Waiter& waiter) {
    if (waiter) waiter->Release();
}

// Both parameters are taken by value because the routine lives on after CreateWaiter has returned.
engine::Routine Global::WaitOnHandle(Waiter waiter, std::function<void()> callback) {
    // The first test runs inside CreateWaiter, before any worker can have been handed the work,
    // so the callback always comes at a later frame's test.
    while (!waiter->TryWait()) co_await engine::NextFrame{};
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
    if (usingAndroidTV < 0) {
        int mode = RootPlatform::Current().CurrentModeType();  // a failure propagates, nothing cached
        usingAndroidTV = mode == RootPlatform::kUiModeTypeTelevision ? 1 : 0;
    }
    return usingAndroidTV == 1;
}

int Global::GetSDKInt() {
    if (sdkInt < 0) sdkInt = RootPlatform::Current().SdkInt();
    return sdkInt;
}

// For a 2400 x 1080 screen with a safe area at x 100, y 0, sized 2200 x 1060, the right margin is
// 2400 - (2200 + 100) = 100 and the top one 1080 - (1060 + 0) = 20.
const std::array<float, 4>& Global::GetSafeMargins() {
    RootPlatform& platform = RootPlatform::Current();
    ScreenOrientation orientation = platform.Orientation();
    if (haveSafeMargins && orientation == lastOrientation) return safeMargins;
    PixelRect safe = platform.SafeArea();
    float width = float(platform.ScreenWidth());
    float height = float(platform.ScreenHeight());
    safeMargins = {
        safe.x,
        width - (safe.width + safe.x),
        safe.y,
        height - (safe.height + safe.y),
    };
    haveSafeMargins = true;
    lastOrientation = orientation;
    return safeMargins;
}

int Global::SystemMemorySize() { return engine::Device::TotalMemoryMB(); }

int Global::LowMemoryThreshold() {
    if (!instance) return kDefaultLowMemoryThreshold;
    int value = instance->lowMemoryThreshold_();
    return value > 0 ? value : kDefaultLowMemoryThreshold;
}

// A size of zero or less counts as unknown, not as low. With the default threshold 2048 MB is low
// and 2049 MB is not.
bool Global::LowMemoryDevice() {
    int size = SystemMemorySize();
    return size > 0 && size <= LowMemoryThreshold();
}

// ---- platform requests ----

void Global::Share(const std::string&, const std::string& subject, const std::string& text,
                   const std::string& imageFilePath) {
    // The overload without arguments gives an empty request, so skipped parts stay unset.
    ShareRequest request = Share();
    if (!imageFilePath.empty()) request.imageFile = imageFilePath;
    if (!subject.empty()) request.subject = subject;
    if (!text.empty()) request.text = text;
    RootPlatform::Current().ShowShareSheet(request);
}

void Global::GoToStore(const std::string& extra) {
    if (!instance) return;
    std::string url = instance->GetStoreURL();
    if (url.empty()) return;
    // Joined as it is; the caller brings any separator the address needs.
    if (!extra.empty()) url += extra;
    RootPlatform::Current().OpenURL(url);
}

void Global::RequestStoragePermissions() {
    RootPlatform& platform = RootPlatform::Current();
    if (!platform.HasPermission(kReadStorage)) platform.RequestPermission(kReadStorage);
    if (!platform.HasPermission(kWriteStorage)) platform.RequestPermission(kWriteStorage);
}

void Global::DisableScreenDimmer() {
    ++dimmerCounter;
    RootPlatform::Current().SetScreenNeverSleeps(true);
}

// After two disables the first enable sees 2 and leaves the screen awake; the second sees 1 and
// lets it sleep. A surplus enable keeps the count at 0 and repeats the request.
void Global::EnableScreenDimmer() {
    int before = dimmerCounter;
    if (dimmerCounter > 0) --dimmerCounter;
    if (before <= 1) RootPlatform::Current().SetScreenNeverSleeps(false);
}

// The spinner starts on the step from 0 to 1; nested calls just raise the count.
void Global::EnableActivityIndicator() {
    if (activityIndicatorCounter == 0) RootPlatform::Current().StartSpinner();
    ++activityIndicatorCounter;
}

void Global::DisableActivityIndicator() {
    int before = activityIndicatorCounter;
    if (activityIndicatorCounter > 0) --activityIndicatorCounter;
    if (before <= 1) RootPlatform::Current().StopSpinner();
}

// ---- element fades ----

engine::Routine Global::Fade(engine::SceneObject* element, float seconds, bool in) {
    // Held as a Ref, since the element may be destroyed between two frames; the loop then finds
    // null and ends.
    engine::Ref<engine::ui::CanvasGroup> group(element ? element->GetComponent<engine::ui::CanvasGroup>() : nullptr);
    if (!group) co_return;
    // The fade starts from its far end, whatever the alpha was before.
    group->alpha = in ? 0.0f : 1.0f;
    while (engine::ui::CanvasGroup* g = group.Get()) {
        // With 0.5 seconds and frames of 0.125 each pass moves alpha by 0.25, so a fade in takes
        // four passes. A duration of zero or less gives a step of 1 and ends in the first pass.
        float step = seconds > 0 ? engine::Time::unscaledDeltaTime / seconds : 1.0f;
        g->alpha = in ? std::min(g->alpha + step, 1.0f) : std::max(g->alpha - step, 0.0f);
        // Exact comparison works because the clamp above yields precisely 0 or 1 at the end.
        if (g->alpha == (in ? 1.0f : 0.0f)) co_return;
        co_await engine::NextFrame{};
    }
}

engine::Routine Global::FadeInElement(engine::SceneObject* element, float seconds) {
    return Fade(element, seconds, true);
}

engine::Routine Global::FadeOutElement(engine::SceneObject* element, float seconds) {
    return Fade(element, seconds, false);
}

}  // namespace vg
