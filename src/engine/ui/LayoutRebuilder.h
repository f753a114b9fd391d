#pragma once

#include "engine/scene/RectTransform.h"

namespace engine::ui {



// The layout pass: every enabled layout group and fitter, widths first (children before parents
// compute their wishes, parents before children set rectangles), then heights. The canvas update
// runs it each frame before drawing; code that reads positions right after building a screen
// calls ForceRebuildLayoutImmediate.
class LayoutRebuilder {
public:
    static void MarkLayoutForRebuild(RectTransform& rect);
    static void ForceRebuildLayoutImmediate(RectTransform& rect);
    static void RunAll();
    // The next pass runs even when nothing seems to have changed (fields set directly).
    static void MarkAllDirty();
    // Forgets everything kept between passes (engine shutdown).
    static void Reset();

    // Engine use: layout groups and fitters join and leave the pass.
    static void Register(engine::Component* controller);
    static void Unregister(engine::Component* controller);
};

}  // namespace engine::ui
