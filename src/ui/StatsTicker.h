#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class RectTransform;
namespace ui {
class Text;
}
}  // namespace engine

namespace vg {

// A news-ticker strip scrolling the player's statistics from right to left forever: a name, its
// value, the next name, and so on. Only the leftmost text moves; the rest line up behind it, and
// texts that scroll out are reused.
class StatsTicker : public engine::Component {
public:
    static void Describe(engine::Fields<StatsTicker>& f);

    // The strings, name, value, name, value, ...; set at start-up.
    static inline std::function<std::vector<std::string>()> GetTickerStatsFunc;

    float spacing = 40;  // the gap before a name; a value gets a third of it
    float speed = 1;     // units per second of game time

    const std::vector<engine::Ref<engine::ui::Text>>& ActiveTexts() const { return activeStatsTexts; }
    size_t PooledTexts() const { return textPoolTexts.size() + valuePoolTexts.size(); }
    int FirstIndex() const { return firstTickerStatIndex; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Step(float deltaTime);
    engine::ui::Text* SpawnTickerText();
    void AllignToPrevious(engine::ui::Text& previous, engine::ui::Text& next, bool nextIsValue);
    void MoveStatAlong(float deltaTime);
    void ClearPool();
    static float X(const engine::ui::Text& t);
    static float Width(engine::ui::Text& t);

    engine::Ref<engine::ui::Text> templateText;       // "NameText"
    engine::Ref<engine::ui::Text> templateValueText;  // "ValueText"
    std::vector<engine::Ref<engine::ui::Text>> activeStatsTexts;  // left to right
    std::vector<bool> activeIsValue;
    std::vector<engine::Ref<engine::ui::Text>> textPoolTexts, valuePoolTexts;
    std::vector<std::string> statsStrings;
    int firstTickerStatIndex = 0;
    int lastTickerStatIndex = 0;
};

// Reports when its object's renderer starts or stops being drawn by any camera.
class ShowHide : public engine::Component {
public:
    static void Describe(engine::Fields<ShowHide>&) {}
    std::function<void(engine::SceneObject&)> onBecameInvisible;
    std::function<void(engine::SceneObject&)> onBecameVisible;
    void ClearHandlers() {
        onBecameInvisible = {};
        onBecameVisible = {};
    }
    bool Visible() const { return visible; }

protected:
    void LateUpdate() override;

private:
    bool visible = false;
};

}  // namespace vg
