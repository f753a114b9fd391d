#pragma once

#include <memory>

#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiMaterial.h"
#include "engine/ui/VertexHelper.h"

namespace engine::ui {

class Canvas;
class GlyphAtlas;

// Something drawn on a canvas: fills a mesh in its rectangle's local space. The colour may go
// above 1 (bright tints); it is clamped when it becomes a vertex colour.
class Graphic : public Component {
public:
    static void Describe(Fields<Graphic>& f);

    const Color& GetColor() const { return color; }
    void SetColor(const Color& value);
    bool raycastTarget = true;
    bool maskable = true;
    // nullptr: the default UI material.
    std::shared_ptr<UiMaterial> material;

    RectTransform& GetRectTransform() const;
    // The nearest enabled canvas above (or on) this object.
    Canvas* GetCanvas() const;

    // The texture the mesh samples; invalid means plain white.
    virtual UiTexture MainTexture() const { return {}; }
    // Texts sample the glyph atlas instead of a texture.
    virtual const GlyphAtlas* Atlas() const { return nullptr; }

    void SetVerticesDirty() { verticesDirty = true; }
    void SetMaterialDirty() { verticesDirty = true; }
    void SetLayoutDirty();
    void SetAllDirty() {
        SetVerticesDirty();
        SetLayoutDirty();
    }

    // Hit test of a point in this graphic's local space (inside its rectangle by default).
    virtual bool Raycast(glm::vec2 localPoint) const;

    // Fades the tint that multiplies the colour at draw time (selectable transitions).
    void CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB = true);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    const Color& CurrentTint() const { return tint; }

    // The order in which the last walk met this graphic on its canvas (-1: not drawn).
    int Depth() const { return depth; }

    // Engine use: the cached local mesh, rebuilt when dirty or when the rectangle changed.
    const VertexHelper& Mesh();
    // Moves on (to a value no other graphic had) each time Mesh() fills the mesh again, so that an
    // equal value means the same vertices.
    uint64_t MeshVersion() const { return meshVersion; }
    void AdvanceTween();
    void SetDepth(int value) { depth = value; }
    // Moves every colour fade of an active and enabled graphic on to this frame, drawn or not.
    static void AdvanceTweens();

    ~Graphic() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    // Fills the mesh; the default is a plain quad over the rectangle.
    virtual void OnPopulateMesh(VertexHelper& vh);

    Color color = Color::White();

private:
    VertexHelper mesh;
    bool verticesDirty = true;
    Rect cachedRect{};
    // The rectangle's layout count when `cachedRect` was read (an equal count, the same rectangle).
    const RectTransform* cachedRectOf = nullptr;
    uint64_t cachedRectVersion = 0;
    uint64_t atlasGeneration = 0;
    uint64_t meshVersion = 0;
    int depth = -1;
    // tint tween
    Color tint = Color::White();
    Color tintFrom = Color::White(), tintTo = Color::White();
    float tweenTime = 0, tweenDuration = 0;
    bool tweenUnscaled = true, tweenActive = false;
    bool tweenListed = false;  // in the list of fading graphics
    int64_t tweenFrame = -1;
};

}  // namespace engine::ui
