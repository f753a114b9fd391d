#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiMaterial.h"
#include "engine/ui/VertexHelper.h"

namespace engine::ui {

class GlyphAtlas;

// One batch: triangles sharing a texture, material and clip.
struct UiDrawCommand {
    UiTexture texture;                   // invalid: plain white
    const GlyphAtlas* atlas = nullptr;   // set: sample this glyph atlas (alpha) instead
    std::shared_ptr<UiMaterial> material;  // nullptr: the default UI material
    bool clip = false;
    Rect clipRect;                       // in the list's space (pixels for overlay canvases)
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    // Set each time the batch's triangles are written (never the same for two writes); 0 for a
    // command made by hand, which a painter builds every time.
    uint64_t version = 0;
};

// What one canvas (a root, or a nested canvas that overrides sorting) draws, back to front.
// Vertices of overlay canvases are in screen pixels (origin bottom left, z 0); of camera and world
// canvases in world space, for the canvas's camera. Colours are final (tint, group alpha and
// clamp applied); premultiplication is left to the shader.
struct UiDrawList {
    const Canvas* canvas = nullptr;
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortOrder = 0;
    Component* camera = nullptr;
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiDrawCommand> commands;
    // Set each time the list's contents change (never the same for two changes); a list whose
    // canvas did not change keeps its contents and its version from frame to frame. A change that
    // keeps the batches' shape rewrites only the batches it touches (their own versions).
    uint64_t version = 0;
};

}  // namespace engine::ui
