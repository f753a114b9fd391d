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
}  // namespace

void UiBehaviour::OnEnable() {
    Registry().push_back(this);
    CanvasUpdate::EnsureSystem();
}

void UiBehaviour::OnDisable() {
    std::erase(Registry(), this);
    lastSize = {-1, -1};
}

void UiBehaviour::CheckDimensions() {
    auto* rt = dynamic_cast<RectTransform*>(&GetTransform());
    if (!rt) return;
    glm::vec2 size = rt->GetRect().Size();
    if (size == lastSize) return;
    bool first = lastSize.x < 0;
    lastSize = size;
    if (!first) OnRectTransformDimensionsChange();
}

void CheckAllUiBehaviours() {
    std::vector<UiBehaviour*> copy = Registry();  // a handler may enable or disable others
    for (UiBehaviour* b : copy)
        if (std::find(Registry().begin(), Registry().end(), b) != Registry().end()) b->CheckDimensions();
}

}  // namespace engine::ui
