#pragma once

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/ads/AdNetwork.h"

namespace platform {

// What the full-screen ad panel shows: a labelled test advertisement with a countdown and, once
// closable, a close control. The visible panel is drawn by the UI layer from this state
// (AdPanelView is the seam); this class owns the behaviour and the timing, on unscaled time.
struct AdPanelState {
    AdInfo info;
    double elapsed = 0;       // unscaled seconds since the first visible frame
    double duration = 0;      // the countdown
    bool displayed = false;   // onDisplayed was sent
    bool closable = false;    // the close control is shown
    bool rewardSent = false;
    double SecondsLeft() const { return duration > elapsed ? duration - elapsed : 0; }
};

// What the person (or a test, or the headless run) does with the panel in a frame.
enum class AdPanelAction { None, Close, Click };

// The local ad network: loads take "/ads/loadSeconds" (about half a second) and fill with the
// probability "/ads/fillRate"; full-screen ads show in an overlay panel for their countdown.
// Headless (no decision hook) the panel closes itself "/ads/autoCloseSeconds" after it became
// closable.
class LocalAdNetwork : public AdNetwork {
public:
    LocalAdNetwork();
    ~LocalAdNetwork() override;

    void SetHasUserConsent(bool consent) override { hasConsent = consent; }
    void SetIsAgeRestrictedUser(bool restricted) override { ageRestricted = restricted; }
    void SetDoNotSell(bool value) override { doNotSell = value; }
    void Initialise() override;
    bool IsInitialised() const override { return initialised; }
    void ShowDebugger() override;

    void LoadRewarded(const std::string& adUnit) override { Load(adUnit, AdFormat::Rewarded); }
    bool IsRewardedReady(const std::string& adUnit) const override { return IsReady(adUnit, AdFormat::Rewarded); }
    void ShowRewarded(const std::string& adUnit, const std::string& placement) override {
        Show(adUnit, AdFormat::Rewarded, placement);
    }
    void LoadInterstitial(const std::string& adUnit) override { Load(adUnit, AdFormat::Interstitial); }
    bool IsInterstitialReady(const std::string& adUnit) const override { return IsReady(adUnit, AdFormat::Interstitial); }
    void ShowInterstitial(const std::string& adUnit, const std::string& placement) override {
        Show(adUnit, AdFormat::Interstitial, placement);
    }
    void LoadAppOpen(const std::string& adUnit) override { Load(adUnit, AdFormat::AppOpen); }
    bool IsAppOpenReady(const std::string& adUnit) const override { return IsReady(adUnit, AdFormat::AppOpen); }
    void ShowAppOpen(const std::string& adUnit, const std::string& placement) override {
        Show(adUnit, AdFormat::AppOpen, placement);
    }

    void CreateBanner(const std::string& adUnit, int position) override;
    void SetBannerBackgroundColour(const std::string& adUnit, uint32_t rgba) override;
    void ShowBanner(const std::string& adUnit) override;
    void HideBanner(const std::string& adUnit) override;
    void MoveBanner(const std::string& adUnit, int position) override;
    void DestroyBanner(const std::string& adUnit) override;

    // ---- the panel, the banner strip and the debugger, for the UI layer and tests ----
    const AdPanelState* Panel() const { return panel ? &*panel : nullptr; }
    bool PanelShowing() const { return panel.has_value(); }  // the overlay swallows all input
    bool PressClose();   // the close control; false when it is not shown yet
    void ClickAd();      // a click on the advertisement
    // Called once a frame while the panel is up; returns what the viewer does. Tests script it.
    void SetPanelDecider(std::function<AdPanelAction(const AdPanelState&)> decider);

    enum class UnitState { Idle, Loading, Ready, Showing };
    struct UnitRow {
        std::string adUnit;
        AdFormat format;
        UnitState state;
        bool bannerVisible = false;
        int bannerPosition = kBottomCentre;
        uint32_t bannerColour = 0;
    };
    std::vector<UnitRow> DebuggerRows() const;
    bool DebuggerShowing() const { return debuggerShowing; }
    void CloseDebugger() { debuggerShowing = false; }
    const UnitRow* Unit(const std::string& adUnit) const;

    void SetFillRate(double rate) { fillRate = rate; }
    double FillRate() const { return fillRate; }  // shown by the debugger with the rows
    bool HasUserConsent() const { return hasConsent; }
    bool IsAgeRestrictedUser() const { return ageRestricted; }

private:
    void Load(const std::string& adUnit, AdFormat format);
    bool IsReady(const std::string& adUnit, AdFormat format) const;
    void Show(const std::string& adUnit, AdFormat format, const std::string& placement);
    bool Tick();
    void EndPanel();
    UnitRow& Row(const std::string& adUnit, AdFormat format);
    double CountdownFor(AdFormat format) const;

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::map<std::string, UnitRow> units;
    std::map<std::string, int> loadGeneration;
    std::optional<AdPanelState> panel;
    std::function<AdPanelAction(const AdPanelState&)> decider;
    double closableFor = 0;
    bool initialised = false;
    bool initialising = false;
    bool hasConsent = false;
    bool ageRestricted = false;
    bool doNotSell = false;
    bool debuggerShowing = false;
    double fillRate = 1;
    std::mt19937 random;
};

}  // namespace platform
