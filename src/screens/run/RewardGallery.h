#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Template;
}

namespace vg {

// Drives the "RewardGallery" scene for looking at the reward screen, on a loop of `period`
// unscaled seconds per look: a run of `distance` metres towards the first item with the video
// doubling it, then a run that completes the item and the video that claims it, then the look of
// a complete track. Each look starts from a fresh copy of the screen; videos answer at once.
class RewardGallery : public engine::Component {
public:
    static void Describe(engine::Fields<RewardGallery>& f);
    std::shared_ptr<engine::Template> screen;
    float distance = 900;
    float period = 12;

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Begin(int look);
    engine::Ref<engine::SceneObject> current;
    int look = -1;
    bool tapped = false;
    double startedAt = 0;
};

}  // namespace vg
