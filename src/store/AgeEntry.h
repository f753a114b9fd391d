#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace vg {

// The age gate for ads: a popup asking the player's age, shown once when no age is stored.
class AgeEntry : public engine::Component {
public:
    static void Describe(engine::Fields<AgeEntry>& f);

    static inline AgeEntry* instance = nullptr;
    // Remote setting "ask-for-age--android" (default true).
    static inline bool askForAge = true;
    // The player's stored age; 0 while none is stored.
    static inline int storedAge = 0;

    engine::Ref<engine::SceneObject> popup;  // the age popup's object

    // false without an age-entry component or when asking is off; otherwise shows the popup
    // when no age is stored, and tells whether it did.
    static bool TryToShow();
    // The age popup's object is active.
    static bool CurrentlyShowing();

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace vg
