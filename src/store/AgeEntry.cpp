#include "store/AgeEntry.h"

#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"

namespace vg {

void AgeEntry::Describe(engine::Fields<AgeEntry>& f) { f.Field("popup", &AgeEntry::popup); }

ENGINE_REGISTER_COMPONENT(AgeEntry, "AgeEntry");

void AgeEntry::Awake() { instance = this; }

void AgeEntry::OnDestroy() {
    if (instance == this) instance = nullptr;
}

bool AgeEntry::TryToShow() {
    if (!instance || !askForAge) return false;
    if (storedAge != 0) return false;
    engine::SceneObject* object = instance->popup.Get();
    if (!object) return false;
    object->SetActive(true);
    return true;
}

bool AgeEntry::CurrentlyShowing() {
    if (!instance) return false;
    engine::SceneObject* object = instance->popup.Get();
    return object && object->ActiveInHierarchy();
}

}  // namespace vg
