#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace vg {

class ChallengeScreen;
class ReplayPanel;

// Drives the "SharingGallery" scene, for looking at the sharing screens without a network: the
// challenge popup for a sample replay (0.3 s), the replay panel's buttons and its upload progress
// (from 4 s), then the offer to race a ghost again (from 7 s).
class SharingGallery : public engine::Component {
public:
    static void Describe(engine::Fields<SharingGallery>& f);

    engine::Ref<ChallengeScreen> challenge;
    engine::Ref<ReplayPanel> panel;

protected:
    void Awake() override;
    void Update() override;

private:
    float shownUntil = -1;  // the cues already played, by their time
};

}  // namespace vg
