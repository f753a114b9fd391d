/*
 * Stands in for the Android side of the game on any platform, answering from settings, the
 * engine's device data and SDL. Callbacks are posted through Dispatch instead of being run inside
 * the call, so callers meet the same ordering as with an asynchronous system. The toast is the one
 * piece of state that changes over time, counted down by a per-frame callback.
 */
#include "platform/android/AndroidBridge.h"

#include <SDL2/SDL.h>

#include "engine/device/Device.h"
#include "engine/input/Screen.h"
#include "engine/time/Time.h"
#include "platform/Dispatch.h"
#include "platform/Settings.h"
#include "platform/ui/PlatformOverlay.h"

namespace platform {

std::shared_ptr<AndroidBridge> AndroidBridge::MakeLocal() { return std::make_shared<LocalAndroidBridge>(); }

std::string LocalAndroidBridge::CurrentActivity() const { return engine::Device::PackageId() + ".GameActivity"; }

void LocalAndroidBridge::RunOnUiThread(std::function<void()> work) { Dispatch::Post(std::move(work)); }

// A TV box: the setting, or the player's --tv stand-in.
bool LocalAndroidBridge::IsTelevision() const { return Settings::Flag("/android/tv", false) || engine::Screen::TvMode(); }

int LocalAndroidBridge::ApiLevel() const { return Settings::Int("/android/apiLevel", 33); }

void LocalAndroidBridge::ShowToast(const std::string& text, bool longDuration) {
    PlatformOverlay::InstallIfWindowed();
    toast.text = text;
    toast.secondsLeft = Settings::Number(longDuration ? "/android/toastSeconds/long" : "/android/toastSeconds/short",
                                         longDuration ? 3.5 : 2.0);
    // One countdown serves all toasts. A toast shown while another is up replaces its text and
    // time, and the running callback carries on; a second callback would take the time off twice
    // per frame.
    if (ticking) return;
    ticking = true;
    std::weak_ptr<bool> live = alive;
    Dispatch::EveryFrame([this, live] {
        // The weak pointer expires with the bridge, so this test has to come before any use of
        // this.
        if (live.expired()) return false;
        // Unscaled time, so a toast still runs out while the game's time scale is zero. A 2.0
        // second toast at 0.5 seconds a frame ends on the fourth frame.
        toast.secondsLeft -= engine::Time::unscaledDeltaTime;
        if (toast.secondsLeft > 0) return true;
        toast = {};
        ticking = false;
        return false;
    });
}

void LocalAndroidBridge::MoveTaskToBack() {
    // Counted before the window checks, so headless runs can observe the request too.
    ++sentHome;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_MinimizeWindow(window);
}

bool LocalAndroidBridge::HasStoragePermission() const { return Settings::Flag("/android/storagePermission", true); }

void LocalAndroidBridge::RequestStoragePermission(std::function<void(bool)> done) {
    // Read at the time of the request, so the posted answer does not change if the setting does.
    // An empty callback is allowed and skipped.
    bool granted = HasStoragePermission();
    Dispatch::Post([done, granted] {
        if (done) done(granted);
    });
}

std::string LocalAndroidBridge::LocaleCountry() const { return engine::Device::LocaleCountry(); }

void LocalAndroidBridge::GetAdvertisingId(std::function<void(const std::string&, bool)> done) {
    // The setting has the opposite sense to the flag passed on: limiting switched on means
    // tracking is false.
    bool tracking = !Settings::Flag("/android/limitAdTracking", false);
    // With tracking limited the id reads as zeros, as on the phone.
    std::string id = tracking ? Settings::String("/android/advertisingId") : "00000000-0000-0000-0000-000000000000";
    Dispatch::Post([done, id, tracking] {
        if (done) done(id, tracking);
    });
}

}  // namespace platform
