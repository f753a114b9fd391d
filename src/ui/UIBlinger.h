#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/anim/AnimationCurve.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {
struct Sprite;
}

namespace vg {

class UIBlingRenderer;

// A light reward effect: many small sprites burst from a screen point and home in on a target,
// each sprite type drawn by one UI graphic as a single mesh of quads. UIBlinger owns an overlay
// canvas and the table of types.
class UIBlinger : public engine::Component {
public:
    struct BlingParams {
        float size = 1;                // canvas units at full scale
        float speed = 1;               // progress per second
        float impulseScale = 1;        // the initial random kick, viewport units per second
        float convergence = 1;         // how fast the kick fades
        float maxEmissionDuration = 0;  // 0 or less: all at once; else streamed over about this time
        engine::AnimationCurve scaleOverLifetime = engine::AnimationCurve::Constant(0, 1, 1);
    };

    static void Describe(engine::Fields<UIBlinger>&) {}

    static void Initialise();
    static bool Initialised() { return instance.Get() != nullptr; }
    static void AddBlingType(const std::string& id, std::shared_ptr<engine::ui::Sprite> sprite, int maxCount,
                             const BlingParams& params);
    static void AddBlingType(const std::string& id, std::shared_ptr<engine::ui::Sprite> sprite, int maxCount, float size,
                             float speed, float impulseScale, float convergence, float emissionDuration,
                             engine::AnimationCurve scaleOverLifetime);
    // From one screen point (pixels) to another; an id never registered does nothing.
    static engine::RoutineHandle Bling(int amount, const std::string& id, glm::vec2 screenPos, glm::vec2 screenTargetPos,
                                       std::function<void()> onComplete = {}, const BlingParams* customBlingParams = nullptr);
    static UIBlingRenderer* Type(const std::string& id);

private:
    static inline engine::Ref<UIBlinger> instance;
    std::map<std::string, engine::Ref<UIBlingRenderer>> blingTypes;
};

// Simulates and draws the bling of one sprite type.
class UIBlingRenderer : public engine::ui::Graphic {
public:
    struct Item {
        float speed = 1, _size = 1, impulseScale = 1, convergence = 1;
        float progression = 0;
        glm::vec2 _pos{0};  // viewport units
        float startSqrMagnitude = 0;
        glm::vec2 target{0}, impulse{0};
        const engine::AnimationCurve* _scaleOverLifetime = nullptr;
        float SqrDistance() const;
        float Size() const;
    };
    struct ActionCounter {
        int count = 0;
        std::function<void()> callback;
    };

    static void Describe(engine::Fields<UIBlingRenderer>&) {}

    std::shared_ptr<engine::ui::Sprite> sprite;
    int maxCount = 0;  // kept, not enforced
    UIBlinger::BlingParams blingParams;

    void Bling(int amount, glm::vec2 viewportPos, glm::vec2 viewportTarget, float aspect, std::function<void()> onComplete);
    void Bling(int amount, glm::vec2 viewportPos, glm::vec2 viewportTarget, float aspect, std::function<void()> onComplete,
               const UIBlinger::BlingParams& params);
    engine::Routine Stream(int amount, glm::vec2 viewportPos, glm::vec2 viewportTarget, float aspect,
                           std::function<void()> onComplete, UIBlinger::BlingParams params);

    const std::vector<Item>& ActiveItems() const { return activeItems; }
    size_t QueuedCounters() const { return activeCounters.size(); }
    engine::ui::UiTexture MainTexture() const override;

protected:
    void LateUpdate() override;
    void OnPopulateMesh(engine::ui::VertexHelper& vh) override;

private:
    std::vector<Item> activeItems;
    std::vector<ActionCounter> activeCounters;
    std::vector<std::unique_ptr<engine::AnimationCurve>> curves;  // the curves items point at
};

}  // namespace vg
