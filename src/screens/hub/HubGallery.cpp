/*
 * Plays the after-run hub through its views on a timer, over made-up data. Start puts sample
 * amounts into GameData and sample cards into the panel; Update then turns the time since Start
 * into a step number and acts only when that number changes. Because the steps loop, the popup,
 * the login screen and the banners are put away again as the step moves on.
 */
#include "screens/hub/HubGallery.h"

#include <cmath>

#include "core/Global.h"
#include "data/GameData.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/time/Time.h"
#include "screens/hub/BannerSystem.h"
#include "screens/hub/HubPanel.h"
#include "screens/run/DailyLoginScreen.h"
#include "screens/hub/PowerupSelectPopup.h"
#include "ui/StatsTicker.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(HubGallery, "HubGallery");

void HubGallery::Describe(engine::Fields<HubGallery>& f) {
    f.Field("hub", &HubGallery::hub);
    f.Field("popup", &HubGallery::popup);
    f.Field("banners", &HubGallery::banners);
    f.Field("period", &HubGallery::period);
}

void HubGallery::Awake() {
    // The texts wait for an app root; the gallery is its own.
    if (!Global::instance) Owner().AddComponent<Global>();
}

void HubGallery::Start() {
    if (!GameData::IsLoaded()) GameData::Load();
    // A provider set earlier is kept. The panel's StatsPressed reads this function, and without
    // one the stats list stays empty.
    if (!StatsTicker::GetTickerStatsFunc) StatsTicker::GetTickerStatsFunc = &GameData::GetStatsForTicker;
    GameData::AddPresentCoins(1250);
    GameData::SetRankProgress(23);
    GameData::AddArmorFromPurchases(2);
    GameData::AddHeadstartFromPurchase(1);
    for (int day : {0, 1, 2}) GameData::ClearDailyLogin(day);
    startedAt = engine::Time::time;
    HubPanel* panel = hub.Get();
    // Without a panel there is nothing to fill, and Update returns early on the same test.
    if (!panel) return;
    using missions::MissionDisplay;
    using missions::StubType;
    std::vector<MissionDisplay> samples(3);
    samples[0].id = "gallery.distance";
    samples[0].desc = "Roll 2,000 m in one run";
    samples[0].stub = StubType::Percentage;
    // A Percentage card carries its progress in ratio, here 0.64; the WholeValues cards below
    // carry value and target instead, as in 3 of 10.
    samples[0].ratio = 0.64;
    samples[0].rewards = {{"coins", 250}};
    samples[1].id = "gallery.trees";
    samples[1].desc = "Flatten 10 trees";
    samples[1].stub = StubType::WholeValues;
    samples[1].value = 3;
    samples[1].target = 10;
    samples[1].rewards = {{"coins", 150}, {"distance", 500}};
    samples[2].id = "gallery.flips";
    samples[2].desc = "Flip the car 3 times";
    samples[2].stub = StubType::WholeValues;
    samples[2].value = 1;
    samples[2].target = 3;
    samples[2].rewards = {{"coins", 100}};
    // Replaces whatever cards the panel made for itself, since ShowMissions destroys the old ones
    // first.
    panel->ShowMissions(samples);
    // The panel may have drawn itself before the coins and rank progress above were added, so both
    // are brought up to date here.
    panel->UpdatePrizeButton();
    panel->rankStub.Setup();
}

void HubGallery::Update() {
    HubPanel* panel = hub.Get();
    if (!panel) return;
    double t = std::fmod(engine::Time::time - startedAt, static_cast<double>(period));
    // With a period of 28 a step lasts 28 / 7 = 4 s, so t = 13 gives 13 / 4 = 3.25, cut to step 3.
    int now = static_cast<int>(t / (period / 7));
    if (now == step) return;
    // Stored before acting, so a step's presses and dialogs run once and not on each frame of its
    // 4 s.
    step = now;
    if (step != 5 && DailyLoginScreen::IsActive()) DailyLoginScreen::Close();
    if (step != 4)
        if (PowerupSelectPopup* p = popup.Get(); p && p->Owner().ActiveSelf()) p->Owner().SetActive(false);
    switch (step) {
        case 0: panel->MissionsPressed(); break;
        case 1: panel->StatsPressed(); break;
        case 2: panel->PrizesPressed(); break;
        case 3:
            panel->MissionsPressed();
            panel->ShowFeedbackText("iap.transactioncomplete", false);
            break;
        case 4:
            if (PowerupSelectPopup* p = popup.Get()) p->Show();
            break;
        case 5:
            DailyLoginScreen::Show();
            break;
        default:
            // The game-over banner slots, over the hidden hub.
            if (BannerSystem* b = banners.Get()) {
                panel->Owner().SetActive(false);
                b->Owner().SetActive(true);
                BannerSystem::hasPrizePool = [] { return true; };  // the gallery has no prize screen
                b->SetupGameOverBanners();
            }
            break;
    }
    // Undoes the last step when the loop wraps; the panel was switched off there and would
    // otherwise stay hidden for the whole next round.
    if (step == 0)
        if (BannerSystem* b = banners.Get(); b && b->Owner().ActiveSelf()) {
            b->Owner().SetActive(false);
            panel->Owner().SetActive(true);
        }
}

}  // namespace vg
