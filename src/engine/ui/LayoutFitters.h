#pragma once

#include "engine/scene/Component.h"
#include "engine/ui/LayoutElement.h"

namespace engine::ui {

// Sizes its own rectangle to what its content wants (a scroll list's content, a label).
class ContentSizeFitter : public Component, public ILayoutController {
public:
    static void Describe(Fields<ContentSizeFitter>& f);
    enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Keeps its rectangle at an aspect ratio (width / height).
class AspectRatioFitter : public Component, public ILayoutController {
public:
    static void Describe(Fields<AspectRatioFitter>& f);
    enum class AspectMode { None = 0, WidthControlsHeight = 1, HeightControlsWidth = 2, FitInParent = 3, EnvelopeParent = 4 };
    AspectMode aspectMode = AspectMode::None;
    float aspectRatio = 1;
    void SetLayoutHorizontal() override {}
    void SetLayoutVertical() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine::ui
