/*
 * Plays a fixed sequence of steps on the missions engine and two screens, each step once, timed by
 * the unscaled clock. Awake adds the components the steps rely on, and Update tests the cues in
 * time order every frame. Progress and completions are entered in the engine itself, and the
 * screen is then switched off and on to show them.
 */
#include "screens/missions/MissionsGallery.h"

#include "core/Global.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "missions/GruvelMissions.h"
#include "screens/missions/MissionScreen.h"
#include "ui/DynamicDialog.h"
#include "ui/PopupDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(MissionsGallery, "MissionsGallery");

void MissionsGallery::Describe(engine::Fields<MissionsGallery>& f) {
    f.Field("missionsScreen", &MissionsGallery::missionsScreen);
    f.Field("introScreen", &MissionsGallery::introScreen);
}

void MissionsGallery::Awake() {
    // The gallery runs without start-up: it brings the app root and the missions component.
    if (!Global::instance) Owner().AddComponent<Global>();
    if (!GruvelMissions::instance()) Owner().AddComponent<GruvelMissions>();
}

void MissionsGallery::Update() {
    const float t = static_cast<float>(engine::Time::unscaledTime);
    // A cue fires on the first frame at or past its time, and shownUntil then bars it and the
    // earlier ones. The cues must therefore stay in rising order with distinct times. If the first
    // frame comes at t = 4, the cues at 0.3 and 3.0 both fire in it.
    auto cue = [&](float at) {
        if (t < at || shownUntil >= at) return false;
        shownUntil = at;
        return true;
    };
    auto* sys = GruvelMissions::System();
    if (cue(0.3f)) {
        if (sys) {
            sys->RefreshActiveMissions(true);
            for (const char* stat : {"distance_travelled", "trees_hit", "coins_collected", "car_flips", "distance_thrown"})
                sys->IncrementStat(stat, 2500000);
            sys->IncrementStat("rounds", 1);
            sys->ApplyStatMods();
        }
        if (auto* s = missionsScreen.Get()) s->SetActive(true);
    }
    if (cue(3.0f)) {
        GruvelMissions::onAddMissionMiles.Raise(250);
        GruvelMissions::onAddMissionMiles.Raise(500);
    }
    if (cue(5.0f)) {
        if (auto* s = missionsScreen.Get(); s && s->GetComponent<MissionScreen>()->RewardDialog())
            if (auto* p = s->GetComponent<MissionScreen>()->RewardDialog()->Popup()) p->DismissWithResult(0);
    }
    if (cue(7.5f)) {
        if (auto* s = introScreen.Get()) s->SetActive(true);
    }
    // Then the screen again with one mission completed, and with the whole set done and its
    // reward owed.
    auto reopen = [this] {
        if (auto* i = introScreen.Get()) i->SetActive(false);
        if (auto* s = missionsScreen.Get()) {
            s->SetActive(false);
            s->SetActive(true);
        }
    };
    if (cue(12.0f)) {
        if (sys && sys->GetUser().set && !sys->GetUser().set->assigned.empty())
            sys->MissionComplete(sys->GetUser().set->assigned.front());
        reopen();
    }
    if (cue(16.0f)) {
        // The loop walks a copy of the ids, so it stays valid if completing a mission changes the
        // assigned list. Missions already completed, such as the one from the 12 s cue, are
        // skipped.
        if (sys && sys->GetUser().set)
            for (const std::string& id : std::vector<std::string>(sys->GetUser().set->assigned))
                if (!sys->GetUser().set->completed.count(id)) sys->MissionComplete(id);
        reopen();
    }
}

}  // namespace vg
