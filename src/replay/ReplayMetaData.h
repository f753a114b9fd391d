#pragma once

#include <string>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
namespace ui {
class Button;
class Text;
}  // namespace ui
}  // namespace engine

namespace vg {

// What a ranked list of replays shows and fetches for one replay.
class ReplayMetaData {
public:
    std::string id;
    std::string dataURL;
    int rank = -1;  // zero-based; -1 none
    int themeID = 0;
    int vehicleID = 0;
    int driverID = 0;
    int costumeID = 0;
    std::string name;
    float distance = 0;

    const std::string& GetName() const { return name; }
    std::string GetDistance() const;  // "123.5m"
    std::string GetRank() const;      // "" for none, else "1." for rank 0
};

// One row of a replay list: name, rank and distance, with a button that does nothing yet.
class LeaderboardEntry : public engine::Component {
public:
    static void Describe(engine::Fields<LeaderboardEntry>&) {}
    void Setup(const ReplayMetaData& metadata);
    const ReplayMetaData& Replay() const { return replay; }

private:
    void Awake() override;
    void FindChildren();

    engine::Ref<engine::ui::Text> nameText, rankText, distanceText;
    engine::Ref<engine::ui::Button> button;
    engine::Subscription clicked;
    ReplayMetaData replay;
};

// Marks the screen that holds replay rows.
class LeaderboardsScreen : public engine::Component {
public:
    static void Describe(engine::Fields<LeaderboardsScreen>&) {}
};

}  // namespace vg
