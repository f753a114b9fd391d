#pragma once

#include <functional>
#include <vector>

#include "engine/scene/RectTransform.h"
#include "engine/ui/UiDrawList.h"

namespace engine::ui {

class Graphic;
class Canvas;

// The UI's per-frame work before drawing: scalers, layout, colour fades, and, for a frame that is
// drawn, meshes and the draw lists of every canvas. Run() goes in the frame's render phase (a
// system added with the first canvas; once per frame); the lists are built when a painter asks
// for them, so a frame nobody draws (a headless session between its pictures) builds none.
class CanvasUpdate {
public:
    static void Run();
    // Everything again, lists included, even when it already ran this frame.
    static void Force();
    // Scalers and layout only (hit tests call it so that a layout built this frame counts).
    static void RunLayout();

    // This frame's draw lists, in draw order (lowest sort order first), built at the first call
    // of the frame (after Run()).
    static const std::vector<UiDrawList>& DrawLists();

    // Root canvases, enabled and active, in draw order.
    static std::vector<Canvas*> RootCanvasesInOrder();
    // The same into `out`, whose storage is used again (twice a frame, with no allocation).
    static void RootCanvasesInOrder(std::vector<Canvas*>& out);

    // One graphic met while walking a canvas tree in draw order.
    struct Item {
        Graphic* graphic = nullptr;
        Canvas* drawCanvas = nullptr;  // root or overriding canvas
        float alpha = 1;
        bool interactable = true;
        bool blocksRaycasts = true;
        bool clipped = false;
        Rect clip;
    };
    // Walks `canvas` and below in hierarchy order; `stopAt` skips nested canvases it answers true for.
    static void Walk(Canvas& canvas, const std::function<void(const Item&)>& visit,
                     const std::function<bool(Canvas&)>& stopAt = {});

    // How many objects the walks keep their component kinds for: those walked in the last two
    // seconds or so, plus what piled up since the last clear-out (at most twice as many, or 1024).
    static size_t KeptObjectKinds();

    // Makes sure the system that runs the update each frame is part of the engine.
    static void EnsureSystem();
};

}  // namespace engine::ui
