/*
 * Forwards Android-style calls to the platform bridge, which is looked up in Services on each use.
 * The current activity is fetched on first demand and kept in a function-local static; toasts go
 * through it to reach the UI thread. Going home builds a launcher intent and hands it to
 * startActivity, which accepts that one form.
 */
#include "core/Android.h"

#include <optional>
#include <stdexcept>

#include "platform/Services.h"
#include "platform/android/AndroidBridge.h"

namespace android {

namespace {

constexpr const char* kActionMain = "android.intent.action.MAIN";
constexpr const char* kCategoryHome = "android.intent.category.HOME";

platform::AndroidBridge& Bridge() { return platform::Services::Get<platform::AndroidBridge>(); }

std::optional<app::Activity>& Cached() {
    static std::optional<app::Activity> activity;
    return activity;
}

}  // namespace

void content::Context::startActivity(const Intent& intent) const {
    // The match is exact: a second category beside the home one makes the call throw.
    bool home = intent.action == kActionMain && intent.categories.size() == 1 && intent.categories[0] == kCategoryHome;
    if (!home) throw std::runtime_error("no activity found to handle the intent " + intent.action);
    Bridge().MoveTaskToBack();
}

const app::Activity& app::Activity::current() {
    auto& cached = Cached();
    if (!cached) {
        std::string reference = Bridge().CurrentActivity();
        // Thrown before the cache is filled, so the next call asks the bridge again.
        if (reference.empty()) throw std::runtime_error("the player has no current activity");
        cached.emplace(std::move(reference));
    }
    return *cached;
}

void app::Activity::ResetForTests() { Cached().reset(); }

void app::Activity::runOnUiThread(std::function<void()> action) const {
    if (action) Bridge().RunOnUiThread(std::move(action));
}

void app::Activity::exitToHome() const {
    content::Intent intent{kActionMain, {}};
    intent.addCategory(kCategoryHome);
    startActivity(intent);
}

void widget::Toast::showText(const std::string& text, int duration) {
    // Captured by value, because the action may run after this call has returned.
    app::Activity::current().runOnUiThread([text, duration] { Bridge().ShowToast(text, duration == LENGTH_LONG); });
}

}  // namespace android
