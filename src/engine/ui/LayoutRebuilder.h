#pragma once

#include "engine/scene/RectTransform.h"

namespace engine::ui {



// The layout pass: every enabled layout group and fitter, widths first (children before parents
// compute their wishes, parents before children set rectangles), then heights. The canvas update
// asks for it each frame before drawing; it runs only when something changed: a mark (texts,
// images and elements that a group or fitter reads raise it), a rectangle moved or resized, a
// child switched on or off, or a field of a group, fitter or layout element set directly. Code
// that reads positions right after building a screen calls ForceRebuildLayoutImmediate.
class LayoutRebuilder {
public:
    static void MarkLayoutForRebuild(RectTransform& rect);
    static void ForceRebuildLayoutImmediate(RectTransform& rect);
    static void RunAll();
    // The next pass runs even when nothing seems to have changed (fields set directly).
    static void MarkAllDirty();
    // How many passes have run since the process started (a pass skipped counts nothing).
    static uint64_t PassesRun();
    // How many objects' layout elements are kept between passes (tests of a long session).
    static size_t KeptElementLists();
    // Forgets everything kept between passes (engine shutdown).
    static void Reset();

    // Engine use: layout groups and fitters join and leave the pass.
    static void Register(engine::Component* controller);
    static void Unregister(engine::Component* controller);
};

}  // namespace engine::ui
