/*
 * Fills one mission card and lets the player skip its mission by watching a rewarded video.
 * SetValues stores the data and Awake finds the child parts; each sets its own flag, and whichever
 * runs second calls ApplyValues, so the order of the two does not matter. A skip goes from the
 * button to the video offer and then to OnAdWatched, which changes the missions system and not the
 * card itself.
 */
#include "screens/hub/MissionStub.h"

#include <cmath>

#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Format.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "missions/GruvelMissions.h"
#include "run/AudioManager.h"
#include "screens/hub/HubSprites.h"
#include "store/RewardedOffer.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(MissionStub, "MissionStub");

void MissionStub::Describe(engine::Fields<MissionStub>& f) { f.Operation("SkipThisMission", &MissionStub::SkipThisMission); }

namespace {
template <class T>
T* Part(engine::SceneObject& root, const char* path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}
}  // namespace

void MissionStub::Awake() {
    engine::SceneObject& self = Owner();
    descriptionTxt = Part<engine::ui::Text>(self, "Text/Description");
    progressTxt = Part<engine::ui::Text>(self, "Text/Progress");
    missionImg = Part<engine::ui::Image>(self, "Icon");
    starImg = Part<engine::ui::Image>(self, "Stars");
    if (auto* skip = Part<engine::ui::Button>(self, "SkipButton")) skip->onClick.SubscribeForever([this] { SkipThisMission(); });
    bInited = true;
    if (bSet) ApplyValues();
}

// Truncating keeps an unfinished mission from reading as done: a ratio of 0.996 gives "99%", where
// rounding would give "100%".
std::string MissionStub::ProgressText(const missions::MissionDisplay& display) {
    if (display.stub == missions::StubType::Percentage)
        return engine::Format("{0}%", static_cast<int>(std::trunc(display.ratio * 100)));
    return engine::Format("{0}/{1}", display.value, display.target);
}

// The title stands in when the mission has no description. FillRewards can run even before Awake,
// because it searches the owner's children itself instead of using the cached parts.
void MissionStub::SetValues(const missions::MissionDisplay& display, int missionTier) {
    mission = display;
    id = display.id;
    description = display.desc.empty() ? display.title : display.desc;
    tier = missionTier;
    bSet = true;
    if (bInited) ApplyValues();
    FillRewards();
}

// The child "Text" is both the first reward's line and the pattern for the others. Rewards of 50,
// 2 and 1 give "+50" in "Text", "+2" in a copy named "Text1" and "+1" in "Text2".
void MissionStub::FillRewards() {
    engine::SceneObject* reward = Owner().Find("Reward");
    engine::SceneObject* line = reward ? reward->Find("Text") : nullptr;
    if (!line || mission.rewards.empty()) return;
    // Copies made for earlier values go first, so reward lines never pile up across refills.
    std::vector<engine::SceneObject*> stale;
    // The old copies are collected before they are destroyed, since destroying them inside this
    // loop would shift the child indexes it walks.
    for (size_t i = 0; i < reward->ChildCount(); ++i)
        if (reward->Child(i) != line) stale.push_back(reward->Child(i));
    for (engine::SceneObject* child : stale) engine::SceneObject::DestroyImmediate(child);
    if (auto* t = line->GetComponent<engine::ui::Text>()) t->SetText("+" + std::to_string(mission.rewards[0].qty));
    for (size_t i = 1; i < mission.rewards.size(); ++i) {
        engine::SceneObject* copy = engine::Instantiate(*line, reward);
        copy->SetName("Text" + std::to_string(i));
        if (auto* t = copy->GetComponent<engine::ui::Text>()) t->SetText("+" + std::to_string(mission.rewards[i].qty));
    }
}

void MissionStub::ApplyValues() {
    if (auto* t = descriptionTxt.Get()) t->SetText(description);
    if (auto* t = progressTxt.Get()) t->SetText(ProgressText(mission));
    if (auto* s = starImg.Get()) {
        // LoadSprite gives null for a missing picture, and the card then keeps the stars it
        // already shows.
        if (auto sprite = hub::LoadSprite("Common/Missions/Tier_" + std::to_string(tier))) s->SetSprite(sprite);
    }
}

void MissionStub::SkipThisMission() {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    RewardedOffer::Show("ReviveScreen", "Revive", 1, [this](const std::string& name, int amount) { OnAdWatched(name, amount); });
}

void MissionStub::OnAdWatched(const std::string&, int rewardAmount) {
    if (rewardAmount <= 0) return;
    missions::MissionsSystem* sys = GruvelMissions::System();
    if (!sys) return;
    // The cancel comes before the refresh, so the active missions are worked out with this one
    // already given up.
    sys->CancelMission(id);
    sys->RefreshActiveMissions(true);
    // Completions held back stay with the system for the game-over popups.
    sys->MarkForSave();
}

}  // namespace vg
