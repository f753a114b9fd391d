#pragma once

#include <vector>

#include "engine/scene/Component.h"
#include "engine/ui/EventData.h"

namespace engine::ui {

class Canvas;

// Anything that turns a pointer position into hits.
class BaseRaycaster : public Component {
public:
    virtual void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) = 0;
    virtual int SortOrderPriority() const { return 0; }
    static const std::vector<BaseRaycaster*>& All();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Hits the graphics of its canvas (and of nested canvases without their own raycaster) that are
// raycast targets under the point, not blocked by a canvas group, inside their masks; topmost
// first by the drawing canvas's sort order, then by draw order.
class GraphicRaycaster : public BaseRaycaster {
public:
    static void Describe(Fields<GraphicRaycaster>& f);
    bool ignoreReversedGraphics = true;
    void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) override;
};

}  // namespace engine::ui
