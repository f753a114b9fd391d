#pragma once

#include <map>
#include <string>
#include <vector>

namespace vg {

// The game's own achievement and leaderboard names mapped to the platform's ids, from the
// packaged text resource "<resource root>/config". Loaded once, on first use.
class GameServicesConfig {
public:
    struct Entry {
        int id = 0;             // position in its JSON object, from 0
        std::string gcID;       // the other mobile platform's id (not used here)
        std::string gpgsID;     // the id every platform call uses
    };
    using Achievement = Entry;
    using Leaderboard = Entry;

    static GameServicesConfig& instance();
    // Forgets the loaded configuration (tests); the next use loads it again.
    static void Reset();
    // Builds a configuration from a JSON text (a missing or broken text gives an empty one).
    static GameServicesConfig Parse(const std::string& text, const std::string& origin);

    std::map<std::string, Achievement> achievements;
    std::map<std::string, Leaderboard> leaderboards;

    // The achievement names in configuration order (index = `id`).
    const std::vector<std::string>& AchievementOrder() const { return achievementOrder; }

private:
    std::vector<std::string> achievementOrder;
};

}  // namespace vg
