#pragma once

#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "missions/MissionsSystem.h"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace vg {

// One mission on a card: description, progress, tier stars, icon and rewards, with a skip by
// rewarded video. Values may arrive before or after the card finds its parts.
class MissionStub : public engine::Component {
public:
    static void Describe(engine::Fields<MissionStub>& f);

    std::string id, description;
    int tier = 0;
    missions::MissionDisplay mission;

    void SetValues(const missions::MissionDisplay& display, int missionTier);
    void ApplyValues();
    void SkipThisMission();
    void OnAdWatched(const std::string& rewardName, int rewardAmount);

    // "{0}%" of the ratio (truncated) or "{0}/{1}".
    static std::string ProgressText(const missions::MissionDisplay& display);

protected:
    void Awake() override;

private:
    void FillRewards();
    bool bInited = false, bSet = false;
    engine::Ref<engine::ui::Text> descriptionTxt, progressTxt;
    engine::Ref<engine::ui::Image> missionImg, starImg;
};

}  // namespace vg
