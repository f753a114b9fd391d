#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>

#include "engine/scene/Fields.h"
#include "engine/scene/RectTransform.h"

namespace engine::ui {

// A texture as the UI sees it: an opaque handle that the renderer understands (its own texture
// object) and the pixel size. The UI never looks inside.
struct UiTexture {
    enum class Kind { Opaque = 0, RenderTexture2D = 1, RenderTarget = 2 };
    std::shared_ptr<void> handle;
    int width = 0, height = 0;
    Kind kind = Kind::Opaque;  // RenderTexture2D: `handle` holds an engine::render::Texture2D;
                               // RenderTarget: an engine::render::RenderTexture (live previews)
    bool Valid() const { return handle && width > 0 && height > 0; }
};

// A region of a texture drawn by images.
struct Sprite {
    UiTexture texture;
    Rect rect;                     // pixels of the texture, origin bottom left
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec4 border{0};           // left, bottom, right, top in pixels, for sliced drawing
    glm::vec4 padding{0};          // transparent margin trimmed from the rect (left, bottom, right, top)
    float pixelsPerUnit = 100;
    std::string name;

    // The whole texture, or a region of it.
    static std::shared_ptr<Sprite> Create(UiTexture texture, Rect rect, glm::vec2 pivot = {0.5f, 0.5f},
                                          glm::vec4 border = glm::vec4(0));
    // Outer uv rectangle: min in xy, max in zw.
    glm::vec4 OuterUv() const;
    glm::vec2 Size() const { return {rect.width, rect.height}; }
};

}  // namespace engine::ui

namespace engine {

// A UI sprite in data: "res:Path" of a picture, or { "path": "res:Path", "border": [l, b, r, t] }
// for sliced drawing (pixels).
template <>
struct FieldCodec<std::shared_ptr<ui::Sprite>> {
    static bool Read(const Json& v, std::shared_ptr<ui::Sprite>& out, FieldReader& r);
    static Json Write(const std::shared_ptr<ui::Sprite>& v, FieldWriter& w);
};

}  // namespace engine
