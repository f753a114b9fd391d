/*
 * Plays two present screens through four timed steps, over and over, working the step out from the
 * elapsed time instead of keeping timers. Start loads the save, enters an active Christmas season
 * and empties the static leave handler of GiftScreen. Update acts only when the step changes, and
 * OnDestroy puts the handler back.
 */
#include "screens/hub/PresentGallery.h"

#include <cmath>
#include <memory>

#include "core/Global.h"
#include "data/GameData.h"
#include "data/SeasonsBase.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "screens/hub/CoinPresentScreen.h"
#include "screens/hub/GiftScreen.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(PresentGallery, "PresentGallery");

void PresentGallery::Describe(engine::Fields<PresentGallery>& f) {
    f.Field("coinScreen", &PresentGallery::coinScreen);
    f.Field("giftScreen", &PresentGallery::giftScreen);
    f.Field("period", &PresentGallery::period);
    f.Field("giftStreak", &PresentGallery::giftStreak);
}

void PresentGallery::Awake() {
    if (!Global::instance) Owner().AddComponent<Global>();
}

void PresentGallery::Start() {
    if (!GameData::IsLoaded()) GameData::Load();
    // The gallery stays in its scene: leaving the gift does nothing here.
    GiftScreen::leave = [](bool, bool) {};
    auto season = std::make_shared<SeasonsBase::Season>(GiftScreen::kChristmasSeason, engine::DateTime{},
                                                        engine::DateTime{}, true, nullptr, nullptr, nullptr, nullptr);
    season->active = true;
    SeasonsBase::seasonsDict[GiftScreen::kChristmasSeason] = season;
    startedAt = engine::Time::time;
}

// The handler is static, so the empty one set in Start would outlive this scene and keep later
// gifts from moving on.
void PresentGallery::OnDestroy() { GiftScreen::leave = &GiftScreen::LoadNextScene; }

void PresentGallery::Update() {
    double t = std::fmod(engine::Time::time - startedAt, static_cast<double>(period));
    // With the default period of 16 the steps last 2, 5, 2 and 7 seconds: t = 8.5 gives step 2. A
    // positive period of 9 or less never reaches step 3.
    int now = t < 2 ? 0 : t < 7 ? 1 : t < 9 ? 2 : 3;
    // As step starts at -1, the first Update carries out step 0.
    if (now == step) return;
    step = now;
    engine::SceneObject* coin = coinScreen.Get();
    engine::SceneObject* gift = giftScreen.Get();
    switch (step) {
    case 0:
        if (gift) gift->SetActive(false);
        if (coin) coin->SetActive(true);
        break;
    case 1:
        if (auto* s = coin ? coin->GetComponent<CoinPresentScreen>() : nullptr) s->CollectPresent();
        break;
    case 2:
        if (coin) coin->SetActive(false);
        // The streak, season and award time go into the save first, so they are in place when the
        // gift is switched on below.
        if (GameData::IsLoaded()) {
            GameData& g = *GameData::current;
            g.presentsForSeasonCollectedStreak = giftStreak;
            g.presentsForSeasonIdentifier = SeasonsBase::getPresentsSeasonIdentifier();
            g.presentForSeasonLastAwardedTime = GameData::ServerTime();
        }
        GiftScreen::SetMode(GiftScreen::GSM_DAILY_GIFT);
        if (gift) gift->SetActive(true);
        break;
    case 3:
        if (auto* s = gift ? gift->GetComponent<GiftScreen>() : nullptr) s->CollectGift();
        break;
    }
}

}  // namespace vg
