#pragma once

#include <memory>

#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutElement.h"

namespace engine::ui {

// A sprite (or plain colour) in its rectangle: simple, nine-sliced, or filled by an amount
// horizontally, vertically or radially (90, 180, 360 degrees from an origin, either direction).
class Image : public Graphic, public ILayoutElement {
public:
    static void Describe(Fields<Image>& f);

    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    // Origins: horizontal Left 0 / Right 1; vertical Bottom 0 / Top 1; radial 90 by corner
    // (bottom left 0, top left 1, top right 2, bottom right 3); radial 180 and 360 by edge
    // (bottom 0, left 1, top 2, right 3 for 180; bottom 0, right 1, top 2, left 3 for 360).

    const std::shared_ptr<Sprite>& GetSprite() const { return sprite; }
    void SetSprite(std::shared_ptr<Sprite> value);
    Type GetType() const { return type; }
    void SetType(Type value);
    bool PreserveAspect() const { return preserveAspect; }
    void SetPreserveAspect(bool value);
    bool FillCenter() const { return fillCenter; }
    void SetFillCenter(bool value);
    FillMethod GetFillMethod() const { return fillMethod; }
    void SetFillMethod(FillMethod value);
    int FillOrigin() const { return fillOrigin; }
    void SetFillOrigin(int value);
    float FillAmount() const { return fillAmount; }
    void SetFillAmount(float value);  // clamped to [0, 1]
    bool FillClockwise() const { return fillClockwise; }
    void SetFillClockwise(bool value);
    float PixelsPerUnitMultiplier() const { return pixelsPerUnitMultiplier; }
    void SetPixelsPerUnitMultiplier(float value);

    // Sizes the rectangle to the sprite's pixels (in canvas units).
    void SetNativeSize();
    // The drawn rectangle in local space (simple images: trimmed by padding, aspect kept).
    Rect DrawingRect() const;

    UiTexture MainTexture() const override { return sprite ? sprite->texture : UiTexture{}; }

    float MinWidth() const override { return 0; }
    float PreferredWidth() const override;
    float MinHeight() const override { return 0; }
    float PreferredHeight() const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    float PixelsPerUnit() const;
    void Simple(VertexHelper& vh, Color32 c);
    void Sliced(VertexHelper& vh, Color32 c);
    void Filled(VertexHelper& vh, Color32 c);

    std::shared_ptr<Sprite> sprite;
    Type type = Type::Simple;
    bool preserveAspect = false;
    bool fillCenter = true;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;
    float pixelsPerUnitMultiplier = 1;
};

// A whole texture (a photo, a render texture) with a uv rectangle.
class RawImage : public Graphic {
public:
    static void Describe(Fields<RawImage>& f);
    const UiTexture& Texture() const { return texture; }
    void SetTexture(UiTexture value);
    const Rect& UvRect() const { return uvRect; }
    void SetUvRect(const Rect& value);
    UiTexture MainTexture() const override { return texture; }

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    UiTexture texture;
    Rect uvRect{0, 0, 1, 1};
};

}  // namespace engine::ui
