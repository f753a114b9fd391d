#pragma once

#include <memory>

#include "engine/ui/Sprite.h"

namespace engine::render {
class Texture2D;
class RenderTexture;
class Sprite;
}  // namespace engine::render

namespace engine::ui {

// The renderer's textures and sprites as images and raw images take them.
UiTexture ToUiTexture(std::shared_ptr<render::Texture2D> texture);
// A render texture that raw images show as it is drawn, frame by frame.
UiTexture ToUiTexture(std::shared_ptr<render::RenderTexture> target);
std::shared_ptr<Sprite> ToUiSprite(const render::Sprite& sprite);

// Draws every canvas in the renderer's canvas pass (one canvas layer at sort order 0 that paints
// the draw lists in their order). The canvas update calls it; it binds again when the render
// system changes, and does nothing without one.
void ConnectRenderer();
void DisconnectRenderer();

}  // namespace engine::ui
