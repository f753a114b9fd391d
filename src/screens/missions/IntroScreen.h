#pragma once

#include <vector>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace vg {

class MissionStub;
class TweenColor;

// The HUD screen Intro shown while a run's intro plays: from the player's second run on, it
// fills the free mission slots and slides the current mission cards in from the right one after
// another over a dimmed background, holds each for 3.5 s and slides it out to the left. Real time
// throughout, so slow motion and a paused clock do not change it.
class IntroScreen : public engine::Component {
public:
    static void Describe(engine::Fields<IntroScreen>& f);

    engine::Ref<engine::SceneObject> missionsRoot;  // "Layout", with slots "Item_0", "Item_1", ...
    std::vector<engine::Ref<MissionStub>> missions;  // the cards filled for this showing
    int missionIndex = 0;
    engine::Ref<TweenColor> dimmer;  // on "Layout"

    static constexpr float kOffRight = 1200, kOffLeft = -1200;
    static constexpr float kHoldSeconds = 3.5f;

    int FilledCards() const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine ShowMissionsCo();
    engine::Routine ShowMissionsRoutine();
    engine::Routine MoveMissionStub(engine::Ref<MissionStub> card);
    engine::Routine Slide(engine::Ref<MissionStub> card, float toX);
};

}  // namespace vg
