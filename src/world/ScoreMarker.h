#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "services/Leaderboards.h"

namespace engine {
class Template;
namespace ui {
class Text;
}
}  // namespace engine

namespace vg {

class WorldSection;

// A post beside the road at a friend's best distance, with their name and a line along the
// ground across the road. Lives with the section that holds it.
class ScoreMarker : public engine::Component {
public:
    static void Describe(engine::Fields<ScoreMarker>& f);
    static constexpr size_t kMaxNameLength = 24;  // characters shown of a display name

    uint32_t layerMask = 0;  // ground layers; 0 in data means "Ground"
    float yBias = 0.25f;
    engine::Ref<engine::ui::Text> displayText;  // "Canvas/UserMarker/Text"

    void Setup(WorldSection& section, float z, const std::string& name);
    // Snaps to the ground under it and lays the ground line: 17 points 2 apart across the road.
    void Calc();
    void TearDown();
    // A display name as shown: plain text, at most kMaxNameLength characters.
    static std::string ShownName(const std::string& name);

protected:
    void Awake() override;
};

// Fetches the friends' best distances when a run starts and plants a marker in each section as
// the road reaches it; while racing a ghost, the ghost's distance gets a marker "Ghost".
class ScoreMarkerManager : public engine::Component {
public:
    static void Describe(engine::Fields<ScoreMarkerManager>& f);
    static constexpr const char* LEADERBOARD_ID = "revevuduzovorazu";
    static inline engine::Ref<ScoreMarkerManager> instance;

    std::shared_ptr<engine::Template> marker;
    std::optional<std::vector<LeaderboardScore>> scores;  // highest first
    int nextScore = -1;                                     // counting down to the highest
    float shiftedDistance = 0;                              // the origin shifts since the run began

    // The world z of a score's distance on today's road.
    float ScoreZ(int64_t value) const;
    void OnGameStarted();
    void OnScoresReceived(std::optional<std::vector<LeaderboardScore>> rows);
    void AddMarkers(WorldSection& section);

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::Subscription onGameStarted, onZeroSections;
};

}  // namespace vg
