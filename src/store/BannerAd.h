#pragma once

#include <string>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/time/DateTime.h"

namespace engine {
class RectTransform;
namespace ui {
class Canvas;
}
}  // namespace engine

namespace vg {

// The banner ad: created (loaded) when the ad network has started, shown only while some part
// asks for it, the remote switch "ads-banners" allows it and a banner has loaded. Listeners hear
// when it starts and stops showing so that layouts make room. Failed loads retry for ever
// (3, 6, 12, 24, then 30 s while online; 30 s offline). Never starts the network itself: a
// request before the network runs is served once it has started and a banner has loaded.
class BannerAd {
public:
    static inline engine::Event<> onShow;
    static inline engine::Event<> onHide;

    // The network's ad-unit id (a setting, given at start-up); no banner while it is empty.
    static inline std::string bannerAdUnitId;
    static inline bool status = false;  // some part asked for a banner
    static inline int loadedCount = 0;  // never decreases
    static inline bool showing = false;
    static inline int retryTime = 3;

    // Listens to the network (banner and app-open notices, its start) and the remote
    // configuration; called once by the app root at start-up.
    static void Install();

    // `type` is not used; `positionCode` is the network's position code (1 top centre).
    static void ShowBanner(int type, int positionCode);
    static void RemoveBanner();
    // The same as RemoveBanner: the request is withdrawn.
    static void HideBanner() { RemoveBanner(); }
    static void Refresh();
    static bool GetShowing() { return showing; }
    // The position code asked for while a banner shows, else -1.
    static int GetPosition() { return showing ? position : -1; }
    // Creates the banner once the network has started.
    static void LoadAd();

    // The network's notices.
    static void AdLoadedSuccess();
    static void RetryAdLoadAfterFailure();

    static void ResetForTests();

private:
    static void Show();
    static void Hide();
    static inline int position = -1;
    static inline bool created = false;
};

// Reserves a strip of screen for the banner by lifting the HUD's bottom edge while a banner
// shows: the strip is the device's bottom unsafe margin in canvas units plus 100.
class BannerAdObject : public engine::Component {
public:
    static void Describe(engine::Fields<BannerAdObject>& f);
    static inline BannerAdObject* instance = nullptr;

    engine::Ref<engine::SceneObject> main;  // the sibling "HudManager"
    engine::Ref<engine::ui::Canvas> canvas;  // on the parent

    static void Refresh();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Subscription showSub, hideSub;
};

// The app-open ad: kept loaded, shown when the player comes back after a long absence (more than
// "ads-minimum_minutes_open_ad" minutes, default 30) unless ads are off. It neither mutes the
// game nor blocks input.
class OpenAd {
public:
    static inline engine::Event<> onShow;
    static inline engine::Event<> onHide;
    static inline std::string openAdUnitId;
    static inline int retryTime = 3;

    static void LoadAd();
    static void ShowAd();
    // The app went to the background (true) or came back (false), at the wall clock's time.
    static void OnApplicationPause(bool paused);
    // The absence rule: strictly more than the remote minutes, ads not off.
    static bool ShouldShowAfter(engine::TimeSpan away);

    static inline engine::DateTime pausedAt;
    static inline bool wasPaused = false;

    // The network's notices.
    static void OnLoaded();
    static void OnLoadFailed();
    static void OnDisplayed();
    static void OnHidden();
};

}  // namespace vg
