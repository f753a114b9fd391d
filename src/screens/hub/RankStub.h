#pragma once

#include <functional>
#include <string>

#include "engine/scene/Ref.h"
#include <glm/vec3.hpp>

namespace engine {
class SceneObject;
namespace ui {
class Image;
class Text;
}  // namespace engine::ui
}  // namespace engine

namespace vg {

// The rank card of the after-run hub: the level, the stars inside it towards its goal, and the
// rank's title and icon. Stars earned on the screen fly to the card and count in as they land;
// each level reached opens its level-up (or, every tenth level, rank-up) dialog once and grants
// that level's reward when the dialog closes.
class RankStub {
public:
    // One level reached on the card, for its dialog: the level (0-based) and whether it is a
    // rank-up (every tenth level).
    struct LevelReached {
        int level = 0;
        bool rankUp = false;
    };

    // The card's parts: children "Title", "Level", "Value", "Max", "Icon", "Slider" (a filled
    // image). Missing parts are skipped.
    void Bind(engine::SceneObject* card);

    // Loads the level, the progress and the goal from the rank table and the save.
    void Setup();
    // Draws the card as it stands (a card bound after its set-up).
    void Draw();
    // Stars earned on the screen: they count in the save at once and fly when UpdateProgress runs.
    static void AddProgress(int stars);
    void UpdateProgress();
    // One flying star (or more) landed.
    void IncrementStars(int amount);

    // Opens the dialog of a level reached; its close calls `grant`. Without a presenter the reward
    // is granted at once.
    std::function<void(const LevelReached&, std::function<void()> grant)> presentLevelUp;
    // Grants the reward of the level reached (the reward of the level before it in the table).
    static void GrantLevelReward(const LevelReached& reached);
    // The dialog's texts.
    static std::string LevelUpHeader(const LevelReached& reached);
    static std::string LevelUpMessage(const LevelReached& reached);
    static std::string RewardLine(const LevelReached& reached);
    // The icon beside that line: the icon of the reward of the level before it in the table.
    static std::string RewardIcon(const LevelReached& reached);

    // Where earned stars start their flight (canvas space; from the layout).
    glm::vec3 startPosition{0, 0, 0};
    int stars = 0;  // stars landed on this card since it was set up

    static inline int m_level = 0, m_progress = 0, m_goal = 0, m_stars = 0;
    static inline bool m_hasGoal = false;

private:
    void Redraw();
    engine::Ref<engine::ui::Text> title, level, value, max;
    engine::Ref<engine::ui::Image> icon, slider;
};

}  // namespace vg
