#pragma once

#include <map>
#include <string>
#include <vector>

namespace vg {

// The game's missions system. For now only the stat counts that the game data reads and adds to;
// missions, ranks, the stats map and the missions save come with the missions work.
class GruvelMissions {
public:
    // Adds 1 to a stat.
    static void AddStat(const std::string& key);
    // 0 for a stat never counted.
    static int GetStat(const std::string& key);
    // The stats the statistics ticker shows, in the stats map's order (none until it exists).
    static std::vector<std::string> GetStatTickerStats() { return tickerStats; }

    static void Reset();
    // The missions component on the app root. Open seam: nothing to start yet.
    static void Create() {}

    static inline std::vector<std::string> tickerStats;

private:
    static inline std::map<std::string, int> stats;
};

}  // namespace vg
