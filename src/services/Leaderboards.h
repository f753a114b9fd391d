#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vg {

// One row of a leaderboard, with the player's name as their profile gives it.
struct LeaderboardScore {
    struct Player {
        std::string id;
        std::string alias;
        std::string displayName;
    };
    Player player;
    int64_t rank = 0;
    int64_t context = 0;  // not filled
    int64_t value = 0;
    std::string formattedValue;
};

enum class GKLeaderboardTimeScope { Today = 0, Week = 1, AllTime = 2 };

// Scores, the platform's board views and the top scores with names, always by the platform ids
// the game-services configuration gives for the game's own board names.
class Leaderboards {
public:
    // The game's board: the run distance times 1000.
    static constexpr const char* DISTANCE_BOARD = "revevuduzovorazu";

    // An unknown board does nothing (and `onComplete` is not called).
    static void ReportScore(const std::string& leaderboardId, int64_t score, bool setAsDefault,
                            std::function<void(bool)> onComplete = nullptr);
    static void Show(const std::string& leaderboardId);
    // `onResult` gets the rows in the platform's order, or nothing when the answer was not valid.
    static void GetScores(const std::string& leaderboardId, bool friendsOnly, GKLeaderboardTimeScope timeScope, int skip,
                          int limit, std::function<void(std::optional<std::vector<LeaderboardScore>>)> onResult);
};

}  // namespace vg
