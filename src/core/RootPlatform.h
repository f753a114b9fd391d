#pragma once

#include <memory>
#include <string>

namespace vg {

// The screen's orientation as the platform reports it. AutoRotation is never a real reading, so a
// cache keyed by it starts out stale.
enum class ScreenOrientation { AutoRotation = 0, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// A rectangle in screen pixels, origin at the bottom left.
struct PixelRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// One request to the platform's share sheet; empty parts are left out.
struct ShareRequest {
    std::string imageFile;
    std::string subject;
    std::string text;
};

// What the app root asks of the device and the Android bridge. The default goes to the platform
// services (the Android bridge, the share sheet) and the engine's screen; the screen sleep setting
// and the busy spinner have no desktop counterpart. Tests install scripted answers.
class RootPlatform {
public:
    static constexpr int kUiModeTypeNormal = 1;
    static constexpr int kUiModeTypeTelevision = 4;  // Configuration.UI_MODE_TYPE_TELEVISION

    virtual ~RootPlatform() = default;

    // The UI-mode service's current mode type. May throw when the bridge call fails.
    virtual int CurrentModeType();
    // android.os.Build$VERSION.SDK_INT. May throw when the bridge call fails.
    virtual int SdkInt();

    // The engine's screen; a window resize counts as a rotation.
    virtual ScreenOrientation Orientation();
    virtual int ScreenWidth();
    virtual int ScreenHeight();
    virtual PixelRect SafeArea();

    // http, https and mailto addresses only; false when refused.
    virtual bool OpenURL(const std::string& url);
    virtual void ShowShareSheet(const ShareRequest& request);

    virtual bool HasPermission(const std::string& permission);
    virtual void RequestPermission(const std::string& permission);

    // true: the screen never sleeps; false: the system's sleep setting again.
    virtual void SetScreenNeverSleeps(bool /*never*/) {}
    virtual void SetSpinnerStyleSmall() {}
    virtual void StartSpinner() {}
    virtual void StopSpinner() {}

    // Starts an activity for an intent with this action and category from the current activity.
    virtual void StartIntent(const std::string& action, const std::string& category);

    static RootPlatform& Current();
    // Replaces the platform answers (nullptr restores the default).
    static void Install(std::unique_ptr<RootPlatform> platform);
};

}  // namespace vg
