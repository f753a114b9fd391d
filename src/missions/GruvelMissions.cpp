#include "missions/GruvelMissions.h"

namespace vg {

void GruvelMissions::AddStat(const std::string& key) { ++stats[key]; }

int GruvelMissions::GetStat(const std::string& key) {
    auto it = stats.find(key);
    return it == stats.end() ? 0 : it->second;
}

void GruvelMissions::Reset() {
    stats.clear();
    tickerStats.clear();
}

}  // namespace vg
