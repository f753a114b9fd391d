#pragma once

#include <functional>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Transform;
namespace ui {
class ScrollRect;
}
}  // namespace engine

namespace vg {

// A horizontal strip of items: lays them out side by side, glides the strip so that the focused
// item is centred, and reports which item is nearest the centre.
class ScrollItemFocus : public engine::Component {
public:
    static void Describe(engine::Fields<ScrollItemFocus>& f);

    std::function<void(int)> onIndexUpdate;
    int index = 0;
    int seekingIndex = -1;
    // Starts empty: the per-frame update may run before the first filling.
    std::vector<engine::Ref<engine::Transform>> items;
    float velocityDampTime = 0.1f;
    float incrementSettleTime = 0.2f;
    float refVelocity = 0, refSettle = 0, velocity = 0;
    bool dragging = false;
    float spacing = 0;
    float increment = 0;

    void ResetItems();
    void AddItem(engine::Transform& item, bool trackItem);
    void SetIndex(int itemIndex, bool immediate);
    void SetFocus(engine::Transform& item);
    float ItemPosition(int itemIndex) const;
    void EnableInteraction(bool on) { SetEnabled(on); }
    float posX() const;
    void setPosX(float x);

    void Step(float dt);

protected:
    void LateUpdate() override;
    void OnDisable() override;
};

// Scrolls the nearest parent scroll view vertically from the first raw touch.
class ScrollElement : public engine::Component {
public:
    static void Describe(engine::Fields<ScrollElement>& f);
    float velocityScale = 10;
    glm::vec3 startPos{0};
    float lastY = 0;

    void OnTouchDown(glm::vec2 position);
    void Drag(glm::vec2 position);
    void OnTouchUp(glm::vec2 position);

protected:
    void Awake() override;
    void Update() override;

private:
    engine::ui::ScrollRect* scrollRect = nullptr;
};

}  // namespace vg
