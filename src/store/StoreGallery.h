#pragma once

#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace vg {

// Drives the "StoreGallery" scene for looking at the store and ad layouts, 5 s each on a 25 s
// loop: the offer button in its four states (price, video, unavailable, rewarded), the game-over
// offers panel, the age gate, the testers' ads overlay, and a banner with the strip kept free for
// it under the offer buttons.
class StoreGallery : public engine::Component {
public:
    static void Describe(engine::Fields<StoreGallery>& f);
    engine::Ref<engine::SceneObject> content;  // the pages go under it; the banner strip lifts it
    float period = 25;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void ShowPage(int page);
    std::vector<engine::Ref<engine::SceneObject>> pages;
    std::shared_ptr<void> gallerySet;  // keeps the gallery's collections published
    int step = -1;
    double startedAt = 0;
};

}  // namespace vg
