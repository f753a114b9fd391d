#include "engine/ui/UiBehaviour.h"

#include <algorithm>
#include <vector>

#include "engine/scene/RectTransform.h"
#include "engine/ui/CanvasUpdate.h"

namespace engine::ui {

namespace {
std::vector<UiBehaviour*>& Registry() {
    static std::vector<UiBehaviour*> all;
    return all;
}
// Grows each time a behaviour joins or leaves, so a pass knows whether its copy still holds.
uint64_t registryChanges = 0;
}  // namespace

void UiBehaviour::OnEnable() {
    Registry().push_back(this);
    ++registryChanges;
    CanvasUpdate::EnsureSystem();
}

void UiBehaviour::OnDisable() {
    std::erase(Registry(), this);
    ++registryChanges;
    lastSize = {-1, -1};
    lastRect = nullptr;
}

void UiBehaviour::CheckDimensions() {
    auto* rt = dynamic_cast<RectTransform*>(&GetTransform());
    if (!rt) return;
    // A rectangle changes size only when it is laid out again (which counts): no count, no change.
    if (lastRect == rt && lastVersion == rt->Version() && lastSize.x >= 0) return;
    lastRect = rt;
    lastVersion = rt->Version();
    glm::vec2 size = rt->GetRect().Size();
    if (size == lastSize) return;
    bool first = lastSize.x < 0;
    lastSize = size;
    if (!first) OnRectTransformDimensionsChange();
}

void CheckAllUiBehaviours() {
    static std::vector<UiBehaviour*> copy;  // a handler may enable or disable others
    copy = Registry();
    const uint64_t changes = registryChanges;
    for (UiBehaviour* b : copy) {
        // Once a handler changed who is enabled, each one left is looked for before it is asked.
        if (registryChanges != changes && std::find(Registry().begin(), Registry().end(), b) == Registry().end()) continue;
        b->CheckDimensions();
    }
}

}  // namespace engine::ui
