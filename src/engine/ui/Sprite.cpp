/*
 * Builds sprites from a texture and a pixel region, and converts them to and from their form in
 * data. Read loads the picture and stores its "res:" path as the sprite's name; Write depends on
 * that name to produce the same reference again.
 */
#include "engine/ui/Sprite.h"

#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/ui/RenderBridge.h"

namespace engine::ui {

// The name stays empty, so Write gives null for a sprite made here until it gets a "res:" name.
std::shared_ptr<Sprite> Sprite::Create(UiTexture texture, Rect rect, glm::vec2 pivot, glm::vec4 border) {
    auto s = std::make_shared<Sprite>();
    s->texture = std::move(texture);
    s->rect = rect;
    s->pivot = pivot;
    s->border = border;
    return s;
}

glm::vec4 Sprite::OuterUv() const {
    // Without a size there is nothing to divide by, so the whole texture is used. Otherwise, a 100
    // by 50 region at (50, 0) of a 200 by 100 texture gives (0.25, 0, 0.75, 0.5).
    if (texture.width <= 0 || texture.height <= 0) return {0, 0, 1, 1};
    float w = static_cast<float>(texture.width), h = static_cast<float>(texture.height);
    return {rect.x / w, rect.y / h, (rect.x + rect.width) / w, (rect.y + rect.height) / h};
}

}  // namespace engine::ui

namespace engine {

// Null clears the sprite and counts as success. Each failure returns before `out` is assigned, so
// the previous sprite stays.
bool FieldCodec<std::shared_ptr<ui::Sprite>>::Read(const Json& v, std::shared_ptr<ui::Sprite>& out, FieldReader& r) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    const Json* path = &v;
    glm::vec4 border{0};
    if (v.is_object()) {
        if (!v.contains("path")) {
            r.Error("expected \"path\": \"res:Path\"");
            return false;
        }
        path = &v["path"];
        if (v.contains("border") && !FieldCodec<glm::vec4>::Read(v["border"], border, r)) return false;
    }
    if (!path->is_string()) {
        r.Error("expected a picture \"res:Path\"");
        return false;
    }
    std::string p = path->get<std::string>();
    // The prefix is optional on input, but the name set below always carries it.
    if (p.rfind("res:", 0) == 0) p.erase(0, 4);
    auto picture = Resources::IsValidPath(p) ? Resources::Load<render::Sprite>(p) : nullptr;
    if (!picture) {
        r.Error("no picture at \"" + p + "\"");
        return false;
    }
    // Held like any resource a field names: a template keeps the pictures its last copy showed, so
    // an unload between two copies does not read them again (and make a second texture of each).
    r.Hold(picture, typeid(render::Sprite));
    out = ui::ToUiSprite(*picture);
    // Overwrites the border even when the data names none, so a plain path gives a zero border.
    out->border = border;
    out->name = "res:" + p;
    return true;
}

Json FieldCodec<std::shared_ptr<ui::Sprite>>::Write(const std::shared_ptr<ui::Sprite>& v, FieldWriter&) {
    if (!v || v->name.rfind("res:", 0) != 0) return Json();
    if (v->border == glm::vec4(0)) return Json(v->name);
    return Json{{"path", v->name}, {"border", {v->border.x, v->border.y, v->border.z, v->border.w}}};
}

}  // namespace engine
