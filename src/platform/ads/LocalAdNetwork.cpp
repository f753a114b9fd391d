/*
 * Simulates an ad network with timers, a seeded random fill and one full-screen panel at a time. A
 * unit goes from idle to loading to ready, then to showing and back to idle; a failed load returns
 * it to idle. Loads finish through delayed posts, while a shown ad is driven by a per-frame tick
 * that raises its notices and decides when it closes. Banners share the loading path but keep
 * their position, colour and visibility in the unit's row. Posted work holds a weak pointer and
 * tests it before touching the object.
 */
#include "platform/ads/LocalAdNetwork.h"

#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "platform/Dispatch.h"
#include "platform/Settings.h"
#include "platform/ui/PlatformOverlay.h"

namespace platform {

const char* AdFormatName(AdFormat format) {
    switch (format) {
        case AdFormat::Rewarded: return "rewarded";
        case AdFormat::Interstitial: return "interstitial";
        case AdFormat::Banner: return "banner";
        case AdFormat::AppOpen: return "appOpen";
    }
    return "?";
}

AdNotices& AdNetwork::NoticesFor(AdFormat format) {
    switch (format) {
        case AdFormat::Rewarded: return rewarded;
        case AdFormat::Interstitial: return interstitial;
        case AdFormat::Banner: return banner;
        case AdFormat::AppOpen: return appOpen;
    }
    return rewarded;
}

std::shared_ptr<AdNetwork> AdNetwork::MakeLocal() { return std::make_shared<LocalAdNetwork>(); }

// The fill rate and seed are taken once here, while delays, network name and revenue are read from
// the settings at each use. The same seed and the same order of loads repeat the same fills.
LocalAdNetwork::LocalAdNetwork()
    : fillRate(Settings::Number("/ads/fillRate", 1.0)),
      random(static_cast<unsigned>(Settings::Int("/ads/seed", 1))) {
    PlatformOverlay::InstallIfWindowed();  // the panel, the banners and the developer menu
}

LocalAdNetwork::~LocalAdNetwork() { *alive = false; }

void LocalAdNetwork::Initialise() {
    // The second flag covers the delay before the callback, so repeated calls raise onInitialised
    // once. A missing key sets neither flag, so a later call can try again.
    if (initialised || initialising) return;
    if (Settings::String("/ads/sdkKey").empty()) {
        engine::LogError("ads: no SDK key in the platform settings; the ad network stays off");
        return;
    }
    initialising = true;
    std::weak_ptr<bool> live = alive;
    Dispatch::PostAfter(Settings::Number("/ads/initSeconds", 0.2), [this, live] {
        if (live.expired()) return;
        initialising = false;
        // Set before the notice, so a handler may start loading at once.
        initialised = true;
        onInitialised.Raise();
    });
}

void LocalAdNetwork::ShowDebugger() { debuggerShowing = true; }

// Creates an idle row for an unknown unit and otherwise updates its format to the one asked for,
// so a unit id has one row whatever formats it is used with.
LocalAdNetwork::UnitRow& LocalAdNetwork::Row(const std::string& adUnit, AdFormat format) {
    auto it = units.find(adUnit);
    if (it == units.end()) it = units.emplace(adUnit, UnitRow{adUnit, format, UnitState::Idle}).first;
    it->second.format = format;
    return it->second;
}

// Looks without creating, so asking whether a unit is ready adds no row to the debugger's list.
const LocalAdNetwork::UnitRow* LocalAdNetwork::Unit(const std::string& adUnit) const {
    auto it = units.find(adUnit);
    return it == units.end() ? nullptr : &it->second;
}

std::vector<LocalAdNetwork::UnitRow> LocalAdNetwork::DebuggerRows() const {
    std::vector<UnitRow> rows;
    for (const auto& [_, row] : units) rows.push_back(row);
    return rows;
}

void LocalAdNetwork::Load(const std::string& adUnit, AdFormat format) {
    std::weak_ptr<bool> live = alive;
    if (!initialised) {
        Dispatch::Post([this, live, adUnit, format] {
            if (live.expired()) return;
            NoticesFor(format).onLoadFailed.Raise(adUnit, AdError{AdError::kNotInitialised, "the SDK is not initialised"});
        });
        return;
    }
    UnitRow& row = Row(adUnit, format);
    if (row.state == UnitState::Loading || row.state == UnitState::Ready) return;  // as the SDK: one at a time
    if (row.state == UnitState::Showing) return;
    row.state = UnitState::Loading;
    // Each load gets a new number, and the callback acts only if its number is still the latest.
    // Say a banner's load gets 1, destroying it makes 2 and creating it again makes 3: the
    // callback holding 1 is then dropped.
    int generation = ++loadGeneration[adUnit];
    // The draw lies in [0, 1), so a rate of 1 always fills and 0 never does. It is made now, not
    // in the callback, so the results follow the order of the load calls.
    bool fills = std::uniform_real_distribution<double>(0.0, 1.0)(random) < fillRate;
    Dispatch::PostAfter(Settings::Number("/ads/loadSeconds", 0.5), [this, live, adUnit, format, generation, fills] {
        if (live.expired() || loadGeneration[adUnit] != generation) return;
        UnitRow& r = Row(adUnit, format);
        if (r.state != UnitState::Loading) return;
        if (fills) {
            // The state changes before the notice here and in the other branch, so a handler can
            // show the ad or ask for another load straight away.
            r.state = UnitState::Ready;
            AdInfo info{adUnit, format, "", Settings::String("/ads/network", "Local"), Settings::Number("/ads/revenue", 0)};
            NoticesFor(format).onLoaded.Raise(info);
        } else {
            r.state = UnitState::Idle;
            NoticesFor(format).onLoadFailed.Raise(adUnit, AdError{AdError::kNoFill, "no fill"});
        }
    });
}

bool LocalAdNetwork::IsReady(const std::string& adUnit, AdFormat format) const {
    const UnitRow* row = Unit(adUnit);
    return row && row->format == format && row->state == UnitState::Ready;
}

double LocalAdNetwork::CountdownFor(AdFormat format) const {
    switch (format) {
        case AdFormat::Rewarded: return Settings::Number("/ads/rewardedSeconds", 5);
        case AdFormat::Interstitial: return Settings::Number("/ads/interstitialSeconds", 3);
        case AdFormat::AppOpen: return Settings::Number("/ads/appOpenSeconds", 3);
        case AdFormat::Banner: return 0;
    }
    return 0;
}

void LocalAdNetwork::Show(const std::string& adUnit, AdFormat format, const std::string& placement) {
    std::weak_ptr<bool> live = alive;
    AdInfo info{adUnit, format, placement, Settings::String("/ads/network", "Local"), Settings::Number("/ads/revenue", 0)};
    // Reports a refusal in a later frame, with its own copy of the ad's details. The unit's state
    // is untouched, so a ready ad refused because of an open panel stays ready.
    auto fail = [&](int code, std::string message) {
        Dispatch::Post([this, live, info, code, message] {
            if (live.expired()) return;
            NoticesFor(info.format).onDisplayFailed.Raise(info, AdError{code, message});
        });
    };
    if (panel) return fail(AdError::kDisplayFailed, "another ad is showing");
    if (!IsReady(adUnit, format)) return fail(AdError::kNotReady, "the ad is not ready");
    Row(adUnit, format).state = UnitState::Showing;  // consumed
    AdPanelState state;
    state.info = info;
    state.duration = CountdownFor(format);
    panel = state;
    PlatformOverlay::InstallIfWindowed();
    closableFor = 0;
    // The weak pointer is tested first, so the tick is not entered once the object is gone; a
    // false result ends the ticker.
    Dispatch::EveryFrame([this, live] { return !live.expired() && Tick(); });
}

// Advances the panel by one frame; false means no panel is left. Handlers run inside the notices
// and may close it, so its presence is tested again after they return.
bool LocalAdNetwork::Tick() {
    if (!panel) return false;
    AdPanelState& p = *panel;
    AdNotices& notices = NoticesFor(p.info.format);
    if (!p.displayed) {  // the first visible frame
        p.displayed = true;
        notices.onDisplayed.Raise(p.info);
        // The countdown starts with the next tick; this frame's time is not counted.
        return panel.has_value();
    }
    const double dt = engine::Time::unscaledDeltaTime;
    p.elapsed += dt;
    if (!p.closable) {
        double closableAt = p.duration;
        if (p.info.format != AdFormat::Rewarded)
            closableAt = std::min(p.duration, Settings::Number("/ads/skipAfterSeconds", p.duration));
        // The small margin absorbs rounding: ten steps of 0.1 add up to slightly less than 1 but
        // must count as 1.
        if (p.elapsed + 1e-9 >= closableAt) p.closable = true;
    } else {
        closableFor += dt;
    }
    if (p.info.format == AdFormat::Rewarded && !p.rewardSent && p.elapsed + 1e-9 >= p.duration) {
        // Marked before the notice so that the reward is given once per panel. It also comes
        // before the closing below, so the reward precedes onHidden even when both fall in one
        // tick.
        p.rewardSent = true;
        AdReward reward{Settings::String("/ads/reward/label", "reward"), Settings::Int("/ads/reward/amount", 1)};
        notices.onReceivedReward.Raise(p.info, reward);
        if (!panel) return false;
    }
    AdPanelAction action = AdPanelAction::None;
    // A decider replaces the automatic close entirely. Without one, both the full duration and the
    // wait since the ad became closable must have passed: a rewarded ad of 5 seconds with the
    // default wait of 1 closes at about 6.
    if (decider) {
        action = decider(*panel);
    } else if (panel->closable && panel->elapsed + 1e-9 >= panel->duration &&
               closableFor + 1e-9 >= Settings::Number("/ads/autoCloseSeconds", 1.0)) {
        action = AdPanelAction::Close;
    }
    if (action == AdPanelAction::Click) ClickAd();
    if (action == AdPanelAction::Close) PressClose();
    return panel.has_value();
}

bool LocalAdNetwork::PressClose() {
    // A close asked for too early is ignored and answered with false, whether it comes from a
    // caller or from the decider.
    if (!panel || !panel->displayed || !panel->closable) return false;
    EndPanel();
    return true;
}

void LocalAdNetwork::ClickAd() {
    if (panel && panel->displayed) NoticesFor(panel->info.format).onClicked.Raise(panel->info);
}

void LocalAdNetwork::SetPanelDecider(std::function<AdPanelAction(const AdPanelState&)> d) { decider = std::move(d); }

void LocalAdNetwork::EndPanel() {
    // Needs an open panel. The details are copied because the reset destroys them, and the unit is
    // idle before the notice so that a handler can load it again.
    AdInfo info = panel->info;
    panel.reset();
    Row(info.adUnit, info.format).state = UnitState::Idle;
    NoticesFor(info.format).onHidden.Raise(info);
}

void LocalAdNetwork::CreateBanner(const std::string& adUnit, int position) {
    UnitRow& row = Row(adUnit, AdFormat::Banner);
    row.bannerPosition = (position >= 0 && position <= 8) ? position : kBottomCentre;
    // Forced to idle because a load is skipped for a unit already loading or ready; creating a
    // banner again therefore starts a fresh load.
    row.state = UnitState::Idle;
    Load(adUnit, AdFormat::Banner);
}

void LocalAdNetwork::SetBannerBackgroundColour(const std::string& adUnit, uint32_t rgba) {
    Row(adUnit, AdFormat::Banner).bannerColour = rgba;
}

// Visibility is only a flag in the row, independent of loading, so a banner may be shown before
// its load has finished.
void LocalAdNetwork::ShowBanner(const std::string& adUnit) { Row(adUnit, AdFormat::Banner).bannerVisible = true; }
void LocalAdNetwork::HideBanner(const std::string& adUnit) { Row(adUnit, AdFormat::Banner).bannerVisible = false; }

void LocalAdNetwork::MoveBanner(const std::string& adUnit, int position) {
    // A position outside 0 to 8 leaves the banner where it is, whereas creation falls back on the
    // bottom centre.
    if (position >= 0 && position <= 8) Row(adUnit, AdFormat::Banner).bannerPosition = position;
}

void LocalAdNetwork::DestroyBanner(const std::string& adUnit) {
    // Makes a pending load stale; otherwise its callback would put the erased row back.
    ++loadGeneration[adUnit];
    units.erase(adUnit);
}

}  // namespace platform
