#pragma once

#include <functional>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::ui {
class Button;
class Slider;
class Text;
}  // namespace engine::ui

namespace vg {

class PopupDialog;

// The age gate for ads: a modal dialog with a slider that asks the player's age once, before any
// ad network starts. The age is kept in the preference "player-age-for-ads"; the ad layer starts
// no network for ages 1 to 15. The remote setting "ask-for-age--android" (default on) switches
// the gate. The age itself is never logged.
class AgeEntry : public engine::Component {
public:
    static void Describe(engine::Fields<AgeEntry>& f);

    static constexpr const char* KEY = "player-age-for-ads";
    static constexpr int kRestrictedBelow = 16;

    static inline AgeEntry* instance = nullptr;
    // Asking at all (the remote setting is asked as well; tests switch this).
    static inline bool askForAge = true;
    // The age when no preference holds one (0: none).
    static inline int storedAge = 0;
    // Raised with the age the player confirms.
    static inline engine::Event<int> onRefresh;

    engine::Ref<engine::SceneObject> popup;  // the dialog's object (defaults to this object)
    int age = 0;

    // false without an age-entry component or when asking is off; otherwise shows the dialog
    // when no age is stored, and tells whether it did.
    static bool TryToShow();
    // The dialog's object is active.
    static bool CurrentlyShowing();
    // The stored age (0 when none); `listener`, when given, hears a later confirmation.
    static int GetPlayerAge(std::function<void(int)> listener = {});
    // Ads may not be shown at all: an age of 1 to 15.
    static bool AdsRestricted();

    void DonePressed();
    void OnSliderChanged(float value);

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void RefreshSlider();
    engine::Ref<engine::ui::Slider> ageSlider;
    engine::Ref<engine::ui::Text> ageLabel;
    engine::Ref<engine::ui::Button> doneBtn;
    engine::Ref<PopupDialog> dialog;
};

}  // namespace vg
