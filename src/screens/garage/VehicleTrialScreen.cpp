/*
 * Offers one locked vehicle for a trial and carries the answer into the save and a restart of the
 * game. The offer lives in the static trialVehicle: SetupTrialOffer has to set it before the
 * screen is enabled, because OnEnable reads it for the name and the display copy. Awake wires the
 * two buttons and hides the run's vehicle. A button press or the gamepad's back button then ends
 * in TrialResponse, which uses up the offer.
 */
#include "screens/garage/VehicleTrialScreen.h"

#include <vector>

#include "core/StartScreen.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/anim/Animator.h"
#include "screens/items/ItemPreview.h"
#include "screens/items/ItemPreviewSystem.h"
#include "engine/random/Random.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Case.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "services/Analytics.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(VehicleTrialScreen, "VehicleTrialScreen");

void VehicleTrialScreen::Describe(engine::Fields<VehicleTrialScreen>& f) {
    f.Field("previewRig", &VehicleTrialScreen::previewRigTemplate);
}

bool VehicleTrialScreen::SetupTrialOffer() {
    // Cleared first, so a failed pick doesn't leave an earlier offer standing.
    trialVehicle = -1;
    auto vehicles = VehicleInfoSet::Instance();
    if (!vehicles) return false;
    std::vector<int> candidates;
    for (const VehicleInfo& v : vehicles->data)
        if (!GameData::GetVehicleAvailable(v.index) && !v.special && v.available_store) candidates.push_back(v.index);
    // The candidates must outnumber a fifth of the catalogue in whole-number division: with 23
    // vehicles, 23 / 5 gives 4, so five are needed. Below five vehicles the limit is 0 and one
    // candidate is enough. An empty list can't pass, so the random index has something to pick
    // from.
    if (int(candidates.size()) > vehicles->Count() / 5)
        trialVehicle = candidates[size_t(engine::Random::Range(0, int(candidates.size())))];
    return trialVehicle >= 0;
}

void VehicleTrialScreen::Awake() {
    // Built here because OnEnable looks for a running ItemPreviewSystem before it shows the live
    // preview. Where the scene has its own system, previewRig stays empty and OnDestroy has
    // nothing to remove.
    if (!ItemPreviewSystem::instance.Get() && previewRigTemplate)
        if (engine::SceneObject* rig = engine::Instantiate(*previewRigTemplate)) previewRig = rig;
    engine::SceneObject& root = Owner();
    engine::Ref<VehicleTrialScreen> self(this);
    auto bind = [&](const char* name, bool answer) -> engine::ui::Button* {
        engine::SceneObject* o = root.Find(name);
        auto* b = o ? o->GetComponent<engine::ui::Button>() : nullptr;
        // The subscription isn't undone, so the handler holds a Ref and looks the screen up again
        // at each click.
        if (b)
            b->onClick.SubscribeForever([self, answer] {
                if (VehicleTrialScreen* s = self.Get()) {
                    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
                    s->TrialResponse(answer);
                }
            });
        return b;
    };
    accept = bind("Accept", true);
    decline = bind("Decline", false);
    if (auto* h = root.Find("Header")) header = h->GetComponentInChildren<engine::ui::Text>(true);
    if (auto* f = root.Find("Footer")) footer = f->GetComponentInChildren<engine::ui::Text>(true);
    // The offer shows its own display copy where the run's vehicle stands: the run's vehicle
    // goes out of sight. Either answer restarts the game scene, which brings a new one.
    if (GameManager* gm = GameManager::instance.Get()) {
        if (Vehicle* v = gm->playerVehicle.Get()) v->Owner().SetActive(false);
    }
}

void VehicleTrialScreen::OnEnable() {
    if (auto* h = header.Get()) h->SetText(Translation::Get("trialscreen.trialthiscar"));
    auto vehicles = VehicleInfoSet::Instance();
    const VehicleInfo* v = vehicles ? vehicles->GetData(trialVehicle) : nullptr;
    if (auto* f = footer.Get()) f->SetText(v ? engine::ToUpper(v->label) : std::string());
    if (GameManager* gm = GameManager::instance.Get(); gm && v) gm->CreatUIVehicle(trialVehicle, false);
    // Where the scene has a capture rig, the offered vehicle also turns live in the middle.
    engine::SceneObject* previewObj = Owner().Find("Preview");
    auto* preview = previewObj ? previewObj->GetComponent<ItemPreview>() : nullptr;
    if (preview && v && ItemPreviewSystem::instance.Get()) {
        preview->UpdateFrame();
        preview->Show(*v);
    } else if (previewObj) {
        previewObj->SetActive(false);
    }
    onTrialOpened.Raise();
    if (auto* a = accept.Get()) Gamepad::SetFirstButtonForNavigation(a);
}

void VehicleTrialScreen::OnDestroy() {
    if (engine::SceneObject* rig = previewRig.Get()) engine::SceneObject::Destroy(rig);
}

void VehicleTrialScreen::Update() {
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK)) {
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
        TrialResponse(false);
    }
}

void VehicleTrialScreen::TrialResponse(bool yes) {
    if (trialVehicle < 0) return;
    // Kept in a local because the trial record and the analytics need the index after the offer is
    // cleared.
    int vehicle = trialVehicle;
    trialVehicle = -1;  // a second answer before the restart does nothing
    if (yes) {
        StartScreen::quickRestart = false;
        GameData::ActivateTrial(vehicle);
    } else {
        GameData::RejectTrial();
    }
    // The answer is recorded first, then saved, and the restart follows; restarting earlier would
    // put the reload ahead of the save.
    GameData::Save(false);
    if (auto* animator = Owner().GetComponent<engine::Animator>()) animator->SetTrigger("OnExit");
    if (GameManager* gm = GameManager::instance.Get()) gm->Restart();
    Analytics::FreeTrial(vehicle, yes, false);
}

}  // namespace vg
