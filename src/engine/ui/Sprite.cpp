#include "engine/ui/Sprite.h"

namespace engine::ui {

std::shared_ptr<Sprite> Sprite::Create(UiTexture texture, Rect rect, glm::vec2 pivot, glm::vec4 border) {
    auto s = std::make_shared<Sprite>();
    s->texture = std::move(texture);
    s->rect = rect;
    s->pivot = pivot;
    s->border = border;
    return s;
}

glm::vec4 Sprite::OuterUv() const {
    if (texture.width <= 0 || texture.height <= 0) return {0, 0, 1, 1};
    float w = static_cast<float>(texture.width), h = static_cast<float>(texture.height);
    return {rect.x / w, rect.y / h, (rect.x + rect.width) / w, (rect.y + rect.height) / h};
}

}  // namespace engine::ui
