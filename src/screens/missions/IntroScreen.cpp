/*
 * Shows the current missions as cards that slide across the screen while a run begins. OnEnable
 * starts ShowMissionsCo, which refreshes the missions and fills the layout's slots, then hands
 * over to ShowMissionsRoutine for the staggered movement. Each card runs its own MoveMissionStub,
 * so several move at once. The routines share `missions`, whose entries may be empty and are
 * tested before use.
 */
#include "screens/missions/IntroScreen.h"

#include <algorithm>

#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "missions/GruvelMissions.h"
#include "screens/hub/MissionStub.h"
#include "screens/missions/MissionCard.h"
#include "screens/run/CommonScreen.h"
#include "ui/PropertyTweens.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(IntroScreen, "IntroScreen");

namespace {
// Null for an empty reference or a card without a RectTransform; callers then skip the movement.
engine::RectTransform* RectOf(MissionStub* card) {
    return card ? dynamic_cast<engine::RectTransform*>(&card->Owner().GetTransform()) : nullptr;
}
}  // namespace

void IntroScreen::Describe(engine::Fields<IntroScreen>&) {}

void IntroScreen::Awake() {
    missionsRoot = Owner().Find("Layout");
    if (auto* layout = missionsRoot.Get()) dimmer = layout->GetComponent<TweenColor>();
}

void IntroScreen::OnEnable() {
    missions.clear();
    missionIndex = 0;
    StartRoutine(ShowMissionsCo());
}

void IntroScreen::OnDisable() { CommonScreen::ToggleDimmer(false); }

int IntroScreen::FilledCards() const {
    return static_cast<int>(std::count_if(missions.begin(), missions.end(), [](const auto& m) { return m.Get() != nullptr; }));
}

engine::Routine IntroScreen::ShowMissionsCo() {
    co_await engine::NextFrame{};
    co_await engine::RealSeconds{0.01};
    if (GruvelMissions::GetStat("rounds") <= 0) co_return;  // no run has ended yet
    missions::MissionsSystem* sys = GruvelMissions::System();
    if (!sys) co_return;
    sys->RefreshActiveMissions(true);
    const auto displays = sys->GetMissionDisplays();
    // Sized for all missions, but filled from the front only as slots are found. With three
    // missions and only Item_0 and Item_1 in the layout, the third entry stays empty and
    // FilledCards gives 2.
    missions.assign(displays.size(), {});
    engine::SceneObject* layout = missionsRoot.Get();
    for (const auto& display : displays) {
        engine::SceneObject* slot = layout ? layout->Find("Item_" + std::to_string(missionIndex)) : nullptr;
        MissionStub* card = slot ? slot->GetComponent<MissionStub>() : nullptr;
        if (!card) continue;  // a missing slot skips the mission
        MissionCard::Fill(*card, display);
        missions[static_cast<size_t>(missionIndex)] = card;
        ++missionIndex;
    }
    co_await engine::NextFrame{};
    if (FilledCards() == 0) co_return;
    if (auto* d = dimmer.Get()) d->ResetAndPlay(true);
    co_await StartRoutine(ShowMissionsRoutine());
}

engine::Routine IntroScreen::ShowMissionsRoutine() {
    // All cards are parked off the right edge before the first one moves, so none shows early;
    // each keeps its own height.
    for (auto& card : missions) {
        if (auto* rect = RectOf(card.Get())) rect->SetAnchoredPosition({kOffRight, rect->AnchoredPosition().y});
    }
    co_await engine::RealSeconds{0.5};
    for (auto& card : missions) {
        if (!card.Get()) continue;
        // Not awaited, so the next card sets off 0.25 s later while this one is still moving or
        // held.
        StartRoutine(MoveMissionStub(card));
        co_await engine::RealSeconds{0.25};
    }
    // The last card needs about 0.25 s to slide in, which the pause above covers, so the dimmer
    // reverses roughly as that card starts to leave.
    co_await engine::RealSeconds{kHoldSeconds};
    if (auto* d = dimmer.Get()) d->ReverseAndPlay();
}

engine::Routine IntroScreen::Slide(engine::Ref<MissionStub> card, float toX) {
    auto* rect = RectOf(card.Get());
    if (!rect) co_return;
    const glm::vec2 start = rect->AnchoredPosition();
    const glm::vec2 end{toX, start.y};
    float t = 0;
    while (t <= 1) {
        // A slide takes about 0.25 s. With frames of 0.1 s, t goes 0.4, 0.8, 1.2, and a card
        // coming from 1200 stands at 720, 240 and, thanks to the clamp, exactly 0.
        t += 4 * static_cast<float>(engine::Time::unscaledDeltaTime);
        // Looked up anew after each wait, since the card may have been destroyed in the meantime.
        rect = RectOf(card.Get());
        if (!rect) co_return;
        rect->SetAnchoredPosition(start + (end - start) * std::clamp(t, 0.0f, 1.0f));
        if (t > 1) break;
        co_await engine::NextFrame{};
    }
}

engine::Routine IntroScreen::MoveMissionStub(engine::Ref<MissionStub> card) {
    co_await StartRoutine(Slide(card, 0));
    co_await engine::RealSeconds{kHoldSeconds};
    co_await StartRoutine(Slide(card, kOffLeft));
}

}  // namespace vg
