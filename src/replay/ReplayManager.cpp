#include "replay/ReplayManager.h"

#include "engine/scene/RectTransform.h"

namespace vg {

void ReplayManager::ShowUI(engine::RectTransform* anchor, const std::function<void()>&) {
    // Where the recorder's button would sit; there is no recorder to show it.
    if (anchor) (void)anchor->GetWorldCorners();
}

}  // namespace vg
