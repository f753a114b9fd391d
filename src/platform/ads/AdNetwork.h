#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/event/Event.h"

namespace platform {

enum class AdFormat { Rewarded, Interstitial, Banner, AppOpen };
const char* AdFormatName(AdFormat format);

struct AdInfo {
    std::string adUnit;
    AdFormat format = AdFormat::Rewarded;
    std::string placement;
    std::string network;  // the network that filled it
    double revenue = 0;   // in US dollars
};

struct AdError {
    int code = 0;  // kNoFill, kNotReady, ...
    std::string message;

    static constexpr int kNoFill = 204;
    static constexpr int kNotReady = -24;
    static constexpr int kNotInitialised = -5;
    static constexpr int kDisplayFailed = -23;
    static constexpr int kNetwork = -1009;
};

struct AdReward {
    std::string label;
    int amount = 0;
};

// Banner positions as the mediation network numbers them.
enum BannerPosition : int {
    kTopLeft = 0, kTopCentre = 1, kTopRight = 2, kCentred = 3, kCentreLeft = 4, kCentreRight = 5,
    kBottomLeft = 6, kBottomCentre = 7, kBottomRight = 8,
};

// The notices of one ad format. Every one arrives on the main thread in a later frame than the
// call that caused it.
struct AdNotices {
    engine::Event<const AdInfo&> onLoaded;
    engine::Event<const std::string& /*adUnit*/, const AdError&> onLoadFailed;
    engine::Event<const AdInfo&> onDisplayed;  // the first visible frame
    engine::Event<const AdInfo&, const AdError&> onDisplayFailed;
    engine::Event<const AdInfo&> onClicked;
    engine::Event<const AdInfo&, const AdReward&> onReceivedReward;  // rewarded only; before hidden
    engine::Event<const AdInfo&> onHidden;
};

// The ad-mediation network. The SDK key and the ad-unit ids are settings ("/ads/sdkKey",
// "/ads/units/...") read by the game and by the implementation; the game never hard-codes them.
// A shown ad is consumed: it is not ready again until loaded again.
class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    static std::shared_ptr<AdNetwork> MakeLocal();

    // Consent and age flags are given before Initialise.
    virtual void SetHasUserConsent(bool consent) = 0;
    virtual void SetIsAgeRestrictedUser(bool restricted) = 0;
    virtual void SetDoNotSell(bool doNotSell) = 0;
    virtual void Initialise() = 0;  // onInitialised later
    virtual bool IsInitialised() const = 0;
    virtual void ShowDebugger() = 0;  // the list of ad units and their states

    virtual void LoadRewarded(const std::string& adUnit) = 0;
    virtual bool IsRewardedReady(const std::string& adUnit) const = 0;
    virtual void ShowRewarded(const std::string& adUnit, const std::string& placement = "") = 0;

    virtual void LoadInterstitial(const std::string& adUnit) = 0;
    virtual bool IsInterstitialReady(const std::string& adUnit) const = 0;
    virtual void ShowInterstitial(const std::string& adUnit, const std::string& placement = "") = 0;

    virtual void LoadAppOpen(const std::string& adUnit) = 0;
    virtual bool IsAppOpenReady(const std::string& adUnit) const = 0;
    virtual void ShowAppOpen(const std::string& adUnit, const std::string& placement = "") = 0;

    // Banners load when created and show once Show is called.
    virtual void CreateBanner(const std::string& adUnit, int position = kBottomCentre) = 0;
    virtual void SetBannerBackgroundColour(const std::string& adUnit, uint32_t rgba) = 0;
    virtual void ShowBanner(const std::string& adUnit) = 0;
    virtual void HideBanner(const std::string& adUnit) = 0;
    virtual void MoveBanner(const std::string& adUnit, int position) = 0;
    virtual void DestroyBanner(const std::string& adUnit) = 0;

    engine::Event<> onInitialised;
    AdNotices rewarded;
    AdNotices interstitial;
    AdNotices banner;
    AdNotices appOpen;

    AdNotices& NoticesFor(AdFormat format);
};

}  // namespace platform
