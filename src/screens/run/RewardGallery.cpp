/*
 * Plays the reward screen through three staged looks in a loop. Start installs an instant video
 * offer and notes the time, Update works out the current look from the time elapsed, and Begin
 * rebuilds the screen with matching save data. The offer hooks are shared by the whole program, so
 * OnDestroy resets them.
 */
#include "screens/run/RewardGallery.h"

#include <cmath>
#include <cstdio>

#include "core/Global.h"
#include "data/GameData.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "screens/run/RewardPanel.h"
#include "screens/run/RewardScreen.h"
#include "store/RewardedOffer.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(RewardGallery, "RewardGallery");

void RewardGallery::Describe(engine::Fields<RewardGallery>& f) {
    f.Field("screen", &RewardGallery::screen);
    f.Field("distance", &RewardGallery::distance);
    f.Field("period", &RewardGallery::period);
}

void RewardGallery::Start() {
    if (!Global::instance) Owner().AddComponent<Global>();
    if (!GameData::IsLoaded()) GameData::Load();
    // Videos are always there and pay at once.
    RewardedOffer::available = [] { return true; };
    RewardedOffer::show = [](const std::string&, const std::string& name, int amount, RewardedOffer::OnReward onReward,
                             std::function<void()> onClosed) {
        // Both callbacks run inside the call, the reward before the close, so the panel has its
        // result before its own call returns.
        if (onReward) onReward(name, amount);
        if (onClosed) onClosed();
    };
    startedAt = engine::Time::time;
}

void RewardGallery::OnDestroy() { RewardedOffer::ResetForTests(); }

void RewardGallery::Begin(int which) {
    look = which;
    tapped = false;
    if (engine::SceneObject* old = current.Get()) engine::SceneObject::Destroy(old);
    if (!screen || !GameData::IsLoaded()) return;
    GameData& g = *GameData::current;
    // The save in memory is replaced as a whole, so nothing granted in an earlier look carries
    // over.
    g = GameData();
    // The first look goes a third of the way to the first item, the second finishes it, the
    // third is past every item of the track.
    g.rewardProgress = which == 0 ? 0.3 : which == 1 ? 0.85 : 1000;
    engine::SceneObject* made = engine::Instantiate(*screen, &Owner());
    current = made;
    auto* s = made ? made->GetComponent<GameOver::RewardScreen>() : nullptr;
    if (s) s->StartRoutine(s->AnimateProgression(distance));
}

void RewardGallery::Update() {
    double t = engine::Time::time - startedAt;
    // With a period of 12, 30 seconds in gives floor(2.5) = 2, the third look, and 36 wraps to 0.
    // `look` starts at -1, so the first Update begins one.
    int which = static_cast<int>(std::floor(t / static_cast<double>(period))) % 3;
    if (which != look) Begin(which);
    double inLook = std::fmod(t, static_cast<double>(period));
    // The tap falls 6.6 seconds into a 12-second look, once for each of the first two.
    if (!tapped && which < 2 && inLook > 0.55 * period) {
        tapped = true;
        engine::SceneObject* made = current.Get();
        auto* s = made ? made->GetComponent<GameOver::RewardScreen>() : nullptr;
        if (GameOver::RewardPanel* p = s ? s->rewardPanel.Get() : nullptr) p->ShowAd();
    }
}

}  // namespace vg
