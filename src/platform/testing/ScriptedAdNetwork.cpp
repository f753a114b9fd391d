/*
 * Answers ad calls from a script instead of a real network. Load and Show record the call, take
 * the next scripted outcome for the format or else the default, and post the resulting notices
 * through After. A filled load makes a unit ready and a show uses that up, so a test loads before
 * each show it wants to succeed. Banner calls change their recorded state at once.
 */
#include "platform/testing/ScriptedAdNetwork.h"

#include <algorithm>

#include "platform/Dispatch.h"

namespace platform {

void ScriptedAdNetwork::FailLoads(AdFormat format, int errorCode, int times) {
    for (int i = 0; i < times; ++i) {
        // Each failure copies defaultLoad as it is now, latency included, and goes behind outcomes
        // already queued. With times = 2 on an empty queue, the next two loads fail and the third
        // uses the default.
        LoadOutcome o = defaultLoad;
        o.fill = false;
        o.errorCode = errorCode;
        loads[format].push_back(o);
    }
}

int ScriptedAdNetwork::CountOf(const std::string& method) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.method == method; }));
}

bool ScriptedAdNetwork::BannerVisible(const std::string& u) const {
    auto it = banners.find(u);
    return it != banners.end() && it->second.first;
}

int ScriptedAdNetwork::BannerPosition(const std::string& u) const {
    auto it = banners.find(u);
    return it == banners.end() ? -1 : it->second.second;
}

void ScriptedAdNetwork::After(double seconds, int frames, std::function<void()> work) {
    std::weak_ptr<bool> live = alive;
    auto guarded = [live, work = std::move(work)] {
        if (!live.expired()) work();
    };
    // A positive frame count wins and the seconds are then ignored: 0.5 seconds with 2 frames
    // waits two frames. The weak pointer keeps waiting work from running after the network is
    // destroyed.
    if (frames > 0) {
        Dispatch::PostAfterFrames(frames, guarded);
    } else {
        Dispatch::PostAfter(seconds, guarded);
    }
}

// The value is part of the recorded name, so a test can count "SetHasUserConsent:true" apart from
// the false case.
void ScriptedAdNetwork::SetHasUserConsent(bool consent) { calls.push_back({consent ? "SetHasUserConsent:true" : "SetHasUserConsent:false"}); }
void ScriptedAdNetwork::SetIsAgeRestrictedUser(bool r) { calls.push_back({r ? "SetIsAgeRestrictedUser:true" : "SetIsAgeRestrictedUser:false"}); }
void ScriptedAdNetwork::SetDoNotSell(bool v) { calls.push_back({v ? "SetDoNotSell:true" : "SetDoNotSell:false"}); }
void ScriptedAdNetwork::ShowDebugger() { calls.push_back({"ShowDebugger"}); }

void ScriptedAdNetwork::Initialise() {
    calls.push_back({"Initialise"});
    After(0, 1, [this] {
        // Set before the notice, so a listener already sees IsInitialised() return true.
        initialised = true;
        onInitialised.Raise();
    });
}

void ScriptedAdNetwork::Load(const std::string& unit, AdFormat format, const char* method) {
    calls.push_back({method, unit});
    LoadOutcome o = defaultLoad;
    auto& q = loads[format];
    if (!q.empty()) {
        // Taken when the load is requested, not when it finishes, so overlapping loads get their
        // outcomes in the order of the calls.
        o = q.front();
        q.pop_front();
    }
    After(o.seconds, o.frames, [this, unit, format, o] {
        if (o.fill) {
            ready[unit] = true;
            NoticesFor(format).onLoaded.Raise(AdInfo{unit, format, "", "Scripted", 0});
        } else {
            // A failed load also clears readiness left by an earlier successful one.
            ready[unit] = false;
            NoticesFor(format).onLoadFailed.Raise(unit, AdError{o.errorCode, "scripted load failure"});
        }
    });
}

bool ScriptedAdNetwork::Ready(const std::string& unit) const {
    auto it = ready.find(unit);
    return it != ready.end() && it->second;
}

void ScriptedAdNetwork::Show(const std::string& unit, const std::string& placement, AdFormat format, const char* method) {
    calls.push_back({method, unit, placement});
    ShowScript s = defaultShow;
    auto& q = shows[format];
    if (!q.empty()) {
        s = q.front();
        q.pop_front();
    }
    AdInfo info{unit, format, placement, "Scripted", 0};
    AdNotices& n = NoticesFor(format);
    using Mode = ShowScript::Mode;
    // Showing a unit that is not ready fails with kNotReady, and the queued script has been used
    // up by then. A script that already asks for a display failure keeps its own error code.
    if (!Ready(unit) && s.mode != Mode::DisplayFails) {
        s.mode = Mode::DisplayFails;
        s.errorCode = AdError::kNotReady;
    }
    ready[unit] = false;  // consumed
    switch (s.mode) {
        case Mode::DisplayFails:
            After(0, 1, [&n, info, s] { n.onDisplayFailed.Raise(info, AdError{s.errorCode, "scripted display failure"}); });
            return;
        case Mode::NeverDisplays: return;
        default: break;
    }
    After(0, 1, [&n, info] { n.onDisplayed.Raise(info); });
    if (s.clicked) After(0, 2, [&n, info] { n.onClicked.Raise(info); });
    if (s.mode == Mode::DisappearsWithoutHidden) return;
    const bool rewards = format == AdFormat::Rewarded && s.mode == Mode::Normal;
    // Without a delay of its own the reward is posted ahead of hidden. With showSeconds 5 and
    // rewardAfterHidden 2, hidden comes at 5 seconds and the reward at 7.
    if (rewards && !s.rewardAfterHidden) After(s.showSeconds, 0, [&n, info, s] { n.onReceivedReward.Raise(info, s.reward); });
    After(s.showSeconds, 0, [&n, info] { n.onHidden.Raise(info); });
    if (rewards && s.rewardAfterHidden)
        After(s.showSeconds + *s.rewardAfterHidden, 0, [&n, info, s] { n.onReceivedReward.Raise(info, s.reward); });
}

void ScriptedAdNetwork::CreateBanner(const std::string& u, int position) {
    calls.push_back({"CreateBanner", u, "", position});
    // A new banner starts hidden, also when the unit existed before. The load that follows adds a
    // second record, "LoadBanner".
    banners[u] = {false, position};
    Load(u, AdFormat::Banner, "LoadBanner");
}

void ScriptedAdNetwork::SetBannerBackgroundColour(const std::string& u, uint32_t) { calls.push_back({"SetBannerBackgroundColour", u}); }

void ScriptedAdNetwork::ShowBanner(const std::string& u) {
    calls.push_back({"ShowBanner", u});
    // The index operator adds a missing unit with position 0, so showing a banner that was not
    // created still makes it visible.
    banners[u].first = true;
}

void ScriptedAdNetwork::HideBanner(const std::string& u) {
    calls.push_back({"HideBanner", u});
    banners[u].first = false;
}

void ScriptedAdNetwork::MoveBanner(const std::string& u, int position) {
    calls.push_back({"MoveBanner", u, "", position});
    banners[u].second = position;
}

void ScriptedAdNetwork::DestroyBanner(const std::string& u) {
    calls.push_back({"DestroyBanner", u});
    banners.erase(u);
}

}  // namespace platform
