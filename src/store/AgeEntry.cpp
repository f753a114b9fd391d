/*
 * Asks for an age with a slider, stores the confirmed number and answers whether ads are
 * restricted by it. Awake finds the widgets by path and hides the gate; TryToShow opens it while
 * no age is stored. Slider moves go through OnSliderChanged into `age`, and RefreshSlider redraws
 * the widgets from that field. DonePressed closes the gate, saves the age and raises onRefresh for
 * listeners registered through GetPlayerAge.
 */
#include "store/AgeEntry.h"

#include <string>

#include "core/Translation.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "services/CloudSettings.h"
#include "ui/PopupDialog.h"
#include "ui/Gamepad.h"

namespace vg {

void AgeEntry::Describe(engine::Fields<AgeEntry>& f) {
    f.Field("popup", &AgeEntry::popup);
    f.Operation("DonePressed", &AgeEntry::DonePressed);
}

ENGINE_REGISTER_COMPONENT(AgeEntry, "AgeEntry");

namespace {
// Gives null when either the path or the component is missing, so a layout may lack a widget and
// callers test the result.
template <class T>
T* Part(engine::SceneObject& root, const char* path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}
void SetText(engine::SceneObject& root, const char* path, const std::string& text) {
    if (auto* t = Part<engine::ui::Text>(root, path)) t->SetText(text);
}
}  // namespace

void AgeEntry::Awake() {
    instance = this;
    engine::SceneObject& self = Owner();
    ageSlider = Part<engine::ui::Slider>(self, "Dialog/Content/Slider");
    if (auto* slider = ageSlider.Get()) slider->onValueChanged.SubscribeForever([this](float v) { OnSliderChanged(v); });
    dialog = self.GetComponent<PopupDialog>();
    ageLabel = Part<engine::ui::Text>(self, "Dialog/Content/Text");
    doneBtn = Part<engine::ui::Button>(self, "Dialog/Options/0");
    if (auto* done = doneBtn.Get()) done->onClick.SubscribeForever([this] { DonePressed(); });
    // A gate laid out as a dialog of its own: hidden until asked, with its dimmer and dialog.
    if (ageSlider.Get() || dialog.Get()) {
        // The children are switched on while this object becomes the one that is hidden, so
        // activating it later reveals the whole dialog. A popup set to another object leaves this
        // one active.
        if (!popup.Get()) popup = &self;
        for (const char* child : {"ScreenDimmer", "Dialog"})
            if (engine::SceneObject* o = self.Find(child)) o->SetActive(true);
        if (popup.Get() == &self) self.SetActive(false);
    }
}

void AgeEntry::OnEnable() { RefreshSlider(); }

// While the question is up and nothing of it is selected, the slider is: arrow keys and a
// controller's stick move it at once, and navigating down reaches Done once an age is chosen.
void AgeEntry::Update() {
    engine::ui::EventSystem* events = engine::ui::EventSystem::Current();
    engine::ui::Slider* slider = ageSlider.Get();
    if (!events || !slider || !CurrentlyShowing() || !Gamepad::UsingGamepadOrKeyboard()) return;
    engine::SceneObject* selected = events->CurrentSelectedGameObject();
    // A selection inside the gate is left alone, otherwise the player could never move from the
    // slider to Done.
    if (selected && selected->ActiveInHierarchy() && selected->IsChildOf(&Owner())) return;
    events->SetSelectedGameObject(&slider->Owner());
}

void AgeEntry::OnDestroy() {
    if (instance == this) instance = nullptr;
}

int AgeEntry::GetPlayerAge(std::function<void(int)> listener) {
    // The listener is not called with the present age, and every call that passes one adds a
    // further lasting subscription.
    if (listener) onRefresh.SubscribeForever(std::move(listener));
    return engine::Prefs::GetInt(KEY, storedAge);
}

bool AgeEntry::AdsRestricted() {
    int playerAge = GetPlayerAge();
    // 0 means no answer and is not restricted; 15 is restricted, 16 is not.
    return playerAge > 0 && playerAge < kRestrictedBelow;
}

bool AgeEntry::TryToShow() {
    if (!instance || !askForAge || !CloudSettings::GetBoolean("ask-for-age--android", true)) return false;
    // Any stored age other than 0 stops the question from appearing again.
    if (GetPlayerAge() != 0) return false;
    engine::SceneObject* object = instance->popup.Get();
    if (!object) return false;
    engine::SceneObject& self = instance->Owner();
    SetText(self, "Dialog/Header/Text", Translation::Get("ageeantry.title"));
    SetText(self, "Dialog/Content/Text2", Translation::Get("ageeantry.note"));
    SetText(self, "Dialog/Options/0/Text", Translation::Get("ageeantry.done"));
    // The dialog's own Show is used only when the popup is this object; a separate popup object is
    // simply activated.
    if (PopupDialog* d = instance->dialog.Get(); d && object == &self) d->Show();
    else object->SetActive(true);
    return true;
}

bool AgeEntry::CurrentlyShowing() {
    if (!instance) return false;
    engine::SceneObject* object = instance->popup.Get();
    return object && object->ActiveInHierarchy();
}

void AgeEntry::OnSliderChanged(float value) {
    age = static_cast<int>(value);  // whole years, toward zero
    RefreshSlider();
}

void AgeEntry::RefreshSlider() {
    // Writes the whole number back, so a slider at 15.9 snaps to 15. Doing it without a
    // notification keeps OnSliderChanged from being called again from here.
    if (auto* slider = ageSlider.Get()) slider->SetValueWithoutNotify(static_cast<float>(age));
    if (auto* label = ageLabel.Get()) label->SetText(std::to_string(age));
    // Done stays hidden at 0, so an age must be chosen before the gate can be confirmed.
    if (auto* done = doneBtn.Get()) done->Owner().SetActive(age > 0);
}

void AgeEntry::DonePressed() {
    if (age <= 0) return;
    if (PopupDialog* d = dialog.Get()) d->Dismiss();
    else if (engine::SceneObject* object = popup.Get()) object->SetActive(false);
    // Saved before the event is raised, so a listener that calls GetPlayerAge already reads the
    // new age.
    engine::Prefs::SetInt(KEY, age);
    onRefresh.Raise(age);
}

}  // namespace vg
