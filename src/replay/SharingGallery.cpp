/*
 * Plays four timed cues on unscaled time, first filling the challenge screen with a made-up
 * replay, then taking the replay panel through its public calls. `shownUntil` holds the time of
 * the last cue played, so the cues must be tested in rising order.
 */
#include "replay/SharingGallery.h"

#include "core/Global.h"
#include "core/Translation.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "replay/ChallengeScreen.h"
#include "replay/GruvelReplay.h"
#include "replay/ReplayPanel.h"
#include "ui/PopupDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(SharingGallery, "SharingGallery");

void SharingGallery::Describe(engine::Fields<SharingGallery>& f) {
    f.Field("challenge", &SharingGallery::challenge);
    f.Field("panel", &SharingGallery::panel);
}

void SharingGallery::Awake() {
    // Translated texts wait for the app root; the gallery runs without start-up, so it brings one.
    if (!Global::instance) Owner().AddComponent<Global>();
}

void SharingGallery::Update() {
    const float t = static_cast<float>(engine::Time::unscaledTime);
    auto cue = [&](float at) {
        // If the first frame comes at 4.5 s, the cues for 0.3 and 4 both play in it, in order;
        // testing 4 first would drop 0.3.
        if (t < at || shownUntil >= at) return false;
        shownUntil = at;
        return true;
    };
    ChallengeScreen* c = challenge.Get();
    ReplayPanel* p = panel.Get();
    // The cue is tested before the pointer, so it is used up even when the reference is empty.
    if (cue(0.3f) && c) {
        auto sample = std::make_shared<GruvelReplay>();
        sample->distance = 1234.4f;
        sample->vehicleID = 2;
        sample->driverID = 1;
        sample->costumeID = 1;
        sample->themeID = 3;
        c->replay = sample;
        c->SetLoaded();
    }
    if (cue(4.0f) && c) {
        if (auto* popup = c->popup.Get()) popup->Dismiss();
        // Poses as a run that was recorded, neither watched nor raced.
        if (p) p->Setup({true, false, false});
    }
    if (cue(5.0f) && p) p->ShowSharingFeedback(Translation::Get("onlinereplays.uploadingreplay"));
    if (cue(7.0f) && p) {
        p->HideSharingFeedback();
        p->ShowRetryGhostPopup();
    }
}

}  // namespace vg
