/*
 * Declares an ad network whose answers a test decides beforehand. The test queues outcomes or
 * changes the defaults, runs the code that uses ads, then checks the recorded calls and the banner
 * state. The public load and show methods are thin wrappers that pass their format and name to the
 * shared Load and Show, so the formats follow the same rules apart from rewards.
 */
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdNetwork.h"

namespace platform {

// A scripted ad network for tests: queues of load outcomes and show scripts per format, latencies
// in frames or unscaled seconds, and a record of every call. Install it with
// Services::Set<AdNetwork>(std::make_shared<ScriptedAdNetwork>()).
class ScriptedAdNetwork : public AdNetwork {
public:
    // What one load request leads to. Left as it is, it fills after half a second; errorCode
    // matters only when fill is false.
    struct LoadOutcome {
        bool fill = true;
        int errorCode = AdError::kNoFill;
        double seconds = 0.5;  // used when frames is 0
        int frames = 0;
    };
    // The course of one show. Notices start a frame after the call, and showSeconds counts from
    // the call itself.
    struct ShowScript {
        enum class Mode {
            Normal,                   // displayed, (reward,) hidden
            DisplayFails,             // display failed with errorCode
            NeverDisplays,            // nothing at all (the caller's time-out path)
            DisappearsWithoutHidden,  // displayed and then nothing
            ClosedEarly,              // displayed, hidden, never rewarded
        } mode = Mode::Normal;
        // Used by DisplayFails only, and replaced by kNotReady when another mode was scripted but
        // the unit is not ready.
        int errorCode = AdError::kDisplayFailed;
        double showSeconds = 5;                    // displayed to hidden
        std::optional<double> rewardAfterHidden;   // rewarded only: reward comes this long after hidden
        bool clicked = false;                      // a click after displayed
        AdReward reward{"reward", 1};
    };
    struct Call {
        // Not explicit, because the network records calls with braces, as in
        // push_back({"Initialise"}). Calls without a position keep -1.
        Call(std::string m, std::string u = "", std::string p = "", int pos = -1)
            : method(std::move(m)), adUnit(std::move(u)), placement(std::move(p)), position(pos) {}
        std::string method;
        std::string adUnit;
        std::string placement;
        int position = -1;
    };

    // Queues belong to a format, not to an ad unit: the next load of that format takes the front
    // entry, whichever unit it names.
    void QueueLoad(AdFormat format, LoadOutcome outcome) { loads[format].push_back(outcome); }
    void FailLoads(AdFormat format, int errorCode, int times);  // then the default outcome
    void QueueShow(AdFormat format, ShowScript script) { shows[format].push_back(script); }
    // Used while the format's queue is empty. It is copied when Load is called, so a later change
    // does not affect loads already under way.
    LoadOutcome defaultLoad;
    ShowScript defaultShow;
    // Refers to the live record, which grows with further calls; iterators into it may not survive
    // them.
    const std::vector<Call>& Calls() const { return calls; }
    int CountOf(const std::string& method) const;
    bool BannerVisible(const std::string& adUnit) const;
    int BannerPosition(const std::string& adUnit) const;

    void SetHasUserConsent(bool consent) override;
    void SetIsAgeRestrictedUser(bool restricted) override;
    void SetDoNotSell(bool value) override;
    void Initialise() override;
    bool IsInitialised() const override { return initialised; }
    void ShowDebugger() override;
    void LoadRewarded(const std::string& u) override { Load(u, AdFormat::Rewarded, "LoadRewarded"); }
    // Readiness is kept by unit id alone, so the three formats share one answer. A test should
    // give each format its own unit ids.
    bool IsRewardedReady(const std::string& u) const override { return Ready(u); }
    void ShowRewarded(const std::string& u, const std::string& p) override { Show(u, p, AdFormat::Rewarded, "ShowRewarded"); }
    void LoadInterstitial(const std::string& u) override { Load(u, AdFormat::Interstitial, "LoadInterstitial"); }
    bool IsInterstitialReady(const std::string& u) const override { return Ready(u); }
    void ShowInterstitial(const std::string& u, const std::string& p) override { Show(u, p, AdFormat::Interstitial, "ShowInterstitial"); }
    void LoadAppOpen(const std::string& u) override { Load(u, AdFormat::AppOpen, "LoadAppOpen"); }
    bool IsAppOpenReady(const std::string& u) const override { return Ready(u); }
    void ShowAppOpen(const std::string& u, const std::string& p) override { Show(u, p, AdFormat::AppOpen, "ShowAppOpen"); }
    void CreateBanner(const std::string& u, int position) override;
    void SetBannerBackgroundColour(const std::string& u, uint32_t rgba) override;
    void ShowBanner(const std::string& u) override;
    void HideBanner(const std::string& u) override;
    void MoveBanner(const std::string& u, int position) override;
    void DestroyBanner(const std::string& u) override;

    ~ScriptedAdNetwork() override { *alive = false; }

private:
    void Load(const std::string& unit, AdFormat format, const char* method);
    bool Ready(const std::string& unit) const;
    void Show(const std::string& unit, const std::string& placement, AdFormat format, const char* method);
    void After(double seconds, int frames, std::function<void()> work);

    // After keeps weak pointers to this, which expire when the network is destroyed.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::map<AdFormat, std::deque<LoadOutcome>> loads;
    std::map<AdFormat, std::deque<ShowScript>> shows;
    // True after a filled load, false after a failed load or any show. A unit never loaded has no
    // entry and counts as not ready.
    std::map<std::string, bool> ready;
    std::map<std::string, std::pair<bool, int>> banners;  // visible, position
    std::vector<Call> calls;
    bool initialised = false;
};

}  // namespace platform
