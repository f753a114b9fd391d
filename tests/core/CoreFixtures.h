#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/RootPlatform.h"
#include "core/SplashMedia.h"
#include "core/StartScreen.h"
#include "core/StartupServices.h"
#include "data/GameData.h"
#include "data/SeasonsBase.h"
#include "data/ThemeInfo.h"
#include "run/GameManager.h"
#include "services/Analytics.h"
#include "services/CloudSettings.h"
#include "services/TavrelCrashReporting.h"
#include "store/AdMediation.h"
#include "store/AgeEntry.h"

namespace vgtest {

// A platform that answers as scripted and notes every request in order.
struct ScriptedPlatform : vg::RootPlatform {
    std::vector<std::string> calls;
    int modeType = kUiModeTypeNormal;
    int sdk = 33;
    bool failBridge = false;
    vg::ScreenOrientation orientation = vg::ScreenOrientation::Portrait;
    int width = 1080, height = 2340;
    vg::PixelRect safe{0, 96, 1080, 2100};
    int safeAreaReads = 0;
    std::vector<std::string> granted;
    std::vector<vg::ShareRequest> shares;

    int CurrentModeType() override {
        if (failBridge) throw std::runtime_error("bridge call failed");
        return modeType;
    }
    int SdkInt() override {
        if (failBridge) throw std::runtime_error("bridge call failed");
        return sdk;
    }
    vg::ScreenOrientation Orientation() override { return orientation; }
    int ScreenWidth() override { return width; }
    int ScreenHeight() override { return height; }
    vg::PixelRect SafeArea() override {
        ++safeAreaReads;
        return safe;
    }
    bool OpenURL(const std::string& url) override {
        calls.push_back("open " + url);
        return true;
    }
    void ShowShareSheet(const vg::ShareRequest& request) override { shares.push_back(request); }
    bool HasPermission(const std::string& p) override {
        for (const auto& g : granted)
            if (g == p) return true;
        return false;
    }
    void RequestPermission(const std::string& p) override { calls.push_back("request " + p); }
    void SetScreenNeverSleeps(bool never) override { calls.push_back(never ? "sleep never" : "sleep system"); }
    void SetSpinnerStyleSmall() override { calls.push_back("spinner small"); }
    void StartSpinner() override { calls.push_back("spinner start"); }
    void StopSpinner() override { calls.push_back("spinner stop"); }
    void StartIntent(const std::string& action, const std::string& category) override {
        calls.push_back("intent " + action + " " + category);
    }
};

// Puts the process-wide state of the game layer back to a fresh start, before and after a test.
struct FreshProcess {
    FreshProcess() { Reset(); }
    ~FreshProcess() { Reset(); }
    static void Reset() {
        vg::Global::ResetCaches();
        vg::RootPlatform::Install(nullptr);
        vg::SplashMedia::Install(nullptr);
        vg::StartupServices::Reset();
        vg::TavrelCrashReporting::Reset();  // a new process starts its crash reporting again
        vg::GameManager::ResetForTests();
        vg::AgeEntry::askForAge = true;
        vg::AgeEntry::storedAge = 0;
        vg::AdMediation::ResetForTests();
        vg::CloudSettings::Reset();
        vg::Analytics::Reset();
        vg::GameData::current.reset();
        vg::ThemeInfo::SetThemePreference(-1);
        vg::SeasonsBase::ResetForTests();  // the seasons a start-up loaded (a present due after every run)
        // A run that ended on the hub's Play asked the next game scene to go straight into a run.
        vg::StartScreen::quickStart = false;
        vg::StartScreen::quickRestart = false;
    }
};

}  // namespace vgtest
