#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace vg {

// Drives the "MissionsGallery" scene, for looking at the missions screens with the packaged
// missions: the missions screen with progress on two missions (0.3 s), two rewards granted while
// it is open (from 3 s, shown one after the other), the intro cards sliding in over it (from
// 7.5 s), then the screen with one mission completed (12 s) and with the whole set done (16 s).
class MissionsGallery : public engine::Component {
public:
    static void Describe(engine::Fields<MissionsGallery>& f);

    engine::Ref<engine::SceneObject> missionsScreen, introScreen;

protected:
    void Awake() override;
    void Update() override;

private:
    float shownUntil = -1;
};

}  // namespace vg
