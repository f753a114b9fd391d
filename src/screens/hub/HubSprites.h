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
