#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

// What the game asks of Android through the Java bridge.
class AndroidBridge {
public:
    virtual ~AndroidBridge() = default;
    static std::shared_ptr<AndroidBridge> MakeLocal();

    virtual std::string CurrentActivity() const = 0;
    virtual void RunOnUiThread(std::function<void()> work) = 0;  // later, on the main thread here
    virtual bool IsTelevision() const = 0;                       // UI mode TV
    virtual int ApiLevel() const = 0;                            // SDK_INT
    virtual void ShowToast(const std::string& text, bool longDuration = false) = 0;
    virtual void MoveTaskToBack() = 0;  // send to home (the launcher)
    virtual bool HasStoragePermission() const = 0;
    virtual void RequestStoragePermission(std::function<void(bool granted)> done) = 0;
    virtual std::string LocaleCountry() const = 0;  // "AU"
    virtual void GetAdvertisingId(std::function<void(const std::string& id, bool trackingEnabled)> done) = 0;
};

// The toast as the UI layer draws it, an overlay label (ToastView is the seam).
struct Toast {
    std::string text;
    double secondsLeft = 0;
};

// TV mode, API level, storage permission and advertising id from "/android/..."; the locale
// country from the environment; a toast shows for "/android/toastSeconds/short|long"; sending to
// home minimises the game's window when there is one.
class LocalAndroidBridge : public AndroidBridge {
public:
    ~LocalAndroidBridge() override { *alive = false; }
    std::string CurrentActivity() const override;
    void RunOnUiThread(std::function<void()> work) override;
    bool IsTelevision() const override;
    int ApiLevel() const override;
    void ShowToast(const std::string& text, bool longDuration) override;
    void MoveTaskToBack() override;
    bool HasStoragePermission() const override;
    void RequestStoragePermission(std::function<void(bool)> done) override;
    std::string LocaleCountry() const override;
    void GetAdvertisingId(std::function<void(const std::string&, bool)> done) override;

    const Toast* CurrentToast() const { return toast.secondsLeft > 0 ? &toast : nullptr; }
    int TimesSentHome() const { return sentHome; }

private:
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    Toast toast;
    bool ticking = false;
    int sentHome = 0;
};

}  // namespace platform
