/*
 * Runs a banner and an app-open ad on one network through static state. Install routes network
 * notices, remote setting changes and app pauses to the handlers. ShowBanner and RemoveBanner
 * record a request, Refresh weighs it against the remote switch, and Show or Hide flips `showing`
 * and raises an event that BannerAdObject answers by resizing the layout. OpenAd measures the
 * absence between a pause and the return and shows its ad if one is ready. Failed loads of both
 * kinds are tried again after a wait from NextRetry.
 */
#include "store/BannerAd.h"

#include <algorithm>
#include <vector>

#include "core/Global.h"
#include "core/TavrelConnectivity.h"
#include "data/GameData.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Canvas.h"
#include "platform/Services.h"
#include "platform/ads/AdNetwork.h"
#include "run/GameManager.h"
#include "services/Analytics.h"
#include "services/CloudSettings.h"
#include "store/AdConfiguration.h"

namespace vg {

namespace {

platform::AdNetwork& Network() { return platform::Services::Get<platform::AdNetwork>(); }

// Holds the subscriptions for the life of the process; a list that is not empty also tells Install
// that it has already run.
std::vector<engine::Subscription>& Installed() {
    static std::vector<engine::Subscription> subs;
    return subs;
}

// The next wait after a failed load, and the delay after it.
double NextRetry(int& retryTime) {
    // Offline, the stored delay is left as it is, so the doubling goes on from the same step once
    // the device is reachable.
    if (!TavrelConnectivity::Reachable()) return 30;
    double wait = retryTime;
    // The doubled value is capped: after a wait of 24 the next is min(48, 30) = 30.
    retryTime = std::min(retryTime * 2, 30);
    return wait;
}

}  // namespace

// ---- banner ----

void BannerAd::Install() {
    auto& subs = Installed();
    if (!subs.empty()) return;
    platform::AdNetwork& network = Network();
    subs.push_back(network.onInitialised.Subscribe([] {
        LoadAd();
        OpenAd::LoadAd();
    }));
    subs.push_back(network.banner.onLoaded.Subscribe([](const platform::AdInfo& info) {
        // Notices for other banner units are ignored, so they neither count as a load nor reset
        // the delay.
        if (info.adUnit == bannerAdUnitId) AdLoadedSuccess();
    }));
    subs.push_back(network.banner.onLoadFailed.Subscribe([](const std::string& unit, const platform::AdError&) {
        if (unit == bannerAdUnitId) RetryAdLoadAfterFailure();
    }));
    subs.push_back(network.appOpen.onLoaded.Subscribe([](const platform::AdInfo&) { OpenAd::OnLoaded(); }));
    subs.push_back(network.appOpen.onLoadFailed.Subscribe([](const std::string&, const platform::AdError&) { OpenAd::OnLoadFailed(); }));
    subs.push_back(network.appOpen.onDisplayed.Subscribe([](const platform::AdInfo&) { OpenAd::OnDisplayed(); }));
    subs.push_back(network.appOpen.onHidden.Subscribe([](const platform::AdInfo&) { OpenAd::OnHidden(); }));
    subs.push_back(CloudSettings::onRefresh.Subscribe([] { Refresh(); }));
    subs.push_back(GameManager::onApplicationPause.Subscribe([](bool paused) { OpenAd::OnApplicationPause(paused); }));
    // A network that started before the subscriptions were made will not announce it to them, so
    // the first loads are begun here.
    if (network.IsInitialised()) {
        LoadAd();
        OpenAd::LoadAd();
    }
}

void BannerAd::ShowBanner(int, int positionCode) {
    status = true;
    position = positionCode;
    Refresh();
}

void BannerAd::RemoveBanner() {
    status = false;
    Refresh();
}

void BannerAd::Refresh() {
    if (status && CloudSettings::GetBoolean("ads-banners", true)) Show();
    else Hide();
}

void BannerAd::Show() {
    // Does nothing before the first load or while already showing, so onShow is raised once for
    // each change. AdLoadedSuccess calls Refresh, which serves a request made too early.
    if (loadedCount == 0 || showing) return;
    if (created) {
        Network().ShowBanner(bannerAdUnitId);
        Network().MoveBanner(bannerAdUnitId, position);
    }
    // Set before the event, because BannerAdObject::Refresh reads the flag when it hears it.
    showing = true;
    onShow.Raise();
}

void BannerAd::Hide() {
    if (loadedCount == 0 || !showing) return;
    if (created) Network().HideBanner(bannerAdUnitId);
    showing = false;
    onHide.Raise();
}

void BannerAd::LoadAd() {
    if (bannerAdUnitId.empty()) return;
    created = true;
    Network().CreateBanner(bannerAdUnitId, platform::kBottomCentre);
    Network().SetBannerBackgroundColour(bannerAdUnitId, 0x00000000u);
}

void BannerAd::AdLoadedSuccess() {
    // A success puts the delay back to its first step for the next failure.
    retryTime = 3;
    ++loadedCount;
    Refresh();
}

void BannerAd::RetryAdLoadAfterFailure() {
    double wait = NextRetry(retryTime);
    Global::After(engine::Seconds{wait}, [] { LoadAd(); });
}

void BannerAd::ResetForTests() {
    Installed().clear();
    // Remembered before the state is cleared, so onHide is raised only if a banner was up, and its
    // listeners then see `showing` as false.
    bool wasShowing = showing;
    status = showing = created = false;
    loadedCount = 0;
    retryTime = 3;
    position = -1;
    if (wasShowing) onHide.Raise();
}

// ---- banner strip ----

ENGINE_REGISTER_COMPONENT(BannerAdObject, "BannerAdObject");

void BannerAdObject::Describe(engine::Fields<BannerAdObject>& f) {
    f.Field("main", &BannerAdObject::main);
    f.Field("canvas", &BannerAdObject::canvas);
}

void BannerAdObject::Awake() {
    // The handlers go through `instance` and need no active object, so onShow can bring the strip
    // back after Refresh has switched it off.
    showSub = BannerAd::onShow.Subscribe([] { Refresh(); });
    hideSub = BannerAd::onHide.Subscribe([] { Refresh(); });
    instance = this;
    if (engine::SceneObject* parent = Owner().Parent()) {
        if (!main.Get()) main = parent->Find("HudManager");
        if (!canvas.Get()) canvas = parent->GetComponent<engine::ui::Canvas>();
    }
    Refresh();
}

void BannerAdObject::OnDestroy() {
    showSub = {};
    hideSub = {};
    if (instance == this) instance = nullptr;
}

void BannerAdObject::Refresh() {
    BannerAdObject* self = instance;
    if (!self) return;
    auto* strip = dynamic_cast<engine::RectTransform*>(&self->Owner().GetTransform());
    engine::SceneObject* hud = self->main.Get();
    auto* hudRect = hud ? dynamic_cast<engine::RectTransform*>(&hud->GetTransform()) : nullptr;
    if (BannerAd::showing) {
        float scale = self->canvas.Get() ? self->canvas.Get()->ScaleFactor() : 1.0f;
        // A scale of zero or less would make the division below meaningless, so 1 is used.
        if (scale <= 0) scale = 1;
        // With a margin of 90 and a scale of 1.5 the strip is 90 / 1.5 + 100 = 160 units high.
        float height = Global::GetSafeMargins()[2] / scale + 100;
        if (strip) strip->SetSizeDelta({strip->SizeDelta().x, height});
        if (hudRect) hudRect->SetOffsetMin({hudRect->OffsetMin().x, height});
    } else if (hudRect) {
        // Hiding puts the left offset back to 0 as well as the bottom one, whereas showing keeps
        // the left offset.
        hudRect->SetOffsetMin({0, 0});
    }
    self->Owner().SetActive(BannerAd::showing);
}

// ---- app-open ad ----

void OpenAd::LoadAd() {
    if (!openAdUnitId.empty()) Network().LoadAppOpen(openAdUnitId);
}

void OpenAd::ShowAd() {
    if (openAdUnitId.empty() || !Network().IsAppOpenReady(openAdUnitId)) return;
    Network().ShowAppOpen(openAdUnitId, "OpenAd");
}

bool OpenAd::ShouldShowAfter(engine::TimeSpan away) {
    double minutes = CloudSettings::GetFloat("ads-minimum_minutes_open_ad", 30);
    // With the default of 30, an absence of exactly 30 minutes shows nothing.
    return away.TotalMinutes() > minutes && !GameData::adsRemoved;
}

void OpenAd::OnApplicationPause(bool paused) {
    engine::DateTime now = engine::WallClock::UtcNow();
    if (paused) {
        pausedAt = now;
        wasPaused = true;
        return;
    }
    // A return with no recorded pause is ignored, since pausedAt would not hold the start of an
    // absence.
    if (!wasPaused) return;
    wasPaused = false;
    if (ShouldShowAfter(now - pausedAt)) ShowAd();
}

void OpenAd::OnLoaded() { retryTime = 3; }

void OpenAd::OnLoadFailed() {
    double wait = NextRetry(retryTime);
    Global::After(engine::Seconds{wait}, [] { LoadAd(); });
}

void OpenAd::OnDisplayed() {
    onShow.Raise();
    AdConfiguration::DelayInterstitialAd();
    Analytics::AdvertisingEvent("OpenAd", "Shown");
    Analytics::OpenAdAdSuccess();
}

void OpenAd::OnHidden() {
    // Asks for the next ad as soon as this one closes, so that a later return can find one ready.
    LoadAd();
    onHide.Raise();
}

}  // namespace vg
