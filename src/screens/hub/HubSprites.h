#pragma once

#include <memory>
#include <string>

#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Sprite.h"

namespace vg::hub {

// A packaged sprite by path ("res:" allowed); none when missing.
inline std::shared_ptr<engine::ui::Sprite> LoadSprite(std::string path) {
    if (path.rfind("res:", 0) == 0) path.erase(0, 4);
    if (path.empty() || !engine::Resources::IsValidPath(path)) return nullptr;
    auto picture = engine::Resources::Load<engine::render::Sprite>(path);
    return picture ? engine::ui::ToUiSprite(*picture) : nullptr;
}

}  // namespace vg::hub

#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"

namespace vg::hub {

// Shrinks a fixed-size panel to fit its parent's width on a narrow (portrait) screen, keeping a
// margin; full size where it fits.
inline void FitPanelToWidth(engine::SceneObject* panel, float margin = 40) {
    auto* r = panel ? dynamic_cast<engine::RectTransform*>(&panel->GetTransform()) : nullptr;
    auto* parent = panel && panel->Parent() ? dynamic_cast<engine::RectTransform*>(&panel->Parent()->GetTransform()) : nullptr;
    if (!r || !parent) return;
    float available = parent->GetRect().width - margin;
    float wanted = r->SizeDelta().x;
    float scale = wanted > 0 && available > 0 && available < wanted ? available / wanted : 1.0f;
    panel->GetTransform().SetLocalScale({scale, scale, 1});
}

}  // namespace vg::hub
