#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "missions/MissionsSystem.h"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace vg {

// One mission card: title, description, progress bar with its count or percentage, the reward
// it brings and a tick once done. Filled from the missions engine's display record.
//
// The layout: "Title", "Desc", "Icon", "Progress/Fill" (a filled image), "Progress/Text",
// "Reward/Text" and "Done" (shown when complete).
class MissionStub : public engine::Component {
public:
    static void Describe(engine::Fields<MissionStub>& f);

    void SetValues(const missions::MissionDisplay& mission);
    // The progress text: "value/target" for whole values, a percentage otherwise.
    static std::string ProgressLabel(const missions::MissionDisplay& mission);

    bool Complete() const { return complete; }

protected:
    void Awake() override;

private:
    engine::Ref<engine::ui::Text> title, desc, progressText, rewardText;
    engine::Ref<engine::ui::Image> fill, icon;
    engine::Ref<engine::SceneObject> done;
    bool complete = false;
};

}  // namespace vg
